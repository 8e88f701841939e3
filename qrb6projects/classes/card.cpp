/*
 * Constructs, opens and closes the card. The full constructor opens the build's default board type
 * whatever mask it is given, and the destructor closes the card only if it was opened.
 */
#include "qrb6projects/classes/card.h"

CQRB6Card::CQRB6Card() { _boardOpened = 0; }

CQRB6Card::CQRB6Card(UWord boardNumber, bool displayError, UWord boardTypeMask, const char* hostName)
{
    (void)boardTypeMask;  // the build's fixed board type decides, not the mask
    _boardOpened = 0;
    Open(boardNumber, displayError, GetDefaultBoardType(), hostName);
}

CQRB6Card::~CQRB6Card()
{
    if (BoardOpened())
        Close();
}

bool CQRB6Card::Open(UWord boardNumber) { return Open(boardNumber, false, 0, nullptr); }
