#pragma once
// Indices of the OEM values (COemInfoVector::GetValue) that the core's loaders read.
constexpr int kOemPassDouble = 12;         // pass multiplier of handed-over jobs
constexpr int kOemCleanScraperSpeed = 17;  // wiper speed of the parameter block
constexpr int kOemCleanScraperPulses = 18; // wiper pulses per mm
constexpr int kOemCleanScraperWidth = 19;  // head span, in tenths of a millimetre
constexpr int kOemCapMoveSpeed = 20;       // cap axis speed
constexpr int kOemCapPulses = 21;          // cap axis pulses per mm
constexpr int kOemMotionIo = 22;           // bits 20..23 of the motion flags
constexpr int kOemFunctionMask = 23;       // option bits of older configuration sets
constexpr int kOemDriverRefreshMask = 24;  // the driver's Vcom extra flag
