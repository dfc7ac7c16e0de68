/*
 * Prints one print file on a simulated printer of a chosen machine profile and reports how the
 * sheet came out. VprintMain parses the command line with ParseVprintArguments, runs RunVprint,
 * and sends the report to standard output, its warnings and note to standard error, and the report
 * to report.txt. RunVprint checks the file in the image source's and main program's terms before
 * the printer comes up. It writes the scenario, starts the job and compares the sheet with the
 * file. It then writes the dot list and the picture. Each early return leaves its reason in the
 * report's note, and the fields filled before it stay set, so the report shows how far the run
 * got.
 */
#include "tools/vprint/vprint.h"

#include "common/image_records.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/testing/kit_calibration.h"
#include "jobdriver/testing/kit_job.h"
#include "jobdriver/testing/machine_profile.h"
#include "platform/kernel/file_io.h"
#include "tools/cli/cli.h"
#include "tools/vprint/sheet_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>

namespace {

// The tool's name, usage, help text and option table; toolcli::Run and toolcli::Refuse both take
// it, so the help text and the refusals come from this one table.
const toolcli::Tool kTool{
    "vprint",
    "vprint [--profile NAME] [--passes N] [--direction bi|0|1] [--feather TYPE] [--halve-x] [--mirror] --out DIR "
    "FILE",
    "Prints the print file FILE on a machine profile of the simulated printer under a virtual clock, and writes "
    "the picture of the sheet (DIR/sheet.png: scaled, with a millimetre scale and a legend of the planes' colours), "
    "every dot of the sheet as text (DIR/sheet-dots.txt), a short report (DIR/report.txt) and the simulated "
    "printer's scenario (DIR/scenario.cfg).",
    {
        {"profile", "NAME",
         "machine profile: S, M, L (entry roll printer, flatbed, wide industrial), each also "
         "NAME-small (default S-small)"},
        {"passes", "N",
         "passes per swath, 1 to 24 (default: the file's Y resolution over the heads' when that is a whole number, "
         "else the profile's usual count)"},
        {"direction", "D", "bi: both directions; 0 or 1: that direction only (default bi)"},
        {"feather", "TYPE",
         "the print mode's feather type, 1 to 10 (the shape of the masks that blend the passes' seams); 0: no "
         "feathering (default 0)"},
        {"halve-x", nullptr,
         "the high-resolution option: an image above 500 dpi across prints in two column phases, each line the "
         "columns of its own parity (default off)"},
        {"mirror", nullptr, "print the image turned across X (default off)"},
        {"out", "DIR", "folder of the picture, the report and the scenario (made when missing)"},
    },
};

// Fills opts from the parsed command line and returns kExitOk, toolcli::kExitUsage for a number
// out of range, or what Refuse returns. Profile and direction keep the values already in opts when
// their options are absent.
int ReadVprintOptions(const toolcli::Arguments& args, VprintOptions& opts, std::ostream& err)
{
    opts.profile = args.Get("profile", opts.profile);
    // The profile is checked here, so RunVprint dereferences FindMachineProfile's result without a
    // check of its own.
    if (!FindMachineProfile(opts.profile)) return toolcli::Refuse(kTool, err, "unknown profile " + opts.profile);
    long long passes = 0;
    // Without --passes the value stays 0, which RunVprint reads as "choose the count from the file
    // and the profile".
    if (!toolcli::NumberOption(kTool, args, "passes", 1, 24, 0, passes, err)) return toolcli::kExitUsage;
    opts.passes = int(passes);
    long long feather = 0;
    if (!toolcli::NumberOption(kTool, args, "feather", 0, 10, 0, feather, err)) return toolcli::kExitUsage;
    opts.feather = int(feather);
    opts.halveX = args.Has("halve-x");
    opts.mirror = args.Has("mirror");
    opts.direction = args.Get("direction", opts.direction);
    if (opts.direction != "bi" && opts.direction != "0" && opts.direction != "1")
        return toolcli::Refuse(kTool, err, "direction is bi, 0 or 1, not " + opts.direction);
    // An --out given with an empty value is refused just like a missing one.
    if (!args.Has("out") || args.Get("out").empty()) return toolcli::Refuse(kTool, err, "--out DIR is needed");
    opts.out = args.Get("out");
    if (args.operands.size() != 1) return toolcli::Refuse(kTool, err, "one print file is needed");
    opts.file = args.operands[0];
    return toolcli::kExitOk;
}

} // namespace

