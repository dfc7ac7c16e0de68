/*
 * Each hook forwards its value unchanged to the matching static setter of CExSpool; nothing here
 * checks or stores it.
 */
#include "imagesrc/pellow/test_hooks.h"

#include "imagesrc/pellow/internal/exstream.h"

void pellow_hooks::SetSpoolSectionName(const std::string& name)
{
    CExSpool::SetDefaultSectionName(name);
}

void pellow_hooks::SetHandoverSectionName(const std::string& name)
{
    CExSpool::SetHandoverSectionName(name);
}

void pellow_hooks::SetSpoolStallLimitMs(uint32_t ms)
{
    CExSpool::SetStallLimitMs(ms);
}
