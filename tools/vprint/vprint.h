#pragma once
// The virtual printer: a print file printed on a chosen machine profile on the simulated printer under a virtual
// clock (the print-job driver, the pass processor and the image data source as the main program runs them), with
// a picture of the sheet, the sheet held against the file and a short report.
#include <iosfwd>
#include <string>
#include <vector>

struct VprintOptions
{
    std::string profile = "S-small";
    int passes = 0;               // 0: the file's Y resolution over the heads', else the profile's usual count
    std::string direction = "bi"; // "bi" both directions, "0" or "1" one fixed direction
    int feather = 0;              // the print mode's feather type (0: no feathering)
    bool halveX = false;          // the high-resolution option: images above 500 dpi print in two column phases
    bool mirror = false;          // the task's mirror setting: the image printed turned across X
    std::string out;              // folder of the picture, the report and the scenario (made when missing)
    std::string file;             // the print file
};

struct VprintReport
{
    std::string profile;
    std::string file;
    int width = 0, height = 0, planes = 0, bitsPerPixel = 0;
    int passCount = 0;
    std::string direction;
    int feather = 0;
    bool halveX = false;
    bool mirror = false;
    int xDivider = 1; // the X divider the job start chose: 2 when the columns print in two phases
    std::string scenarioPath;
    std::string calibration; // the bidirectional offset the profile's own pattern read
    std::string picturePath; // empty while no sheet was printed
    std::string dotsPath;    // every dot of the sheet as a line of text: the exact record the picture shows
    bool printed = false;
    int totalPasses = 0;
    int passesPrinted = 0;
    bool equal = false; // every file pixel printed once with its value, nothing else
    int lastError = 0;
    std::vector<std::string> events;
    std::string comparison;            // the sheet against the file
    std::string note;                  // why nothing was printed, or what went wrong
    std::vector<std::string> warnings; // what the sheet will lack and why, the job printed all the same
};

// The meaning of a job start's negative result, in words.
std::string JobStartCodeText(int code);
// The meaning of a job's last error, in words.
std::string JobErrorText(int code);

// Reads the command line; 0 with opts filled, else the exit code (help given: 0 with help set, refusal: 2).
int ParseVprintArguments(int argc, char** argv, VprintOptions& opts, bool& help, std::ostream& out, std::ostream& err);
// Prepares and runs the job; fills report. The exit code: 0 printed and equal to the file, 1 otherwise.
int RunVprint(const VprintOptions& opts, VprintReport& report);
// The report as "key: value" lines.
std::string VprintReportText(const VprintReport& report);
// What standard error says of a run: each warning, the note, and whether the sheet is the file, one line each
// ("vprint: ..."); empty for a sheet printed equal to its file without a warning.
std::string VprintErrorText(const VprintReport& report, const std::string& reportPath);
// The program: reads the command line, runs, writes the report to out and into the folder, and what went wrong or
// what the sheet lacks to err. Returns the exit status.
int VprintMain(int argc, char** argv, std::ostream& out, std::ostream& err);
