/*
 * Holds the shared part of every device list, which traces each control and bulk transfer around
 * the backend's Do* hooks. It also picks the process-wide backend. GetUsbBackend prefers a backend
 * installed by SetUsbBackend. Otherwise it builds one once from VELKOR_BOARD (default "usb", the
 * libusb backend), using a registered factory or a module loaded from the program folder, and
 * falls back to a backend whose lists find nothing. A separate mutex-guarded handler receives
 * device arrival and removal notices.
 */
#include "platform/usb/usb.h"

#include "platform/usb/internal/libusb_backend.h"
#include "platform/usb/trace.h"

#include "platform/kernel/library.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

bool CUsbDeviceList::ControlTransfer(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                                     int32_t& length)
{
    const int32_t asked = length;
    // A negative request counts as no room. For example, asked -5 gives room 0, and the trace
    // records length -5 with 0 moved.
    const int32_t room = std::max(asked, 0);
    length = room;
    bool ok = DoControlTransfer(dir, request, value, index, data, length);
    length = std::clamp(length, 0, room); // never more moved than there was room for, never less than nothing
    UsbTransfer t;
    t.dir = dir;
    t.request = request;
    t.value = value;
    t.index = index;
    t.length = asked;
    t.moved = length;
    t.ok = ok;
    // The formatter reads at most the moved bytes through this pointer.
    t.data = data;
    UsbTraceWrite(t);
    return ok;
}

bool CUsbDeviceList::BulkOut(const uint8_t* data, int32_t& length)
{
    const int32_t asked = length;
    // Unlike a control transfer, the moved count is not clamped here, and a bulk trace line
    // carries no data.
    if (length < 0) length = 0;
    bool ok = DoBulkOut(data, length);
    UsbTransfer t;
    t.bulk = true;
    t.dir = UsbDirection::Out;
    t.length = asked;
    t.moved = length;
    t.ok = ok;
    UsbTraceWrite(t);
    return ok;
}

namespace {

// A host library that finds nothing (an unknown VELKOR_BOARD).
class CEmptyDeviceList final : public CUsbDeviceList
{
  public:
    // Every query answers empty or false, so callers take their not-found paths.
    int DeviceCount() override { return 0; }
    bool Open(int) override { return false; }
    bool IsOpen() const override { return false; }
    void Close() override {}
    uint16_t VendorId() const override { return 0; }
    uint16_t ProductId() const override { return 0; }
    bool IsSuperSpeed() const override { return false; }
    bool IsBootloaderRunning() override { return false; }
    bool DownloadFirmware(const std::string&) override { return false; }

