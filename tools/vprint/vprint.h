#pragma once
// The virtual printer: a print file printed on a chosen machine profile on the simulated printer, with a picture
// of the sheet and a short report. What stands today is the preparation (the profile, the program folder, the
// task as the main program builds it, the simulated printer's scenario) and the report; the job itself waits for
// the print-job driver's job start.
#include <iosfwd>
#include <string>
#include <vector>

struct VprintOptions
{
    std::string profile = "S-small";
    int passes = 0;               // 0: the profile's usual pass count
    std::string direction = "bi"; // "bi" both directions, "0" or "1" one fixed direction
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
    std::string scenarioPath;
    std::string picturePath; // empty while no sheet was printed
    bool printed = false;
    int totalPasses = 0;
    int lastError = 0;
    std::vector<std::string> events;
    std::string comparison; // the sheet against the file
    std::string note;       // why nothing was printed, or what went wrong
};

// Reads the command line; 0 with opts filled, else the exit code (help given: 0 with help set, refusal: 2).
int ParseVprintArguments(int argc, char** argv, VprintOptions& opts, bool& help, std::ostream& out, std::ostream& err);
// Prepares and runs the job; fills report. The exit code: 0 printed and equal to the file, 1 otherwise.
int RunVprint(const VprintOptions& opts, VprintReport& report);
// The report as "key: value" lines.
std::string VprintReportText(const VprintReport& report);
