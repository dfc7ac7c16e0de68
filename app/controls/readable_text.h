#pragma once
// The colour of a text drawn on a coloured field (an ink's cell): black on a light field, white on a dark one, so
// that it reads on every ink colour (the colour's complement is pale on magenta and cyan).
#include "platform/ui/uitypes.h"

inline COLORREF ReadableTextOn(COLORREF field)
{
    // The field's brightness as the eye weighs red, green and blue.
    const int luma = (299 * GetRValue(field) + 587 * GetGValue(field) + 114 * GetBValue(field)) / 1000;
    return luma >= 140 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}
