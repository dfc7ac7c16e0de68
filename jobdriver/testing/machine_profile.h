#pragma once
// The machines the end-to-end runs, the benchmark and the virtual printer print on: an entry roll printer (S), a
// flatbed (M) and a wide industrial printer (L), each also in a small size that keeps images and runs short.
// A profile gives the parameter block the driver works with (its load-time defaults plus what describes the
// machine) and the simulated machine that matches it.
#include "common/print_param.h"
#include "sim/machine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class MachineProfileId { S, M, L };

struct MachineProfile
{
    std::string name;        // "S", "M", "L"; "S-small" ...
    std::string description; // one line for reports
    int colours = 4;         // head rows
    int groups = 1;          // stacked heads per row
    int jets = 400;          // physical nozzles of a head
    int split = 2;           // nozzle lines of a head
    int dataLines = 200;     // data rows per channel in a column (jets / split plus the leading rows)
    int leadingRows = 0;     // data rows before nozzle 0
    int headGroups = 1;      // print engines; stacked head c runs on engine c * headGroups / groups
    int channels = 8;        // board channels (a multiple of the head groups)
    int bitsPerDot = 2;
    float xDpi = 2880;      // encoder counts per inch, the print X resolution: several counts a native dot
    float nativeXDpi = 720; // the heads' native X resolution (the calibration resolution of adjust files)
    float yDpi = 360;       // the heads' nozzle resolution
    double widthMm = 1600;  // printable width
    int passCount = 8;      // usual passes per swath
    uint32_t maxFireHz = 30000;
    int64_t colourPitch = 0;     // X distance of neighbouring head rows, counts
    int64_t linePitch = 0;       // X distance of a head's nozzle lines, counts
    double travelMarginMm = 100; // travel beyond the printable width on each side
    uint32_t headType = 0;       // the block's head type (the row of the head-type tables)
};

// The shipped profiles by id; small: a narrow machine with short heads of the same layout.
MachineProfile GetMachineProfile(MachineProfileId id, bool small);
// "S", "M", "L", "S-small", "M-small", "L-small" (case-insensitive); nothing for another name.
std::optional<MachineProfile> FindMachineProfile(const std::string& name);
// The profile on a table wide enough for the main program's calibration prints. Their patterns are canvases of a
// fixed number of columns made for printers metres wide (the step pattern, the widest, is 8,000 columns at half the
// heads' resolution: 564 mm at 720 dpi heads); the small profiles' 100 mm table holds none of them, and the driver
// rightly refuses a pattern wider than the medium or the carriage's travel.
MachineProfile WithCalibrationTable(MachineProfile profile);
std::vector<std::string> MachineProfileNames();

// Board channel of head row r, stacked head c, nozzle line l: the engines take the stacked heads in turn, and
// within an engine the channels go row by row, line by line.
int ProfileChannel(const MachineProfile& profile, int r, int c, int l);

// The parameter block of the machine: the driver's load-time defaults, then the machine's layout (colours,
// groups, jets, split count, data lines, channel map, head groups, resolutions), the head offsets of an ideal,
// calibrated machine (X offsets of both directions adding up to one constant, Y offsets of the stacked heads
// one stacked pitch apart), speeds, pass table and travel.
void FillProfileParam(const MachineProfile& profile, tag_PRINT_PARAM& param);

// Carriage and feed of the simulated machine for the profile: home at the same place as the default machine,
// the far limit a travel beyond the printable width, the zero signal near home, media over the printable width.
SimMachineConfig ProfileMachineConfig(const MachineProfile& profile);

// The scenario file of the simulated printer for the profile (VELKOR_SIM_CONFIG): both sub-boards with their
// head-driver boards, the machine of ProfileMachineConfig and the heads of the profile's parameter block, so that
// a program run with VELKOR_BOARD=sim prints on this machine. xUnit: X step times X divider of the jobs it runs
// (1 when the images have the machine's X resolution).
std::string ProfileScenarioText(const MachineProfile& profile, int xUnit = 1);

// Nozzle rows from one stacked head of a colour to the next: the stacked heads are joined, each overlapping the
// one before by a few rows that the pass processor shares between them. The head's rows without stacking.
int ProfileStackedPitchRows(const MachineProfile& profile);
// Rows one column of a colour's heads covers: the stacked heads end to end less their overlaps.
int ProfileSwathRows(const MachineProfile& profile);

// Counts of the printable width and of the whole carriage travel.
int64_t ProfileWidthCounts(const MachineProfile& profile);
int64_t ProfileTravelCounts(const MachineProfile& profile);
