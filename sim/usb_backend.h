#pragma once
// The simulated board behind the USB device interface: VELKOR_BOARD=sim, or installed by a test with
// SetUsbBackend(std::make_shared<CSimUsbBackend>(board)).
#include "platform/usb/usb.h"
#include "sim/board.h"

#include <memory>

class CSimUsbBackend final : public CUsbBackend
{
  public:
    explicit CSimUsbBackend(std::shared_ptr<CSimBoard> board) : m_board(std::move(board)) {}
    std::unique_ptr<CUsbDeviceList> CreateDeviceList(void* window) override;
    const std::shared_ptr<CSimBoard>& Board() const { return m_board; }

  private:
    std::shared_ptr<CSimBoard> m_board;
};

// Registers "sim" with the USB layer. Its board is made once per process from VELKOR_SIM_CONFIG.
void RegisterSimUsbBackend();
// The board of the "sim" backend of this process (made on first use).
std::shared_ptr<CSimBoard> GetProcessSimBoard();
