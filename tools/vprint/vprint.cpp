#include "tools/vprint/vprint.h"

#include "common/file_io.h"
#include "jobdriver/testkit/machine_profile.h"
#include "jobdriver/testkit/print_job.h"
#include "tools/cli/cli.h"

#include <filesystem>
#include <memory>
#include <ostream>

namespace {

const toolcli::Tool kTool{
    "vprint",
    "vprint [--profile NAME] [--passes N] [--direction bi|0|1] --out DIR FILE",
    "Prints the print file FILE on a machine profile of the simulated printer under a virtual clock, and writes "
    "the picture of the sheet (DIR/sheet.png), a short report (DIR/report.txt) and the simulated printer's scenario "
    "(DIR/scenario.cfg).",
    {
        {"profile", "NAME",
         "machine profile: S, M, L (entry roll printer, flatbed, wide industrial), each also "
         "NAME-small (default S-small)"},
        {"passes", "N", "passes per swath, 1 to 24 (default: the profile's)"},
        {"direction", "D", "bi: both directions; 0 or 1: that direction only (default bi)"},
        {"out", "DIR", "folder of the picture, the report and the scenario (made when missing)"},
    },
};

} // namespace

int ParseVprintArguments(int argc, char** argv, VprintOptions& opts, bool& help, std::ostream& out, std::ostream& err)
{
    help = false;
    toolcli::Arguments args;
    switch (toolcli::Parse(kTool, argc, argv, args, out, err)) {
    case toolcli::Outcome::Help:
        help = true;
        return toolcli::kExitOk;
    case toolcli::Outcome::Refused:
        return toolcli::kExitUsage;
    case toolcli::Outcome::Run:
        break;
    }
    opts.profile = args.Get("profile", opts.profile);
    if (!FindMachineProfile(opts.profile)) return toolcli::Refuse(kTool, err, "unknown profile " + opts.profile);
    long long passes = 0;
    if (!toolcli::NumberOption(kTool, args, "passes", 1, 24, 0, passes, err)) return toolcli::kExitUsage;
    opts.passes = int(passes);
    opts.direction = args.Get("direction", opts.direction);
    if (opts.direction != "bi" && opts.direction != "0" && opts.direction != "1")
        return toolcli::Refuse(kTool, err, "direction is bi, 0 or 1, not " + opts.direction);
    if (!args.Has("out") || args.Get("out").empty()) return toolcli::Refuse(kTool, err, "--out DIR is needed");
    opts.out = args.Get("out");
    if (args.operands.size() != 1) return toolcli::Refuse(kTool, err, "one print file is needed");
    opts.file = args.operands[0];
    return toolcli::kExitOk;
}

int RunVprint(const VprintOptions& opts, VprintReport& report)
{
    const MachineProfile profile = *FindMachineProfile(opts.profile);
    report.profile = profile.name + " (" + profile.description + ")";
    report.file = opts.file;
    report.passCount = opts.passes > 0 ? opts.passes : profile.passCount;
    report.direction = opts.direction;

    std::error_code ec;
    std::filesystem::create_directories(opts.out, ec);
    if (ec || !std::filesystem::is_directory(opts.out)) {
        report.note = "cannot make the folder " + opts.out;
        return toolcli::kExitFailed;
    }
    const std::string file = std::filesystem::absolute(opts.file, ec).string();

    auto param = std::make_unique<tag_PRINT_PARAM>();
    FillProfileParam(profile, *param);
    if (opts.direction != "bi") {
        param->bFixedDirection = 1;
        param->nFixedDirection = opts.direction == "1" ? 1 : 0;
    }

    CKitProgramFolder folder;
    auto task = std::make_unique<tag_PRINT_TASKITEM>();
    std::string error;
    if (!BuildFileTask(folder.Home(), file, report.passCount, *param, *task, error)) {
        report.note = error;
        return toolcli::kExitFailed;
    }
    report.width = task->ImageInfo.nWidth;
    report.height = task->ImageInfo.nHeight;
    report.planes = task->ImageInfo.nPlanes;
    report.bitsPerPixel = task->ImageInfo.nBitsPerPixel;

    report.scenarioPath = (std::filesystem::path(opts.out) / "scenario.cfg").string();
    const std::string scenario = ProfileScenarioText(profile);
    if (!WriteFileAtomic(report.scenarioPath, scenario.data(), scenario.size())) {
        report.note = "cannot write " + report.scenarioPath;
        return toolcli::kExitFailed;
    }

    report.note = "not printed: the print-job driver's job start is not part of this build yet";
    return toolcli::kExitFailed;
}

std::string VprintReportText(const VprintReport& r)
{
    std::string t;
    t += "profile: " + r.profile + "\n";
    t += "file: " + r.file + "\n";
    t += "image: " + std::to_string(r.width) + " x " + std::to_string(r.height) + " pixels, " +
         std::to_string(r.planes) + " planes, " + std::to_string(r.bitsPerPixel) + " bits a pixel\n";
    t += "passes per swath: " + std::to_string(r.passCount) + ", direction: " + r.direction + "\n";
    t += "scenario: " + r.scenarioPath + "\n";
    t += "printed: " + std::string(r.printed ? "yes" : "no") + "\n";
    if (r.printed) {
        t += "passes: " + std::to_string(r.totalPasses) + "\n";
        t += "last error: " + std::to_string(r.lastError) + "\n";
        t += "events:";
        for (const std::string& e : r.events)
            t += " " + e;
        t += "\nsheet: " + r.picturePath + "\n";
        t += "compared with the file: " + r.comparison + "\n";
    }
    if (!r.note.empty()) t += "note: " + r.note + "\n";
    return t;
}