int ParseVprintArguments(int argc, char** argv, VprintOptions& opts, bool& help, std::ostream& out, std::ostream& err)
{
    // Only a command line that asks for work reaches the reading of its options; without one, 0 means the help.
    bool read = false;
    const int code = toolcli::Run(
        kTool, argc, argv,
        [&](const toolcli::Arguments& args) {
            read = true;
            return ReadVprintOptions(args, opts, err);
        },
        out, err);
    // True only when Run returned 0 without calling the lambda, as after printing the help;
    // VprintMain then returns 0 without doing any work.
    help = !read && code == toolcli::kExitOk;
    return code;
}

namespace {

// The pass count that prints a pixel as a dot: the file's Y resolution over the heads' when that is a whole
// number of passes, else the profile's usual count.
int DefaultPassCount(const MachineProfile& profile, int fileYDpi)
{
    // Worked example: a 720 dpi file on 180 dpi heads gives 4 passes, and a 700 dpi file gives the
    // profile's count because 700 % 180 is not 0. A file of 0 dpi fails the ">= 1" test, and
    // headDpi > 0 keeps the division away from zero. The cap of 24 matches the range --passes
    // allows.
    const int headDpi = int(std::lround(profile.yDpi));
    if (headDpi > 0 && fileYDpi % headDpi == 0 && fileYDpi / headDpi >= 1 && fileYDpi / headDpi <= 24)
        return fileYDpi / headDpi;
    return profile.passCount;
}

std::string EventText(const KitEvent& e)
{
    // One event as its two parameters joined by a slash, for example "3/0"; the report lists them
    // in the order the job recorded them.
    return std::to_string(e.wParam) + "/" + std::to_string(e.lParam);
}

// What the file's raster holds, read as the image data source reads it: the lines its data covers.
struct RasterSize
{
    bool opened = false;
    std::string refusal;
    int64_t lines = 0;
};

// Opens the file with the image data source, given the printer's X resolution as its encoder dpi.
// The lines are the source's data size divided by the bytes of one line across all planes, with at
// least one plane counted. For example, 100 bytes a line, 4 planes and 40,000 bytes of data give
// 100 lines. A line size of 0 gives 0 lines.
RasterSize ReadRasterSize(const std::string& home, const std::string& file, float encoderDpi)
{
    RasterSize r;
    CImgDataSrc source;
    source.Init(home.c_str());
    source.SetSystemEncDPI(encoderDpi);
    // On a refusal, opened stays false and refusal holds the source's own text for its open error.
    if (source.OpenImg(file.c_str(), kOpenFile) != 1) {
        r.refusal = ImageOpenErrorText(source.GetOpenError());
        return r;
    }
    const tag_PRT_IMAGE_INFO* info = source.GetImageInfo();
    const int64_t lineBytes = int64_t(info->nBytesPerLine) * std::max(1, info->nPlanes);
    r.opened = true;
    r.lines = lineBytes > 0 ? source.GetDataSize() / lineBytes : 0;
    source.Close();
    return r;
}

// Why a file cannot be what the image data source opens, before it is asked: the source's own reason does not
// tell a missing file from a folder or an empty one.
std::string FileProblem(const std::string& file)
{
    // The error_code form keeps a missing path from throwing: its status reads as "does not
    // exist".
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) return file + " does not exist";
    if (std::filesystem::is_directory(status)) return file + " is a folder, not a print file";
    if (!std::filesystem::is_regular_file(status)) return file + " is not a regular file";
    // A size that cannot be read sets ec, and this check then says nothing; an empty string means
    // none of the checks found a problem.
    if (std::filesystem::file_size(file, ec) == 0 && !ec) return file + " is empty (0 bytes)";
    return "";
}

} // namespace

