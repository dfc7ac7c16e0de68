#include "platform/usb/usb.h"

#include "platform/usb/libusb_backend.h"
#include "platform/usb/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

bool CUsbDeviceList::ControlTransfer(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                                     int32_t& length)
{
    const int32_t asked = length;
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
    t.data = data;
    UsbTraceWrite(t);
    return ok;
}

bool CUsbDeviceList::BulkOut(const uint8_t* data, int32_t& length)
{
    const int32_t asked = length;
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
    int DeviceCount() override { return 0; }
    bool Open(int) override { return false; }
    bool IsOpen() const override { return false; }
    void Close() override {}
    uint16_t VendorId() const override { return 0; }
    uint16_t ProductId() const override { return 0; }
    bool IsSuperSpeed() const override { return false; }
    bool IsBootloaderRunning() override { return false; }
    int DownloadFirmware(const std::string&) override { return -1; }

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

struct Registry
{
    std::mutex mutex;
    std::map<std::string, UsbBackendFactory> factories{{"usb", &MakeLibusbBackend}};
    std::shared_ptr<CUsbBackend> installed; // SetUsbBackend
    std::shared_ptr<CUsbBackend> chosen;    // from VELKOR_BOARD, made once
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry; // never destroyed: device lists may outlive static destruction
    return *registry;
}

} // namespace

void RegisterUsbBackend(const std::string& name, UsbBackendFactory factory)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.factories[name] = factory;
}

std::shared_ptr<CUsbBackend> GetUsbBackend()
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.installed) return r.installed;
    if (!r.chosen) {
        const char* env = std::getenv("VELKOR_BOARD");
        std::string name = env && *env ? env : "usb";
        auto it = r.factories.find(name);
        if (it != r.factories.end() && it->second) r.chosen = it->second();
        if (!r.chosen) {
            std::fprintf(stderr, "usb: no backend \"%s\"; no board will be found\n", name.c_str());
            r.chosen = std::make_shared<CEmptyBackend>();
        }
    }
    return r.chosen;
}

void SetUsbBackend(std::shared_ptr<CUsbBackend> backend)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.installed = std::move(backend);
}

std::unique_ptr<CUsbDeviceList> CreateUsbDeviceList(void* window)
{
    return GetUsbBackend()->CreateDeviceList(window);
}
