#pragma once
// Words of the machine and bits of its parameter block that several parts of the library read alike.
#include <cstdint>

#include "common/record_flags.h"
#include "jobdriver/internal/device.h"

// The head-height position word at the height's zero.
constexpr int kHeightZero = 0x8000;
// The Y position word at Y's zero.
constexpr int kYZero = 0x80000;

// The channels of the head-driver boards: 32 boards of 4 channels.
constexpr uint32_t kDriverBoardChannels = 128;

// Machine type that never feeds backwards.
constexpr int kRollMachine = 2;

// The carriage's place in X counts.
inline int XPos(const BrindleApi& dev)
{
    return int(dev.MOV_GetXPosition());
}