// Maps the job start's negative return codes to reasons. Codes -15 and -20 share one text. Any
// value not listed, 0 included, gives "an unknown refusal".
std::string JobStartCodeText(int code)
{
    switch (code) {
    case -1:
        return "a job is still running";
    case -2:
        return "the start pass is not below the job's pass count";
    case -3:
        return "the heads' voltage is not ready (the machine's set-up did not finish)";
    case -6:
        return "the carriage height is not safe";
    case -9:
        return "setting the heads' gray mode failed";
    case -11:
        return "the pass processor could not open the image";
    case -12:
        return "the image has more than 32 planes";
    case -13:
        return "the heads have fewer than 10 usable nozzle rows";
    case -14:
        return "the image's X resolution is above the encoder's";
    case -15:
    case -20:
        return "the heads' data rows do not hold their nozzles";
    case -16:
        return "more than 256 channels";
    case -18:
        return "one pass would need more than 64 MiB";
    case -19:
        return "no task, or not enough memory for the pass buffers";
    case -21:
        return "the pass count is not one of the machine's (1 to 24 with a pass-table entry), or a further image "
               "differs from the first";
    case -22:
        return "the image is wider than the media";
    case -23:
        return "the image and the heads' offsets do not fit the carriage's travel";
    case -24:
        return "the carriage's home side is too short for the job's start";
    case -25:
        return "the image is longer than the table";
    case -26:
        return "the job's speed is below the machine's speed level";
    case -27:
        return "the carriage's margin is shorter than its acceleration";
    case -28:
        return "the print mask the ink-volume factor asks for could not be built";
    case -29:
        return "the printer's configuration has a zero divisor or lacks a table its heads need";
    case -30:
        return "the image's bits a pixel are not a depth the heads print (1, 2 or 4)";
    case -31:
        return "the high-resolution option needs an even pass count (each pass prints one column phase, each line "
               "the phase of its own parity)";
    }
    return "an unknown refusal";
}

// Maps a job's last error to a reason. 0 means none, an unlisted negative code is put down to the
// pass processor, and a positive one is unknown.
std::string JobErrorText(int code)
{
    switch (code) {
    case 0:
        return "none";
    case -9:
        return "the board did not take a pass's data";
    case -10:
        return "bringing the carriage home failed before the first pass";
    case -12:
        return "the print move of a pass failed";
    case -13:
        return "a pass's data was not sent";
    case -18:
        return "a cleaning during the job failed";
    }
    return code < 0 ? "the pass processor could not prepare or send a pass" : "an unknown error";
}

