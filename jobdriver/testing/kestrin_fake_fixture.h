#pragma once
// The library on the device layer's recording fake, on virtual time, with a scripted host and a context of the
// test's own (records at their load values) on the fake's table and the host: the objects a test makes are built on
// it, and nothing of the process changes.
#include "board/brindle/testing/brindle_fake.h"
#include "jobdriver/internal/module_state.h"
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
        context.SetDeviceApi(fake.Api());
        context.SetHost(&host);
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
    // On the fake's table and the host above (or a table a test hands it for a while: SetDeviceApi).
    CKeContext context{&fake.Api(), &host};
};
