#pragma once
// The library on the device layer's recording fake, on virtual time, with a scripted host and the module state
// reset before and after each test.
#include "board/brindle/testing/brindle_fake.h"
#include "jobdriver/device.h"
#include "jobdriver/module_state.h"
#include "jobdriver/testing/scripted_host.h"
#include "jobdriver/testing/test_keobj.h"
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The names in all that are also in names, in order.
inline std::vector<std::string> Only(const std::vector<std::string>& all, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& n : all)
        if (std::find(names.begin(), names.end(), n) != names.end()) out.push_back(n);
    return out;
}

class KestrinFake : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetKestrinModule();
        SetKestrinDeviceApi(&fake.Api());
        SetKestrinHost(&host);
    }
    void TearDown() override
    {
        SetKestrinHost(nullptr);
        SetKestrinDeviceApi(nullptr);
        ResetKestrinModule();
    }

    // Names of the fake's calls from the first call of name on.
    std::vector<std::string> NamesFrom(const std::string& name) const
    {
        std::vector<std::string> names = fake.Names();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return {names.begin() + long(i), names.end()};
        return {};
    }

    CVirtualClock clock;
    CClockScope scope{clock};
    CBrindleFake fake;
    CScriptedHost host;
};
