/*
 * Holds the layer's single process-wide State and its kept motion configuration record, each built
 * on first use by a function-local static. Reset returns every State word to its load value.
 * ResetState does that and also puts the motion record back to its load value, so both parts of
 * the layer's memory restart together.
 */
#include "board/brindle/state.h"

#include "common/record_flags.h"

#include <mutex>

namespace brindle {

void State::Reset()
{
    presentBoards = 0;
    linkedDrivers = 0;
    headType = 1;
    headTypeValue = 0;
    option = 0;
    channelCount = 0;
    phbPower = 0;
    lastMovCardVersion = 0;
    lastXDirection = 0;
    lastYDirection = 0;
    lastYPulses = 0;
    rollWorkMode = 0;
    headHeightDetector = 0;
    lastSpecialAxis = -1;
    printRate = 1;
    for (auto& c : columnBytes)
        c = 128;
    for (auto& v : vcomOn)
        v = 0;
    ricohChannel = -1;
    for (auto& w : sgWidth)
        w = -1;
}

State& GetState()
{
    static State state;
    return state;
}

namespace {
std::mutex g_configLock; // leaf lock

tag_MOV_CONFIG ConfigAtLoad()
{
    tag_MOV_CONFIG c{};
    c.dwFlags = motion_flag::kXStartBit18;
    return c;
}

tag_MOV_CONFIG& Config()
{
    static tag_MOV_CONFIG config = ConfigAtLoad();
    return config;
}
} // namespace

void ResetState()
{
    GetState().Reset();
    // This goes through SetMovConfig rather than Config(), so the reset copy is written under
    // g_configLock like any other write.
    SetMovConfig(ConfigAtLoad());
}

tag_MOV_CONFIG GetMovConfig()
{
    std::lock_guard<std::mutex> lock(g_configLock);
    return Config();
}

void SetMovConfig(const tag_MOV_CONFIG& config)
{
    std::lock_guard<std::mutex> lock(g_configLock);
    Config() = config;
}

} // namespace brindle
