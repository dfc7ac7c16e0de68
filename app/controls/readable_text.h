#pragma once
// The colour of a text drawn on a coloured field (an ink's cell): black where it stands out from the field by at
// least 4.5 to 1, else white (the colour's complement is pale on magenta and cyan).
#include "platform/ui/readable.h"

inline COLORREF ReadableTextOn(COLORREF field)
{
    return ReadableOn(RGB(0, 0, 0), field) == RGB(0, 0, 0) ? RGB(0, 0, 0) : RGB(255, 255, 255);
}
