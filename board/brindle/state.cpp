#include "board/brindle/state.h"

#include <mutex>

namespace brindle {

State& GetState()
{
    static State state;
    return state;
}

namespace {
std::mutex g_configLock; // leaf lock
tag_MOV_CONFIG& Config()
{
    static tag_MOV_CONFIG config = [] {
        tag_MOV_CONFIG c{};
        c.dwFlags = 1u << 13;
        return c;
    }();
    return config;
}
} // namespace

void ResetState()
{
    State& s = GetState();
    s.presentBoards = 0;
    s.linkedDrivers = 0;
    s.headType = 1;
    s.headTypeValue = 0;
    s.option = 0;
    s.channelCount = 0;
    s.phbPower = 0;
    s.lastMovCardVersion = 0;
    s.lastXDirection = 0;
    s.lastYDirection = 0;
    s.lastYPulses = 0;
    s.rollWorkMode = 0;
    s.headHeightDetector = 0;
    s.lastSpecialAxis = -1;
    s.printRate = 1;
    for (auto& c : s.columnBytes)
        c = 128;
    for (auto& v : s.vcomOn)
        v = 0;
    s.ricohChannel = -1;
    for (auto& w : s.sgWidth)
        w = -1;
    tag_MOV_CONFIG c{};
    c.dwFlags = 1u << 13;
    SetMovConfig(c);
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
