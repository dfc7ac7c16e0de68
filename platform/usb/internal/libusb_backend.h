#pragma once
// The real board on libusb-1.0. A device list holds the devices that carry one of the board's identities (the
// interface class of the board's driver on the original platform has no meaning here).
#include "platform/usb/usb.h"

class CLibusbBackend final : public CUsbBackend
{
  public:
    std::unique_ptr<CUsbDeviceList> CreateDeviceList(void* window) override;
};
