#pragma once
// Colours of text that a person reads on a coloured ground.
#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

// hue itself when it stands out from ground by at least 4.5 to 1 (relative luminance), else the first shade of it,
// darker on a light ground and lighter on a dark one, that does: a colour that carries a meaning (an ink's) stays
// recognisable in its shade.
COLORREF ReadableOn(COLORREF hue, COLORREF ground);

VELKOR_UI_INTERFACE_END
