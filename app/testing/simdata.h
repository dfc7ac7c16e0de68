#pragma once
// The program folder data of the simulated printer: for one machine profile of the test kit, the configuration
// set "PCS.pcm", the parameter file "sysparam.cfg" with its mirror, and the scenario the simulator runs
// (simprinter.cfg). velkor_simdata writes them into resources/simprinter/, where they are committed; the build
// copies them into the program folder.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct tag_PRINT_PARAM;
struct MachineProfile;

// The scenario's folder for the printed sheet at exit: relative, so it lands in build/sheet/ for ./run.sh (run
// from the tree's root) and below the working folder of a test that starts the program.
inline constexpr const char* kSimPrinterSheetFolder = "build/sheet";
inline constexpr const char* kSimPrinterScenarioName = "simprinter.cfg";

// The parameter block of the profile as the program folder holds it: the kit printer's block (the profile's
// layout and its calibrated bidirectional offset), with the calibration tables the main program derives the head
// offsets from filled to give the block's own offsets, and its checksum.
void SimPrinterParam(const MachineProfile& profile, tag_PRINT_PARAM& param);

// The printer the program folder holds: the profile ./run.sh prints on (S-small) on a table wide enough for every
// calibration pattern, so that the menu's calibration prints are not refused, with the head type of its simulated
// head-driver boards (7).
MachineProfile SimPrinterProfile();

// Every file of the folder by name, with its bytes.
std::map<std::string, std::vector<uint8_t>> SimPrinterFiles(const MachineProfile& profile);
