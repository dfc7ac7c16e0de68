#pragma once
// What the print move's files share: home in X counts.
#include "jobdriver/machine/internal/context.h"

namespace print_move {

constexpr int kHome = int(kXHome);

} // namespace print_move
