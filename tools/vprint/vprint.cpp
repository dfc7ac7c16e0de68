#include "tools/vprint/vprint.h"

#include "jobdriver/testkit/kit_job.h"
#include "jobdriver/testkit/machine_profile.h"
#include "platform/kernel/file_io.h"
#include "tools/cli/cli.h"

#include <algorithm>
#include <cmath>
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
        {"passes", "N",
         "passes per swath, 1 to 24 (default: the file's Y resolution over the heads' when that is a whole number, "
         "else the profile's usual count)"},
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

namespace {

// The pass count that prints a pixel as a dot: the file's Y resolution over the heads' when that is a whole
// number of passes, else the profile's usual count.
int DefaultPassCount(const MachineProfile& profile, int fileYDpi)
{
    const int headDpi = int(std::lround(profile.yDpi));
    if (headDpi > 0 && fileYDpi % headDpi == 0 && fileYDpi / headDpi >= 1 && fileYDpi / headDpi <= 24)
        return fileYDpi / headDpi;
    return profile.passCount;
}

std::string EventText(const KitEvent& e)
{
    return std::to_string(e.wParam) + "/" + std::to_string(e.lParam);
}

} // namespace

int RunVprint(const VprintOptions& opts, VprintReport& report)
{
    const MachineProfile profile = *FindMachineProfile(opts.profile);
    report.profile = profile.name + " (" + profile.description + ")";
    report.file = opts.file;
    report.direction = opts.direction;

    std::error_code ec;
    std::filesystem::create_directories(opts.out, ec);
    if (ec || !std::filesystem::is_directory(opts.out)) {
        report.note = "cannot make the folder " + opts.out;
        return toolcli::kExitFailed;
    }
    const std::string file = std::filesystem::absolute(opts.file, ec).string();

    KitFileJob job;
    job.direction = opts.direction == "bi" ? -1 : (opts.direction == "1" ? 1 : 0);
    CKitPrinter printer(profile);
    ApplyJobToParam(job, printer.Param());

    // What the file is, read as the main program reads it, before the printer comes up.
    auto probe = std::make_unique<tag_PRINT_TASKITEM>();
    std::string error;
    if (!printer.BuildTask(file, 1, *probe, error)) {
        report.note = error;
        return toolcli::kExitFailed;
    }
    report.width = probe->ImageInfo.nWidth;
    report.height = probe->ImageInfo.nHeight;
    report.planes = probe->ImageInfo.nPlanes;
    report.bitsPerPixel = probe->ImageInfo.nBitsPerPixel;
    job.passes = opts.passes > 0 ? opts.passes : DefaultPassCount(profile, int(probe->ImageInfo.nYDpi));
    report.passCount = job.passes;

    report.scenarioPath = (std::filesystem::path(opts.out) / "scenario.cfg").string();
    const std::string scenario = ProfileScenarioText(profile);
    if (!WriteFileAtomic(report.scenarioPath, scenario.data(), scenario.size())) {
        report.note = "cannot write " + report.scenarioPath;
        return toolcli::kExitFailed;
    }

    if (!printer.BringUp(error)) {
        report.note = "the simulated printer did not come up: " + error;
        return toolcli::kExitFailed;
    }
    KitPrintRun run;
    if (!StartFileJob(printer, file, job, run, error)) {
        report.note = error;
        return toolcli::kExitFailed;
    }
    for (const KitEvent& e : run.job.events)
        report.events.push_back(EventText(e));
    report.lastError = run.job.lastError;
    if (run.job.started <= 0) {
        report.note = "the job start refused the job with " + std::to_string(run.job.started);
        return toolcli::kExitFailed;
    }
    report.printed = true;
    report.totalPasses = run.job.started;
    report.passesPrinted = run.job.passesPrinted;

    SheetComparison comparison;
    if (!CompareWithFile(printer, file, run, comparison, error)) {
        report.note = error;
        return toolcli::kExitFailed;
    }
    report.comparison = comparison.Summary();
    report.equal = comparison.Equal();

    // One picture pixel an image pixel: the X step across, a line's feed along.
    SimPngOptions png;
    png.xPerPixel = std::max(1, run.xStep);
    png.yPerPixel = 48.0 / std::max(1, job.passes);
    report.picturePath = (std::filesystem::path(opts.out) / "sheet.png").string();
    if (!printer.Sheet().WritePng(report.picturePath, png)) {
        report.note = "cannot write " + report.picturePath;
        report.picturePath.clear();
        return toolcli::kExitFailed;
    }
    if (run.job.lastError != 0) report.note = "the job failed";
    return report.equal && run.job.lastError == 0 ? toolcli::kExitOk : toolcli::kExitFailed;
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
        t += "passes: " + std::to_string(r.passesPrinted) + " of " + std::to_string(r.totalPasses) + "\n";
        t += "last error: " + std::to_string(r.lastError) + "\n";
        t += "events:";
        for (const std::string& e : r.events)
            t += " " + e;
        t += "\nsheet: " + r.picturePath + "\n";
        t += "compared with the file: " + std::string(r.equal ? "equal" : "NOT equal") + "\n" + r.comparison + "\n";
    }
    if (!r.note.empty()) t += "note: " + r.note + "\n";
    return t;
}