  protected:
    bool DoControlTransfer(UsbDirection, uint8_t, uint16_t, uint16_t, uint8_t*, int32_t& length) override
    {
        length = 0;
        return false;
    }
    bool DoBulkOut(const uint8_t*, int32_t& length) override
    {
        length = 0;
        return false;
    }
};

class CEmptyBackend final : public CUsbBackend
{
  public:
    std::unique_ptr<CUsbDeviceList> CreateDeviceList(void*) override { return std::make_unique<CEmptyDeviceList>(); }
};

std::shared_ptr<CUsbBackend> MakeLibusbBackend()
{
    return std::make_shared<CLibusbBackend>();
}

// Backends kept in modules of the program folder, by the name VELKOR_BOARD gives them.
const std::map<std::string, std::string> kBackendModules{{"sim", "VelkorSim"}};

struct Registry
{
    std::mutex mutex;
    // The libusb backend is registered under "usb", which is also the name used when VELKOR_BOARD
    // is unset.
    std::map<std::string, UsbBackendFactory> factories{{"usb", &MakeLibusbBackend}};
    std::shared_ptr<CUsbBackend> installed;         // SetUsbBackend
    std::shared_ptr<CUsbBackend> chosen;            // from VELKOR_BOARD, made once
    std::vector<std::unique_ptr<CLibrary>> modules; // never unloaded: the backends' code lives in them
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry; // never destroyed: device lists may outlive static destruction
    return *registry;
}

// Loads the module of a backend from the program folder and makes its backend; null (logged) when it cannot.
std::shared_ptr<CUsbBackend> LoadBackendModule(Registry& r, const std::string& name, const std::string& module)
{
    const std::string folder = GetProgramFolder();
    const std::string file = CLibrary::PlatformFileName(module);
    auto library = std::make_unique<CLibrary>();
    if (!library->Load(folder, module)) {
        Log(LogLevel::Error, "usb",
            "backend \"" + name + "\": cannot load " + file + " from the program folder " + folder);
        return nullptr;
    }
    const auto entry = library->GetProcAs<UsbBackendModuleEntry>(kUsbBackendModuleEntry);
    if (!entry) {
        Log(LogLevel::Error, "usb",
            "backend \"" + name + "\": " + file + " has no entry " + kUsbBackendModuleEntry + "; not a backend module");
        return nullptr;
    }
    CUsbBackend* backend = entry();
    // The module is kept even when its entry returns no backend.
    r.modules.push_back(std::move(library));
    if (!backend) {
        Log(LogLevel::Error, "usb", "backend \"" + name + "\" refused to start (see above)");
        return nullptr;
    }
    // The shared pointer deletes the backend once its last owner releases it.
    return std::shared_ptr<CUsbBackend>(backend);
}

std::string KnownNames(const Registry& r)
{
    std::string names;
    for (const auto& [name, factory] : r.factories)
        names += (names.empty() ? "" : ", ") + name;
    for (const auto& [name, module] : kBackendModules)
        if (!r.factories.count(name)) names += ", " + name;
    return names;
}

const char* BoardVariable()
{
    const char* env = std::getenv("VELKOR_BOARD");
    // An empty value counts as unset.
    return env && *env ? env : nullptr;
}

} // namespace

std::shared_ptr<CUsbBackend> GetUsbBackend()
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // An installed backend wins on every call. The chosen one is built only once, so a later
    // change to VELKOR_BOARD has no effect.
    if (r.installed) return r.installed;
    if (!r.chosen) {
        const char* env = BoardVariable();
        const std::string name = env ? env : "usb";
        auto it = r.factories.find(name);
        auto module = kBackendModules.find(name);
        // A factory is preferred over a module of the same name, and a null factory falls through
        // to the module lookup.
        if (it != r.factories.end() && it->second)
            r.chosen = it->second();
        else if (module != kBackendModules.end())
            r.chosen = LoadBackendModule(r, name, module->second);
        else
            Log(LogLevel::Error, "usb",
                "VELKOR_BOARD names no backend: \"" + name + "\" (known: " + KnownNames(r) + ")");
        // Any failure leaves the empty backend as the choice, so the lookup is not retried.
        if (!r.chosen) {
            Log(LogLevel::Error, "usb", "no board will be found");
            r.chosen = std::make_shared<CEmptyBackend>();
        }
    }
    return r.chosen;
}

bool UsbBackendIsDefault()
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The backend is the default only when nothing is installed and VELKOR_BOARD is unset or
    // empty.
    return !r.installed && !BoardVariable();
}

void SetUsbBackend(std::shared_ptr<CUsbBackend> backend)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Installing null removes the override, and GetUsbBackend returns to the chosen backend.
    r.installed = std::move(backend);
}

std::unique_ptr<CUsbDeviceList> CreateUsbDeviceList(void* window)
{
    // The backend is looked up on each call, so installing one affects only lists created
    // afterwards.
    return GetUsbBackend()->CreateDeviceList(window);
}

namespace {
std::mutex g_changeLock;
std::function<void(bool)> g_changeHandler;
} // namespace

void SetUsbDeviceChangeHandler(std::function<void(bool arrived)> handler)
{
    std::lock_guard<std::mutex> g(g_changeLock);
    g_changeHandler = std::move(handler);
}

void NotifyUsbDeviceChange(bool arrived)
{
    // The handler is copied under the lock and called outside it. A handler can therefore call
    // SetUsbDeviceChangeHandler without deadlock, and a replaced handler may still run for a
    // notice already in progress.
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> g(g_changeLock);
        handler = g_changeHandler;
    }
    if (handler) handler(arrived);
}
