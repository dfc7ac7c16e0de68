#pragma once
// The library on the device layer's recording fake, on virtual time, with a scripted host and a context of the
// test's own (records at their load values) standing for the process's: the objects a test makes without a context
// and the record accessors reach it, and nothing of the process needs a reset.
#include "board/brindle/testing/brindle_fake.h"
#include "jobdriver/device.h"
#include "jobdriver/module_state.h"
#include "jobdriver/testing/call_names.h"
#include "jobdriver/testing/scripted_host.h"
#include "jobdriver/testing/test_keobj.h"
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class KestrinFake : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The test's own records at their load values, also when a test sets the fixture up again.
        context.Reset();
        SetKestrinDeviceApi(&fake.Api());
        SetKestrinHost(&host);
    }
    void TearDown() override
    {
        SetKestrinHost(nullptr);
        SetKestrinDeviceApi(nullptr);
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
    // On the table and host in force (the fake and host above, or another a test installs for a while).
    CKeContext context;
    CKeProcessScope processScope{context};
};
