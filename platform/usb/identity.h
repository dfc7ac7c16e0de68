#pragma once
// The USB identities of the control board: its USB controller's boot loader (two product ids) before the
// firmware is in RAM, and the board itself once its application firmware runs.
#include "platform/usb/velkor_usb_export.h"
#include <cstdint>

VELKOR_USB_INTERFACE_BEGIN

enum class BoardIdentity { None, Bootloader, Application };

constexpr uint16_t kBootloaderVendorId = 0x04B4;
constexpr uint16_t kBootloaderProductId = 0x00F3;
constexpr uint16_t kBootloaderProductId2 = 0x0053;
constexpr uint16_t kApplicationVendorId = 0x5651;
constexpr uint16_t kApplicationProductId = 0x0001;

constexpr BoardIdentity ClassifyBoardIdentity(uint16_t vendorId, uint16_t productId)
{
    if (vendorId == kBootloaderVendorId && (productId == kBootloaderProductId || productId == kBootloaderProductId2))
        return BoardIdentity::Bootloader;
    if (vendorId == kApplicationVendorId && productId == kApplicationProductId) return BoardIdentity::Application;
    return BoardIdentity::None;
}

VELKOR_USB_INTERFACE_END
