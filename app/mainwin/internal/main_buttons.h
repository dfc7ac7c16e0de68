#pragma once
// The main window's buttons' look, which their making, the paint and their states share: the key colour of their
// pictures and where their text stands.
#include "platform/ui/gdi.h"

constexpr COLORREF kButtonKey = 0xEDD4BE;
constexpr POINT kButtonTextPos{0, 67};
