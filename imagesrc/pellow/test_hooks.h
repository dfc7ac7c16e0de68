#pragma once
// What tests change in the spool reader of the one image data source their program uses (the product keeps the
// defaults and calls none of these): exported on purpose, so that a test of a program built on the shared library
// reaches the readers that library makes, which a second, static copy could not.
#include <cstdint>
#include <string>

#include "imagesrc/pellow/pellow_export.h"

PELLOW_INTERFACE_BEGIN

namespace pellow_hooks {

// The spool section every live job of the process opens from now on, so that test runs side by side never meet;
// empty: the product's, kSpoolSectionName.
void SetSpoolSectionName(const std::string& name);
// The handover section whose RIP's turn the live jobs of the process watch from now on (it goes with the spool
// section's name); empty: the product's, kHandoverSectionName.
void SetHandoverSectionName(const std::string& name);
// How long a live job's read waits without new data before it gives the job up (0: the product's default).
void SetSpoolStallLimitMs(uint32_t ms);

} // namespace pellow_hooks

PELLOW_INTERFACE_END
