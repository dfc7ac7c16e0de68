#pragma once
// Pictures and cursors of the skin pack that several controls use, and the colour the pack's pictures key out.
#include "platform/ui/gdi.h"

constexpr UINT kTitleStrip = 12172; // the caption strip of headers and drop-down lists
constexpr UINT kHandCursor = 12151; // the cursor over a button or tab
constexpr COLORREF kKey = RGB(255, 0, 255);
