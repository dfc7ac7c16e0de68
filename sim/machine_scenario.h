#pragma once
// The machine part of the scenario file: the carriage's travel, limits and zero signal, the feed, the media under
// the sensor (machine.* keys) and the head geometry the fired columns are decoded with (heads.* keys), so that a
// program run with VELKOR_BOARD=sim prints on the machine a profile describes.
//
// machine.KEY = number, one key a line, each overriding one field of SimMachineConfig (counts as there):
//   x_start x_negative_limit x_positive_limit x_overtravel x_zero_lo x_zero_hi x_counts_per_pulse x_reversed
//   y_start y_negative_limit y_positive_limit y_zero_lo y_zero_hi y_counts_per_pulse height_start media_near
//   media_far sensor_offset; station_axes (0 or 1: the cleaning station's axes on the carriage's pulse generator),
//   stationK_start (K = 1 wiper, 2 cap, 3 UV shade, 4 scraper lifter: where the axis stands, pulses) and
//   stationK_stalled (0 or 1)
// heads.KEY = number for rows, leading_rows, bits (1, 2 or 4), nozzles_per_line, lines, nozzle_pitch, feed_scale,
// back_shift (whole counts a direction-1 dot lands apart);
// heads.channel = ENGINE CHANNEL COLOUR GROUP PART PLANE REVERSED X_OFFSET Y_OFFSET, one line per channel, in the
// engine's slot order.
#include "sim/machine.h"
#include "sim/scenario.h"

#include "sim/velkor_sim_export.h"
#include <string>

VELKOR_SIM_INTERFACE_BEGIN

// The machine configuration of a scenario: the defaults with the scenario's machine.* keys over them.
SimMachineConfig SimMachineConfigOf(const SimScenario& scenario);
// The scenario lines that give config (every machine.* key) and, when heads is not null, the head geometry.
std::string SimMachineScenarioText(const SimMachineConfig& config, const SimSheetGeometry* heads);

VELKOR_SIM_INTERFACE_END
