#pragma once
// The USB transfer trace: one text line per transfer, written by the device list of every backend.
//
//   ctrl in req=0xB3 val=0x0000 idx=0x000F len=8 ok=1 got=8 data=B300000001011720
//   ctrl out req=0xB5 val=0x0001 idx=0x0010 len=4 ok=1 got=4 data=78563412
//   bulk out len=1048576 ok=1 got=1048576
//
// preceded by "t=<ms> " (the kernel clock's tick). data is the data stage actually moved, at most 64 bytes shown.
#include "platform/usb/usb.h"

#include "platform/usb/velkor_usb_export.h"
#include <cstdint>
#include <optional>
#include <string>

VELKOR_USB_INTERFACE_BEGIN

// One transfer as it went over the wire.
struct UsbTransfer
{
    bool bulk = false;
    UsbDirection dir = UsbDirection::Out;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    int32_t length = 0; // bytes asked for
    int32_t moved = 0;  // bytes moved
    bool ok = false;
    const uint8_t* data = nullptr; // the data stage; moved bytes are valid
};

constexpr int kUsbTraceMaxDataBytes = 64;

// The trace line of one transfer, without a line end; timeMs adds the leading "t=" field.
std::string FormatUsbTraceLine(const UsbTransfer& transfer, std::optional<uint64_t> timeMs = std::nullopt);

// Appends the line of transfer to the trace file when tracing is on.
void UsbTraceWrite(const UsbTransfer& transfer);
bool UsbTraceEnabled();
// Traces into path from now on (empty: off), in place of VELKOR_USB_TRACE (tests).
void SetUsbTraceFile(const std::string& path);

VELKOR_USB_INTERFACE_END
