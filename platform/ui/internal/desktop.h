#pragma once
// The desktop side's inside: who hears the tones (the test library listens; the product keeps none).
#include <functional>

#include "platform/ui/uitypes.h"

namespace ui_p {
// Called for every tone played, on the playing thread; null: nobody listens.
void SetToneListener(std::function<void(DWORD frequency, DWORD ms)> listener);
} // namespace ui_p
