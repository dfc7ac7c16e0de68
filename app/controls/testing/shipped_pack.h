#pragma once
// The language pack as it ships, for tests compiled with VELKOR_LANG_RESOURCES (the pack's source folder): put
// first in the resource chain under module.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/resource.h"

inline void UseShippedPackAs(const char* module)
{
    auto pack = std::make_shared<CResourcePack>();
    std::string error;
    ASSERT_TRUE(pack->LoadFile(std::string(VELKOR_LANG_RESOURCES) + "/talqua.rc.txt", &error)) << error;
    CResourceChain::Get().AddModule(module, pack, 0);
}
