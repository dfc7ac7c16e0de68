#pragma once
// Whether a skinned button shows a bitmap of the resource chain as its normal picture: the same size and pixels.
#include "platform/ui/gdi.h"
#include "skin/skinbtn.h"

inline bool ShowsBitmap(CSkinBtn* button, UINT id)
{
    CBitmap want;
    if (!button || !want.LoadBitmap(id)) return false;
    const HBITMAP a = button->GetPaintImage()->GetBitmap(), b = want.GetSafeHandle();
    return a && b && a->cx == b->cx && a->cy == b->cy && a->bits == b->bits;
}