// Runs one job and fills report on the way. It returns kExitOk only when the job ended without an
// error and the sheet compared equal to the file, and toolcli::kExitFailed otherwise, with the
// reason in report.note.
int RunVprint(const VprintOptions& opts, VprintReport& report)
{
    const MachineProfile profile = *FindMachineProfile(opts.profile);
    report.profile = profile.name + " (" + profile.description + ")";
    report.file = opts.file;
    report.direction = opts.direction;
    report.feather = opts.feather;
    report.halveX = opts.halveX;
    report.mirror = opts.mirror;

    std::error_code ec;
    std::filesystem::create_directories(opts.out, ec);
    if (ec || !std::filesystem::is_directory(opts.out)) {
        report.note = "cannot make the folder " + opts.out;
        return toolcli::kExitFailed;
    }
    // The absolute path is the one every check, the printer and the image source below receive.
    const std::string file = std::filesystem::absolute(opts.file, ec).string();
    if (const std::string problem = FileProblem(file); !problem.empty()) {
        report.note = problem;
        return toolcli::kExitFailed;
    }

    KitFileJob job;
    // The job's direction: -1 for both ways, otherwise 1 or 0 for the one direction asked for.
    job.direction = opts.direction == "bi" ? -1 : (opts.direction == "1" ? 1 : 0);
    job.featherType = opts.feather;
    // Feathering is switched on only for a type above 0, and the type is passed along either way.
    job.feather = opts.feather > 0;
    job.halveX = opts.halveX;
    job.mirror = opts.mirror;
    CKitPrinter printer(profile);
    // The printer holds its profile's calibration, made once for this process.
    const KitBidirCalibration& calibration = CalibrateBidirectional(profile);
    report.calibration = calibration.ok
                             ? "the bidirectional pattern read " + std::to_string(calibration.reading) +
                                   " native dots; stored " + std::to_string(calibration.stored) + " encoder counts"
                             : "none: " + calibration.error;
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
    // The default count needs the file's Y resolution, so it is chosen only once the probe has
    // read the header.
    job.passes = opts.passes > 0 ? opts.passes : DefaultPassCount(profile, int(probe->ImageInfo.nYDpi));
    report.passCount = job.passes;
    // This check comes after the pass count is set, so a report about an empty image still shows
    // the count.
    if (report.width <= 0 || report.height <= 0) {
        report.note = "the image is empty (" + std::to_string(report.width) + " x " + std::to_string(report.height) +
                      " pixels): nothing to print";
        return toolcli::kExitFailed;
    }
    // A depth the heads do not fire prints nothing: the job start refuses it, and so does the virtual printer
    // before the printer comes up.
    if (!HeadsFireBitsPerPixel(report.bitsPerPixel)) {
        report.note = "the file has " + std::to_string(report.bitsPerPixel) +
                      " bits a pixel (the image source takes them from the bytes a line over the width, so a file "
                      "one pixel wide has 8 or more); the heads print 1, 2 or 4 bits a pixel: nothing of it would "
                      "print";
        return toolcli::kExitFailed;
    }
    // A raster shorter than its header says: the image data source delivers blank lines for the part of the
    // last inch that is missing and refuses any line before it.
    const RasterSize raster = ReadRasterSize(printer.Home(), file, printer.Param().fXDpi);
    if (!raster.opened) {
        report.note = "the image data source refused " + file + ": " + raster.refusal;
        return toolcli::kExitFailed;
    }
    if (raster.lines < report.height) {
        const int64_t missing = report.height - raster.lines;
        const std::string cut = "the raster is cut short: it holds " + std::to_string(raster.lines) + " of the " +
                                std::to_string(report.height) + " lines the header gives";
        // Worked example: a 300 dpi file whose header gives 1,000 lines. A raster of 800 lines
        // misses 200, which is under 300, so it only warns. A raster of 600 lines misses 400 and
        // is refused.
        if (missing >= int64_t(probe->ImageInfo.nYDpi)) {
            report.note = cut + "; lines before the file's last inch are missing, so it cannot print";
            return toolcli::kExitFailed;
        }
        report.warnings.push_back(cut + "; the missing " + std::to_string(missing) +
                                  " lines lie within the last inch and print blank");
    }
    if (report.planes > profile.colours) {
        // Worked example: 4 colours and 6 planes give "planes 4 to 5 have no heads", and 5 planes
        // give "plane 4 has no heads". It is a warning, not a refusal.
        const std::string planes = report.planes - profile.colours == 1
                                       ? "plane " + std::to_string(profile.colours) + " has no heads and is"
                                       : "planes " + std::to_string(profile.colours) + " to " +
                                             std::to_string(report.planes - 1) + " have no heads and are";
        report.warnings.push_back("the file has " + std::to_string(report.planes) + " planes, the machine prints " +
                                  std::to_string(profile.colours) + " colours: " + planes +
                                  " not printed, so the sheet cannot equal the file");
    }

    report.scenarioPath = (std::filesystem::path(opts.out) / "scenario.cfg").string();
    const std::string scenario = ProfileScenarioText(profile);
    // The scenario is written before the printer comes up, so a folder that cannot be written to
    // stops the run before any printing.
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
    // On success, started holds the job's total pass count, and on a refusal a code of 0 or below.
    // The count printed is then clamped into 0 to that total.
    if (run.job.started <= 0) {
        report.note = "the job start refused the job with " + std::to_string(run.job.started) + ": " +
                      JobStartCodeText(run.job.started);
        return toolcli::kExitFailed;
    }
    report.printed = true;
    report.totalPasses = run.job.started;
    report.xDivider = run.xDivider;
    report.passesPrinted = std::clamp(run.job.passesPrinted, 0, run.job.started);

    // A job that failed left a sheet that is not the file for a reason already known: it is not compared.
    if (run.job.lastError == 0) {
        SheetComparison comparison;
        if (!CompareWithFile(printer, file, run, comparison, error)) {
            report.note = error;
            return toolcli::kExitFailed;
        }
        report.comparison = comparison.Summary();
        report.equal = comparison.Equal();
    } else {
        // Without the comparison, the sheet is decoded here with the effective column step (step
        // times divider), so the dot list and the picture below still have dots to show.
        printer.DecodeSheet(profile.bitsPerDot, run.xStep * run.xDivider);
    }

    // Every dot as the exact record, and the picture a person reads: each written whatever became of the other.
    const std::vector<SimDot> dots = printer.Sheet().Dots();
    // Stays true only when both the dot list and the picture were written; each is attempted even
    // if the other failed.
    bool written = true;
    report.dotsPath = (std::filesystem::path(opts.out) / "sheet-dots.txt").string();
    // The file's header line names the seven columns that each dot line below gives in the same
    // order.
    std::string lines = "# x (encoder counts) y (feed units) plane value direction channel nozzle\n";
    char line[128];
    for (const SimDot& d : dots) {
        std::snprintf(line, sizeof line, "%lld %.3f %d %d %d %d %d\n", (long long)d.x, d.y, d.plane, int(d.value),
                      int(d.direction), d.channel, d.nozzle);
        lines += line;
    }
    if (!WriteFileAtomic(report.dotsPath, lines.data(), lines.size())) {
        report.note = "cannot write " + report.dotsPath;
        // A cleared path shows as empty on the report's "dots:" line.
        report.dotsPath.clear();
        written = false;
    }
    // The picture uses the comparison's column step and line pitch, so one picture cell stands for
    // one image pixel. countsPerMm is the encoder's dpi over 25.4, so 1,200 dpi gives about 47.2
    // counts a millimetre.
    const SheetCompareSettings grid =
        CompareSettingsFor(printer.Param().fXDpi, int(run.task->ImageInfo.nXDpi), int(run.task->Settings.nPassCount));
    SheetPictureSettings picture;
    picture.xStep = grid.xStep;
    picture.linePitch = grid.linePitch;
    picture.countsPerMm = double(printer.Param().fXDpi) / 25.4;
    picture.bitsPerDot = profile.bitsPerDot;
    picture.planes = profile.colours;
    picture.machine = report.profile;
    report.picturePath = (std::filesystem::path(opts.out) / "sheet.png").string();
    if (!WriteSheetPicture(report.picturePath, DrawSheetPicture(dots, picture))) {
        // Appended after "; " so that a note left by a failed dot list is kept.
        report.note += std::string(report.note.empty() ? "" : "; ") + "cannot write " + report.picturePath;
        report.picturePath.clear();
        written = false;
    }
    // A file that could not be written fails the run even when the sheet equals the file.
    if (!written) return toolcli::kExitFailed;
    // Every earlier path that sets a note returns, so this note, set only once both files are
    // written, replaces nothing.
    if (run.job.lastError != 0)
        report.note = "the job failed with " + std::to_string(run.job.lastError) + ": " +
                      JobErrorText(run.job.lastError) + "; the sheet is not compared with the file";
    return report.equal && run.job.lastError == 0 ? toolcli::kExitOk : toolcli::kExitFailed;
}

