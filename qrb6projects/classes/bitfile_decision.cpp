// The bitfile switch decision of the card. The unit's board never switches images through the SDK:
// its bitfile feature loads images itself, so no board of this build needs a change.
#include "qrb6projects/classes/card.h"

QRB6BitfileType CQRB6Card::BitfileSwitchNeeded(QRB6BoardID, QRB6VideoFormat, bool) { return QRB6BitfileType(0); }

bool CQRB6Card::CheckBitfile(QRB6VideoFormat) { return false; }

int CQRB6Card::CompareVideoFormatLines(QRB6VideoFormat a, QRB6VideoFormat b)
{
    const ULWord la = GetVideoFormatLines(a);
    const ULWord lb = GetVideoFormatLines(b);
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

ULWord CQRB6Card::GetVideoFormatLines(QRB6VideoFormat) { return 0; }
