/*
 * Defines the class-wide cursor data; only the first construction resets the cursor to -40.
 */
#include "child/kx9/panel/string_edit_cursor.h"

int CStringEditCursor::_cursor = 0;
int CStringEditCursor::_moved = 0;
int CStringEditCursor::_instanceCount = 0;

CStringEditCursor::CStringEditCursor()
{
    if (_instanceCount == 0)
        _cursor = -40;
    ++_instanceCount;
}