std::string VprintReportText(const VprintReport& r)
{
    // The report's lines, in the order they appear in report.txt. The passes, errors, events, file
    // paths and comparison appear only for a job the printer started.
    std::string t;
    t += "profile: " + r.profile + "\n";
    t += "file: " + r.file + "\n";
    t += "image: " + std::to_string(r.width) + " x " + std::to_string(r.height) + " pixels, " +
         std::to_string(r.planes) + " planes, " + std::to_string(r.bitsPerPixel) + " bits a pixel\n";
    t += "passes per swath: " + std::to_string(r.passCount) + ", direction: " + r.direction +
         ", feather type: " + std::to_string(r.feather) + (r.mirror ? ", mirrored" : "") + "\n";
    // With --halve-x: a divider of 2 means two column phases, a started job without it printed
    // whole columns, and a job never started shows only that the option was asked for.
    if (r.halveX)
        t += "high-resolution option: " +
             std::string(r.xDivider == 2 ? "the columns print in two phases"
                         : r.printed     ? "the columns print whole (the image is not above 500 dpi across)"
                                         : "asked for") +
             "\n";
    t += "scenario: " + r.scenarioPath + "\n";
    if (!r.calibration.empty()) t += "bidirectional calibration: " + r.calibration + "\n";
    t += "printed: " + std::string(r.printed ? "yes" : "no") + "\n";
    if (r.printed) {
        t += "passes: " + std::to_string(r.passesPrinted) + " of " + std::to_string(r.totalPasses) + "\n";
        t += "last error: " + std::to_string(r.lastError) + " (" + JobErrorText(r.lastError) + ")\n";
        t += "events:";
        for (const std::string& e : r.events)
            t += " " + e;
        t += "\nsheet: " + r.picturePath + "\n";
        t += "dots: " + r.dotsPath + "\n";
        if (!r.comparison.empty())
            t += "compared with the file: " + std::string(r.equal ? "equal" : "NOT equal") + "\n" + r.comparison + "\n";
    }
    for (const std::string& w : r.warnings)
        t += "warning: " + w + "\n";
    if (!r.note.empty()) t += "note: " + r.note + "\n";
    return t;
}

