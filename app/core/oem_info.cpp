/*
 * Answers OEM strings and values from fixed default tables, looked up by index. An index outside a
 * table gives an empty string or 0.
 */
#include "app/core/oem_info.h"

#include <array>

namespace {
const std::array<const char*, 6> kOemStringDefaults = {
    "JQX Printer Control Software", "JQX Printer Control Software", "", "Arial", "Velkor", "Murrin"};
const std::array<uint32_t, 25> kOemValueDefaults = {1052688, 0, 16, 700,    0, 0,    0,   0, 0xFFFFFF, 0, 30720, 255, 1,
                                                    0,       0, 0,  120000, 3, 1000, 200, 3, 1000,     0, 255,   0};
} // namespace

std::string COemInfoVector::GetString(int index) const
{
    // Both ends are checked before the cast to size_t, so a negative index cannot wrap to a huge
    // one.
    if (index < 0 || index >= static_cast<int>(kOemStringDefaults.size())) return {};
    return kOemStringDefaults[static_cast<size_t>(index)];
}

uint32_t COemInfoVector::GetValue(int index) const
{
    if (index < 0 || index >= static_cast<int>(kOemValueDefaults.size())) return 0;
    return kOemValueDefaults[static_cast<size_t>(index)];
}
