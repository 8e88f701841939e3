// A card that shows the members the tests check.
#pragma once

#include "qrb6projects/classes/card.h"
#include "qrb6projects/classes/status.h"

// Inherits CQRB6Card's constructors and adds read-only accessors, so tests can check its protected
// handle, board identity, frame buffer state and register mapping.
struct CardProbe : CQRB6Card {
    using CQRB6Card::CQRB6Card;
    int16_t Handle() const { return _hDevice; }
    QRB6BoardType Type() const { return _boardType; }
    QRB6BoardID ID() const { return _boardID; }
    ULWord FrameBufferSize() const { return _frameBufferSize; }
    ULWord FrameBufferCount() const { return _numFrameBuffers; }
    bool RegistersMapped() const { return _pRegisterBase != nullptr; }
};
