// Status texts of the card.
#pragma once

#include "qrb6projects/classes/card.h"

class CQRB6Status : public CQRB6Card {
public:
    CQRB6Status() = default;
    CQRB6Status(UWord boardNumber, bool displayError, UWord boardTypeMask, const char* hostName)
        : CQRB6Card(boardNumber, displayError, boardTypeMask, hostName)
    {
    }
    ~CQRB6Status() override = default;
};