std::string VprintErrorText(const VprintReport& r, const std::string& reportPath)
{
    // The short form for standard error: each warning, the note, and for a sheet that differs from
    // the file, a pointer to the full report at reportPath.
    std::string t;
    for (const std::string& w : r.warnings)
        t += "vprint: warning: " + w + "\n";
    if (!r.note.empty()) t += "vprint: " + r.note + "\n";
    if (!r.comparison.empty() && !r.equal) t += "vprint: the sheet does not equal the file (see " + reportPath + ")\n";
    return t;
}

int VprintMain(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    VprintOptions opts;
    bool help = false;
    const int parsed = ParseVprintArguments(argc, argv, opts, help, out, err);
    // A refused command line returns its usage code. A help request returns 0. Neither does any
    // work or writes any report.
    if (parsed != 0 || help) return parsed;
    VprintReport report;
    const int code = RunVprint(opts, report);
    const std::string text = VprintReportText(report);
    // The report goes to standard output whatever RunVprint returned, so a refusal is explained
    // there as well.
    out << text;
    const std::string path = (std::filesystem::path(opts.out) / "report.txt").string();
    err << VprintErrorText(report, path);
    // report.txt is written only when the output folder exists, since RunVprint may have failed to
    // make it. A report that cannot be written turns even a successful run into a failure.
    if (std::filesystem::is_directory(opts.out) && !WriteFileAtomic(path, text.data(), text.size())) {
        err << "vprint: cannot write " << path << "\n";
        return toolcli::kExitFailed;
    }
    return code;
}
