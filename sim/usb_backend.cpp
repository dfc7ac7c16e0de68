/*
 * Presents a CSimBoard as a USB device list. The list is a snapshot of Enumerate taken at
 * construction. Open only selects an entry, and the entry's generation is passed on every board
 * call, so a device from an earlier enumeration is refused by the board itself. Calls made when no
 * device is open, or when the open entry is not the board, fail or report zero without reaching
 * the board.
 */
#include "sim/usb_backend.h"

#include "platform/kernel/log.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

class CSimDeviceList final : public CUsbDeviceList
{
  public:
    explicit CSimDeviceList(std::shared_ptr<CSimBoard> board)
        : m_board(std::move(board)), m_devices(m_board->Enumerate())
    {
    }

    int DeviceCount() override { return int(m_devices.size()); }

    bool Open(int index) override
    {
        Close();
        // An index out of range leaves the list closed, because Close already ran.
        if (index < 0 || index >= int(m_devices.size())) return false;
        const SimUsbDevice& d = m_devices[size_t(index)];
        // Entries marked as the board are checked by generation, so a listing taken before a
        // re-enumeration no longer opens.
        if (d.board && !m_board->IsPresent(d.generation)) return false;
        m_open = &d;
        return true;
    }

    bool IsOpen() const override { return m_open != nullptr; }
    void Close() override { m_open = nullptr; }
    uint16_t VendorId() const override { return m_open ? m_open->vendorId : 0; }
    uint16_t ProductId() const override { return m_open ? m_open->productId : 0; }
    bool IsSuperSpeed() const override { return m_open && m_open->board && m_board->IsSuperSpeed(); }

    bool IsBootloaderRunning() override
    {
        return m_open && m_open->board && m_board->IsBootloaderRunning(m_open->generation);
    }

    bool DownloadFirmware(const std::string& path) override
    {
        if (!m_open || !m_open->board) {
            Log(LogLevel::Error, "sim", "firmware " + path + " not downloaded: no boot loader is open");
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            Log(LogLevel::Error, "sim", "firmware " + path + " not downloaded: the file cannot be read");
            return false;
        }
        // Reads the whole file as raw bytes, and the board is given them unchanged.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Any nonzero result from the board's boot loader counts as a refusal.
        const int result = m_board->DownloadFirmware(m_open->generation, bytes);
        if (result != 0) {
            Logf(LogLevel::Error, "sim", "firmware %s: the boot loader refused the download (%d)", path.c_str(),
                 result);
            return false;
        }
        return true;
    }

  protected:
    bool DoControlTransfer(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                           int32_t& length) override
    {
        // Reports zero bytes moved as well as failure.
        if (!m_open || !m_open->board) {
            length = 0;
            return false;
        }
        return m_board->ControlTransfer(m_open->generation, dir, request, value, index, data, length);
    }

    bool DoBulkOut(const uint8_t* data, int32_t& length) override
    {
        if (!m_open || !m_open->board) {
            length = 0;
            return false;
        }
        // As a host library does: pieces of the transfer size, each with the time-out, up to the first that
        // does not go whole.
        const int32_t total = length;
        int32_t sent = 0;
        bool ok = true;
        while (sent < total) {
            // For example, 2.5 MB with a 1 MB transfer size goes as pieces of 1 MB, 1 MB and 0.5
            // MB, each with the full time-out.
            int32_t piece = int32_t(std::min<uint32_t>(uint32_t(total - sent), BulkTransferSize()));
            const int32_t asked = piece;
            ok = m_board->BulkOut(m_open->generation, data + sent, piece, BulkTimeout());
            sent += piece;
            // A piece that moves fewer bytes than asked ends the loop as a failure, even if
            // BulkOut returned true.
            if (!ok || piece != asked) {
                ok = false;
                break;
            }
        }
        // The caller learns how many bytes did go, including the partial piece.
        length = sent;
        return ok;
    }

  private:
    std::shared_ptr<CSimBoard> m_board;
    const std::vector<SimUsbDevice> m_devices;
    // Points into m_devices. The vector is const and never resized, so the pointer stays valid
    // while the list lives.
    const SimUsbDevice* m_open = nullptr;
};

} // namespace

std::unique_ptr<CUsbDeviceList> CSimUsbBackend::CreateDeviceList(void*)
{
    return std::make_unique<CSimDeviceList>(m_board);
}
