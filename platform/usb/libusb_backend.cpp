/*
 * Implements the device list over libusb. The constructor opens a libusb context and keeps a
 * reference to each attached device whose vendor/product pair classifies as boot loader or
 * application. Open turns one of them into a handle, with the board interface claimed where
 * possible. The Do* hooks run control and bulk transfers on that handle for the base class's
 * traced ControlTransfer and BulkOut. Close resets the handle and every per-device field together,
 * and Open and the destructor both call it first.
 */
#include "platform/usb/internal/libusb_backend.h"

#include "platform/kernel/file_io.h"
#include "platform/usb/identity.h"
#include "platform/usb/internal/firmware_image.h"

#include "platform/kernel/log.h"

#include <libusb.h>

#include <cstdio>
#include <vector>

namespace {

// Timeout in milliseconds for each control transfer, passed straight to libusb.
constexpr unsigned kControlTimeoutMs = 1000;
// Far above any image the controller's RAM can take; a larger file is not a firmware image.
constexpr size_t kMaxFirmwareBytes = 16u << 20;
// The interface claimed on open, and the only one searched for a bulk OUT endpoint.
constexpr int kBoardInterface = 0;

class CLibusbDeviceList final : public CUsbDeviceList
{
  public:
    CLibusbDeviceList()
    {
        // When init fails, the context stays null and the list stays empty. DeviceCount is then 0
        // and the destructor skips libusb_exit.
        if (libusb_init(&m_context) != 0) {
            m_context = nullptr;
            return;
        }
        libusb_device** all = nullptr;
        // n is negative on error, so the loop does not run and all stays null.
        ssize_t n = libusb_get_device_list(m_context, &all);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(all[i], &desc) != 0) continue;
            if (ClassifyBoardIdentity(desc.idVendor, desc.idProduct) == BoardIdentity::None) continue;
            // Each kept device gets its own reference. Freeing the list with unref (the 1
            // argument) therefore leaves these alive until the destructor drops them.
            m_devices.push_back(libusb_ref_device(all[i]));
        }
        if (all) libusb_free_device_list(all, 1);
    }

    ~CLibusbDeviceList() override
    {
        // The handle is closed before the devices are unreferenced and before the context is
        // exited.
        Close();
        for (libusb_device* d : m_devices)
            libusb_unref_device(d);
        if (m_context) libusb_exit(m_context);
    }

    int DeviceCount() override { return int(m_devices.size()); }

    bool Open(int index) override
    {
        // The previous device is always closed first, even when index then proves invalid.
        Close();
        if (index < 0 || index >= int(m_devices.size())) return false;
        libusb_device* dev = m_devices[size_t(index)];
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(dev, &desc) != 0) return false;
        libusb_device_handle* handle = nullptr;
        if (libusb_open(dev, &handle) != 0) return false;
        // libusb detaches a kernel driver on claim and reattaches it on release, where the
        // platform supports it.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        BoardIdentity identity = ClassifyBoardIdentity(desc.idVendor, desc.idProduct);
        // The board is ours alone while open; the boot loader needs endpoint 0 only.
        bool claimed = libusb_claim_interface(handle, kBoardInterface) == 0;
        // Only the application identity fails on a refused claim. m_claimed records whether Close
        // must release the interface.
        if (!claimed && identity == BoardIdentity::Application) {
            libusb_close(handle);
            return false;
        }
        m_handle = handle;
        m_claimed = claimed;
        m_vendorId = desc.idVendor;
        m_productId = desc.idProduct;
        m_identity = identity;
        // Any speed from SuperSpeed upward counts.
        m_superSpeed = libusb_get_device_speed(dev) >= LIBUSB_SPEED_SUPER;
        // This is 0 when no bulk OUT endpoint is found, and DoBulkOut then refuses every transfer.
        m_bulkOut = FindBulkOut(dev);
        return true;
    }

    bool IsOpen() const override { return m_handle != nullptr; }

    void Close() override
    {
        if (!m_handle) return;
        if (m_claimed) libusb_release_interface(m_handle, kBoardInterface);
        libusb_close(m_handle);
        m_handle = nullptr;
        m_claimed = false;
        m_vendorId = m_productId = 0;
        m_identity = BoardIdentity::None;
        m_superSpeed = false;
        m_bulkOut = 0;
    }

    uint16_t VendorId() const override { return m_vendorId; }
    uint16_t ProductId() const override { return m_productId; }
    bool IsSuperSpeed() const override { return m_handle && m_superSpeed; }

    bool IsBootloaderRunning() override
    {
        // Only a device classified as boot loader is probed. The probe is a one-byte vendor IN
        // read that must return exactly one byte.
        if (!m_handle || m_identity != BoardIdentity::Bootloader) return false;
        uint8_t byte = 0;
        int32_t length = 1;
        return ControlTransfer(UsbDirection::In, kBootloaderRequest, 0, 0, &byte, length) && length == 1;
    }

    bool DownloadFirmware(const std::string& path) override
    {
        if (!m_handle || m_identity != BoardIdentity::Bootloader) {
            Log(LogLevel::Error, "usb", "firmware " + path + " not downloaded: no boot loader is open");
            return false;
        }
        std::vector<uint8_t> bytes;
        // The read is capped at kMaxFirmwareBytes, so an oversized file fails here.
        if (ReadWholeFile(path, kMaxFirmwareBytes, bytes) != ReadResult::Ok) {
            Log(LogLevel::Error, "usb", "firmware " + path + " not downloaded: the file cannot be read");
            return false;
        }
        FirmwareImage image;
        if (!ParseFirmwareImage(bytes, image)) {
            Log(LogLevel::Error, "usb", "firmware " + path + " not downloaded: not a firmware image");
            return false;
        }
        std::vector<uint8_t> piece;
        return DownloadFirmwareImage(image, [&](uint16_t value, uint16_t index, const uint8_t* data, uint32_t length) {
            // The data is copied into a mutable buffer because ControlTransfer takes a non-const
            // pointer. For the start request, data is null and length is 0, which leaves the
            // buffer empty.
            piece.assign(data, data + length);
            int32_t moved = int32_t(length);
            bool ok = ControlTransfer(UsbDirection::Out, kBootloaderRequest, value, index, piece.data(), moved);
            // The start request may not be acknowledged: the controller leaves the bus as it starts.
            return length == 0 || (ok && moved == int32_t(length));
        });
    }

  protected:
    bool DoControlTransfer(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                           int32_t& length) override
    {
        // wLength is a 16-bit field, so a longer request is refused without any transfer.
        if (!m_handle || length > 0xFFFF) {
            length = 0;
            return false;
        }
        // A vendor request addressed to the device; only the direction bit differs between IN and
        // OUT.
        const unsigned type = unsigned(LIBUSB_REQUEST_TYPE_VENDOR) | unsigned(LIBUSB_RECIPIENT_DEVICE) |
                              unsigned(dir == UsbDirection::In ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT);
        int r = libusb_control_transfer(m_handle, uint8_t(type), request, value, index, data, uint16_t(length),
                                        kControlTimeoutMs);
        if (r < 0) {
            length = 0;
            return false;
        }
        // A non-negative r is the number of bytes moved.
        length = r;
        return true;
    }

    bool DoBulkOut(const uint8_t* data, int32_t& length) override
    {
        if (!m_handle || !m_bulkOut) {
            length = 0;
            return false;
        }
        int32_t sent = 0;
        bool ok = true;
        // The length is split by BulkTransferSize. A length of 0 gives no pieces, so nothing is
        // sent and the call succeeds.
        for (uint32_t piece : SplitIntoPieces(uint64_t(length), BulkTransferSize())) {
            int moved = 0;
            int r = libusb_bulk_transfer(m_handle, m_bulkOut, const_cast<uint8_t*>(data + sent), int(piece), &moved,
                                         BulkTimeout());
            sent += moved;
            // A short or failed piece stops the loop. length then reports every byte sent,
            // including those of the partial piece.
            if (r != 0 || uint32_t(moved) != piece) {
                ok = false;
                break;
            }
        }
        length = sent;
        return ok;
    }

  private:
    static uint8_t FindBulkOut(libusb_device* dev)
    {
        libusb_config_descriptor* config = nullptr;
        // Reads the active configuration; any failure reports no endpoint.
        if (libusb_get_active_config_descriptor(dev, &config) != 0 || !config) return 0;
        uint8_t address = 0;
        for (int i = 0; i < config->bNumInterfaces && !address; ++i) {
            const libusb_interface& itf = config->interface[i];
            for (int a = 0; a < itf.num_altsetting && !address; ++a) {
                const libusb_interface_descriptor& alt = itf.altsetting[a];
                // The first bulk endpoint of the board interface with the IN bit clear wins. The
                // outer loops stop as soon as address is non-zero.
                if (alt.bInterfaceNumber != kBoardInterface) continue;
                for (int e = 0; e < alt.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                    if ((ep.bmAttributes & 3) == LIBUSB_TRANSFER_TYPE_BULK &&
                        (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) == 0) {
                        address = ep.bEndpointAddress;
                        break;
                    }
                }
            }
        }
        // The descriptor is freed on every path that got one.
        libusb_free_config_descriptor(config);
        return address;
    }

    libusb_context* m_context = nullptr;
    std::vector<libusb_device*> m_devices;
    // A non-null handle is what IsOpen, IsSuperSpeed and the transfer hooks test for an open
    // device.
    libusb_device_handle* m_handle = nullptr;
    bool m_claimed = false;
    uint16_t m_vendorId = 0;
    uint16_t m_productId = 0;
    // Gates IsBootloaderRunning and DownloadFirmware to devices classified as boot loader.
    BoardIdentity m_identity = BoardIdentity::None;
    bool m_superSpeed = false;
    uint8_t m_bulkOut = 0;
};

} // namespace

// The window argument is not used by this backend.
std::unique_ptr<CUsbDeviceList> CLibusbBackend::CreateDeviceList(void*)
{
    return std::make_unique<CLibusbDeviceList>();
}
