#pragma once
// The simulated board behind the USB device interface: the process's board for VELKOR_BOARD=sim (sim/process.h),
// or a test's own, installed with SetUsbBackend(std::make_shared<CSimUsbBackend>(board)).
#include "platform/usb/usb.h"
#include "sim/board.h"

#include "sim/velkor_sim_export.h"
#include <memory>

VELKOR_SIM_INTERFACE_BEGIN

class CSimUsbBackend final : public CUsbBackend
{
  public:
    explicit CSimUsbBackend(std::shared_ptr<CSimBoard> board) : m_board(std::move(board)) {}
    std::unique_ptr<CUsbDeviceList> CreateDeviceList(void* window) override;
    const std::shared_ptr<CSimBoard>& Board() const { return m_board; }

  private:
    std::shared_ptr<CSimBoard> m_board;
};

VELKOR_SIM_INTERFACE_END
