// The position being edited in a text item, shared by the string feel (which moves it) and the
// string look (which blinks the character under it). Every object shares the class-wide data.
#pragma once

class CStringEditCursor {
public:
    static constexpr int kNotEditing = -10;  // this value or below: no character is edited

    // The first construction sets the cursor to -40.
    CStringEditCursor();

    int GetCursor() const { return _cursor; }
    void SetCursor(int cursor) { _cursor = cursor; }
    // 1 when the feel moved the cursor or started editing in the event just handled.
    int GetMoved() const { return _moved; }
    void SetMoved(int moved) { _moved = moved; }

private:
    static int _cursor;
    static int _moved;
    static int _instanceCount;
};
