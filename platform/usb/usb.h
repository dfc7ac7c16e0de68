#pragma once
// The USB device interface of the board library: the few operations it needs of a USB host library, behind one
// abstract device list with two backends: "usb" (libusb, the real board, built in) and "sim" (the simulated
// board, in process, loaded as a module from the program folder only when asked for). VELKOR_BOARD chooses the
// backend (default "usb"); VELKOR_USB_TRACE=FILE appends one line per transfer to FILE.
//
// The public transfer calls are not virtual: they write the trace and then call the backend, so that both
// backends trace the same way.
#include "platform/usb/velkor_usb_export.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

VELKOR_USB_INTERFACE_BEGIN

enum class UsbDirection : uint8_t { Out = 0, In = 1 };

class CUsbDeviceList
{
  public:
    virtual ~CUsbDeviceList() = default;
    CUsbDeviceList() = default;
    CUsbDeviceList(const CUsbDeviceList&) = delete;
    CUsbDeviceList& operator=(const CUsbDeviceList&) = delete;

    // Devices of the board's driver class found when the list was made.
    virtual int DeviceCount() = 0;
    // Opens device index (closing the one open before); false when it is gone or cannot be opened.
    [[nodiscard]] virtual bool Open(int index) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Identity of the open device (0 when none is open).
    virtual uint16_t VendorId() const = 0;
    virtual uint16_t ProductId() const = 0;
    // The open device runs on a super-speed link.
    virtual bool IsSuperSpeed() const = 0;
    // The open device is the USB controller's boot loader, waiting for a firmware image in RAM.
    virtual bool IsBootloaderRunning() = 0;
    // Downloads the firmware image file into the controller's RAM and starts it. False (the reason logged) when the
    // file is refused or a write failed.
    [[nodiscard]] virtual bool DownloadFirmware(const std::string& path) = 0;

    // Vendor request on endpoint 0, recipient device. length: bytes to move in, bytes moved out.
    [[nodiscard]] bool ControlTransfer(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                                       int32_t& length);
    // The single bulk OUT endpoint. The backend moves the buffer in pieces of the transfer size, each with the
    // time-out. length: bytes to send in, bytes sent out.
    [[nodiscard]] bool BulkOut(const uint8_t* data, int32_t& length);
    void SetBulkTransferSize(uint32_t bytes) { m_bulkTransferSize = bytes ? bytes : 1; }
    uint32_t BulkTransferSize() const { return m_bulkTransferSize; }
    void SetBulkTimeout(uint32_t ms) { m_bulkTimeoutMs = ms; }
    uint32_t BulkTimeout() const { return m_bulkTimeoutMs; }

  protected:
    [[nodiscard]] virtual bool DoControlTransfer(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index,
                                                 uint8_t* data, int32_t& length) = 0;
    [[nodiscard]] virtual bool DoBulkOut(const uint8_t* data, int32_t& length) = 0;

  private:
    uint32_t m_bulkTransferSize = 0x100000;
    uint32_t m_bulkTimeoutMs = 1000;
};

// A USB host library: makes device lists. The window handle is kept for device notifications, which nothing
// here needs; backends may ignore it.
class CUsbBackend
{
  public:
    virtual ~CUsbBackend() = default;
    [[nodiscard]] virtual std::unique_ptr<CUsbDeviceList> CreateDeviceList(void* window) = 0;
};

using UsbBackendFactory = std::shared_ptr<CUsbBackend> (*)();

// A backend kept in a module of the program folder: "sim" is libVelkorSim.so, so that no program carries the
// simulated board unless VELKOR_BOARD=sim asks for it. The module exports this entry under
// kUsbBackendModuleEntry; it returns a new backend, or null when it cannot run (it logs why). The module stays
// loaded for the life of the process.
using UsbBackendModuleEntry = CUsbBackend* (*)();
inline constexpr const char kUsbBackendModuleEntry[] = "VelkorCreateUsbBackend";

// The backend in force: the one set by SetUsbBackend, else the one VELKOR_BOARD names (made once and kept; a
// registered backend first, else a backend module). Never null: a name that gives no backend gives one without
// devices, and the log says why.
std::shared_ptr<CUsbBackend> GetUsbBackend();
// Installs a backend for this process (tests); null returns to VELKOR_BOARD.
void SetUsbBackend(std::shared_ptr<CUsbBackend> backend);
// True when nothing asked for a backend: none installed and VELKOR_BOARD unset or empty, so devices are looked for
// on the USB bus only.
[[nodiscard]] bool UsbBackendIsDefault();
// GetUsbBackend()->CreateDeviceList(window).
std::unique_ptr<CUsbDeviceList> CreateUsbDeviceList(void* window);

// The board arriving on the bus (true) or leaving it (false), as a backend sees it: the handler the program set
// is called on the backend's thread (null: nobody listens). A backend reports through NotifyUsbDeviceChange.
void SetUsbDeviceChangeHandler(std::function<void(bool arrived)> handler);
void NotifyUsbDeviceChange(bool arrived);

VELKOR_USB_INTERFACE_END
