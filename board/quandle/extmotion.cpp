// Binding of the optional outside motion module.
#include "board/quandle/motion.h"

#include "platform/kernel/library.h"
#include "platform/kernel/system.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace quandle {

namespace {

// The module is looked up under this name in the program folder when MOV_LoadExtModule runs.
constexpr const char* kModuleName = "Dravel.dll";

// Only one process-wide instance exists. The mutex orders load and unload against each other,
// while the atomics let BoundExtMotion answer without taking the lock.
struct Binding
{
    std::mutex mutex; // load and unload; calls through the table take no lock
    CLibrary library;
    ExtMotionModule table{};
    std::atomic<uint32_t> mask{0};
    std::atomic<bool> bound{false};

    // Resets to the unbound state without touching the loaded library. Callers hold the mutex.
    void Clear()
    {
        bound = false;
        mask = 0;
        table = ExtMotionModule{};
    }

    ~Binding() { Unload(); }

    void Unload()
    {
        std::lock_guard lock(mutex);
        if (table.Close) table.Close(); // bound by name, whether or not the module took any axis
        Clear();
        // The library is unloaded only after Close has run, since Close points into it.
        library.Unload();
    }
};

// Its destructor unloads the module when the program ends.
Binding g_binding;

} // namespace

// Gives the table only after a load in which every required entry was found and Init returned a
// nonzero mask. mask may be null.
const ExtMotionModule* BoundExtMotion(uint32_t* mask)
{
    if (!g_binding.bound.load()) return nullptr;
    if (mask) *mask = g_binding.mask.load();
    return &g_binding.table;
}

void UnloadExtMotion()
{
    g_binding.Unload();
}

} // namespace quandle

using namespace quandle;

// Each call starts over: it closes and unloads any earlier module, then binds afresh. Returns 1
// only when bound.
extern "C" int MOV_LoadExtModule(void)
{
    Binding& b = g_binding;
    std::lock_guard lock(b.mutex);
    if (b.table.Close) b.table.Close();
    b.Clear();
    b.library.Unload();
    if (!b.library.Load(GetProgramFolder(), kModuleName)) return 0;
    ExtMotionModule t{};
    const CLibrary& lib = b.library;
    t.Init = lib.GetProcAs<int (*)()>("ExtMOV_Init");
    t.AxisIsRuning = lib.GetProcAs<int (*)(int, int*, uint32_t*)>("ExtMOV_AxisIsRuning");
    t.InitAxis = lib.GetProcAs<int (*)(int, uint32_t)>("ExtMOV_InitAxis");
    t.Run = lib.GetProcAs<int (*)(int, int, uint32_t, int, uint32_t)>("ExtMOV_Run");
    t.StopAxisRun = lib.GetProcAs<int (*)(int, uint32_t)>("ExtMOV_StopAxisRun");
    t.QueryDYSyncError = lib.GetProcAs<int (*)()>("ExtMOV_QueryDYSyncError");
    t.ResetOrigin = lib.GetProcAs<int (*)(int, int, int, int)>("ExtMOV_ResetOrigin");
    t.GetEncPosition = lib.GetProcAs<int (*)(int)>("ExtMOV_GetEncPosition");
    t.Close = lib.GetProcAs<void (*)()>("ExtMOV_Close");
    // The table is stored before the checks. A load that then fails still keeps Close, so a later
    // unload or reload calls it.
    b.table = t;
    if (!(t.Init && t.AxisIsRuning && t.InitAxis && t.Run && t.StopAxisRun && t.QueryDYSyncError && t.ResetOrigin &&
          t.GetEncPosition))
        return 0;
    // Init's nonzero result becomes the mask handed out by BoundExtMotion. A zero result leaves
    // the module loaded but unbound.
    const int mask = t.Init();
    if (mask == 0) return 0;
    b.mask = uint32_t(mask);
    b.bound = true;
    return 1;
}
