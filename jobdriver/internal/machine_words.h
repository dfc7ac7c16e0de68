#pragma once
// Words of the machine and bits of its parameter block that several parts of the library read alike.
#include <cstdint>

#include "jobdriver/device.h"

// The head-height position word at the height's zero.
constexpr int kHeightZero = 0x8000;
// The Y position word at Y's zero.
constexpr int kYZero = 0x80000;

// What a head cleaning does besides its wiping (the cleaning's option word).
constexpr uint32_t kCleanFlashAfter = 0x1;
constexpr uint32_t kCleanPurge = 0x2;
constexpr uint32_t kCleanWipeStrokes = 0x4;

// Configuration options.
constexpr uint32_t kOptionKeepNotify = 0x40;   // the external notify signal is left as it is around a job
constexpr uint32_t kOptionCapByHeight = 0x200; // the heads are capped by lowering them, not by a cap station

// Machine type that never feeds backwards.
constexpr int kRollMachine = 2;

// The carriage's place in X counts.
inline int XPos()
{
    return int(KeDev().MOV_GetXPosition());
}
