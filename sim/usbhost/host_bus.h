#pragma once
// The device side of the test stand-in for the USB host library: the simulated board on a bus, as the stand-in
// (libusb-1.0.so.0, built from libusb_standin.cpp into a folder of the tests' own) reaches it. A test links both,
// installs its board here and then talks to it through the product's own libusb backend.
//
// What the bus adds to the board model:
// - the USB controller's boot loader: vendor request 0xA0 reads (IN) and writes (OUT, at most 4,096 bytes) its RAM
//   at wIndex:wValue; an OUT request without data starts the image at that address: the RAM written since the
//   last start goes to the board's download as a firmware image file (the written pieces joined into sections in
//   the order they came, the start address as the entry point, the sum of the words), and the board leaves the bus
//   as its download says. A download the board refuses stalls the start request;
// - how each transfer ended, in the terms a host library reports (UsbHostEnd);
// - a count of the host library's objects alive and of calls that break its rules, so that a test can see that
//   the backend gives back everything it takes.
#include "sim/board.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How a transfer ended, as the host library reports it.
enum class UsbHostEnd {
    Done,
    Stall,    // the device refused the request
    Timeout,  // the device took nothing, or not all, within the time-out (SimFault::Stall, Short, bandwidth)
    NoDevice, // the device left the bus
    Io,       // the transfer broke off on the bus (SimFault::Fail)
};

// The host library's objects alive now.
struct UsbHostObjects
{
    int contexts = 0;
    int devices = 0; // device objects with a reference
    int handles = 0;
    int configDescriptors = 0;
    int claims = 0; // interfaces claimed
    bool operator==(const UsbHostObjects&) const = default;
};

// Installs the board the stand-in serves; null leaves the bus empty. Forgets the boot loader's RAM.
void SetUsbHostBoard(std::shared_ptr<CSimBoard> board);
std::shared_ptr<CSimBoard> UsbHostBoard();

// Devices on the bus now (one enumeration of the board).
std::vector<SimUsbDevice> UsbHostEnumerate();
bool UsbHostIsPresent(const SimUsbDevice& device);
bool UsbHostIsSuperSpeed();

// A vendor request to a device (recipient device). length: bytes to move in, bytes moved out. A time-out lasts
// timeoutMs on the kernel clock (0: the host waits without end, which here ends at once).
UsbHostEnd UsbHostControl(const SimUsbDevice& device, UsbDirection dir, uint8_t request, uint16_t value, uint16_t index,
                          uint8_t* data, int32_t& length, uint32_t timeoutMs);
// One bulk OUT transfer. length: bytes to send in, bytes sent out.
UsbHostEnd UsbHostBulkOut(const SimUsbDevice& device, const uint8_t* data, int32_t& length, uint32_t timeoutMs);
// Fault: the board leaves the bus (CSimBoard::Unplug) once transfers more bulk OUT transfers have gone (a device
// lost in the middle of an image write); a negative count switches it off.
void UsbHostUnplugAfterBulk(int transfers);

// Bookkeeping of the stand-in: a change of its live objects, and a call that breaks the library's rules (a
// reference dropped twice, a handle used after close); both logged (module "usbhost").
void UsbHostCount(int UsbHostObjects::*field, int change);
void UsbHostMisuse(const std::string& what);
UsbHostObjects UsbHostLive();
std::vector<std::string> UsbHostMisuses();
void UsbHostClearMisuses();
