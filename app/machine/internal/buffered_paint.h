#pragma once
// The owner-painted controls of the machine pages draw into a memory picture of their client size and copy it to
// the window in one piece.
#include <functional>

#include "platform/ui/wnd.h"

// Runs the window's paint: draw paints the picture (its device context and the client rectangle), which then
// goes to the window whole.
void PaintBuffered(CWnd& wnd, const std::function<void(CDC& dc, const CRect& client)>& draw);
