#include "platform/outside/pelmar/pelmar.h"

#include "platform/kernel/log.h"

#include <mutex>

namespace {

std::mutex g_lock; // guards the two values below
int g_port = 0;
std::atomic<uint32_t>* g_flag = nullptr;

} // namespace

int OpenNetPrint(int port, std::atomic<uint32_t>* flag)
{
    if (!flag) return 0;
    std::lock_guard lock(g_lock);
    g_port = port;
    g_flag = flag;
    Logf(LogLevel::Info, "netprint", "network print opened for port %d (flag %u); nothing listens", port,
         static_cast<unsigned>(flag->load()));
    return 1;
}

int CloseNetPrint()
{
    std::lock_guard lock(g_lock);
    if (g_flag)
        Logf(LogLevel::Info, "netprint", "network print for port %d closed (flag %u)", g_port,
             static_cast<unsigned>(g_flag->load()));
    g_flag = nullptr;
    g_port = 0;
    return 1;
}
