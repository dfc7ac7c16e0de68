#include "jobdriver/testing/kit_calibration.h"

#include "jobdriver/adjust/testing/vernier_reader.h"
#include "jobdriver/testing/kit_job.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace {

// The task flag word of the main program's bidirectional print (speed level 0).
constexpr uint32_t kFlagsBidirectional = 0x00014F02;
// Pattern columns of the bidirectional pattern's image: four segments of 2,400.
constexpr int kPatternColumns = 9600;

// The mark lines of one direction: the encoder counts where that direction's dots stand alone on their line (no
// neighbour one pattern column to either side) on at least a quarter as many lines as at the most such count.
// Blocks, text and the rules are wider than a column; a mark line runs down most of the pattern, the second half's
// mark 0 down the part above its triangle.
std::set<int64_t> MarkLines(const std::vector<SimDot>& dots, int direction, int xStep)
{
    std::set<std::tuple<int64_t, int64_t>> places;
    for (const SimDot& d : dots)
        if (int(d.direction) == direction) places.insert({std::llround(d.y), d.x});
    std::map<int64_t, int> alone;
    for (const auto& [y, x] : places)
        if (!places.count({y, x - xStep}) && !places.count({y, x + xStep})) ++alone[x];
    int most = 0;
    for (const auto& [x, n] : alone)
        most = std::max(most, n);
    std::set<int64_t> lines;
    for (const auto& [x, n] : alone)
        if (4 * n >= most) lines.insert(x);
    return lines;
}

// The dots a filter takes within a quarter period of a mark: the mark lines, not what lies between them.
SimDotFilter OnMarks(SimDotFilter take, double origin, double period)
{
    return [take = std::move(take), origin, period](const SimDot& d) {
        if (!take(d)) return false;
        const double at = (double(d.x) - origin) / period;
        return std::fabs(at - std::round(at)) <= 0.25;
    };
}

std::string ProfileKey(const MachineProfile& p)
{
    char key[256];
    std::snprintf(key, sizeof key, "%s/%d/%d/%d/%d/%d/%d/%d/%g/%g/%g/%lld/%lld", p.name.c_str(), p.colours, p.groups,
                  p.jets, p.split, p.dataLines, p.headGroups, p.channels, double(p.xDpi), double(p.nativeXDpi),
                  double(p.yDpi), (long long)p.colourPitch, (long long)p.linePitch);
    return key;
}

KitBidirCalibration Calibrate(const MachineProfile& profile)
{
    KitBidirCalibration result;
    MachineProfile table = profile;
    const double patternMm = kPatternColumns * 25.4 / double(profile.nativeXDpi);
    table.widthMm = std::max(table.widthMm, std::ceil(patternMm) + 10);
    CKitPrinter printer(table, false, false);
    KitFileJob job;
    job.passes = 1;
    job.taskFlags = kFlagsBidirectional;
    ApplyJobToParam(job, printer.Param());
    if (!printer.BringUp(result.error)) return result;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(printer.Home()) / "TstFile", ec);
    std::string file;
    if (!printer.Driver().GenerateAdjFile(file, 4, 0, 1, 0)) {
        result.error = "the driver wrote no bidirectional pattern";
        return result;
    }
    KitPrintRun run;
    if (!StartFileJob(printer, file, job, run, result.error)) return result;
    if (run.job.started <= 0 || !run.job.ended || run.job.lastError != 0) {
        result.error = "the bidirectional pattern did not print (job start " + std::to_string(run.job.started) +
                       ", last error " + std::to_string(run.job.lastError) + ")";
        return result;
    }
    printer.DecodeSheet(printer.Profile().bitsPerDot, run.xStep * run.xDivider);
    const std::vector<SimDot> plane = printer.Sheet().Plane(0);
    const std::optional<int> reading = ReadBidirectionalPattern(plane, run.xStep);
    if (!reading) {
        result.error = "no mark of the bidirectional pattern lines up";
        return result;
    }
    // The calibration page's resolution multiple: the print X resolution over the heads' native one.
    const int multiple = std::max(1, int(double(profile.xDpi) / double(profile.nativeXDpi) + 0.1));
    result.ok = true;
    result.reading = *reading;
    result.stored = multiple * *reading;
    return result;
}

} // namespace

std::optional<int> ReadBidirectionalPattern(const std::vector<SimDot>& dots, int xStep)
{
    const std::set<int64_t> reference = MarkLines(dots, 0, xStep);
    const std::set<int64_t> test = MarkLines(dots, 1, xStep);
    if (reference.empty() || test.empty()) return std::nullopt;
    VernierScale scale;
    // The outline's left side is mark -5 of the first half's scale.
    scale.origin = double(*reference.begin() + 1000 * int64_t(xStep));
    scale.referencePeriod = 200.0 * xStep;
    scale.testPeriod = 199.0 * xStep;
    scale.marks = 5;
    auto on = [](const std::set<int64_t>& lines, int direction, double origin, double period) {
        return OnMarks(
            [&lines, direction](const SimDot& d) { return int(d.direction) == direction && lines.count(d.x); }, origin,
            period);
    };
    return ReadVernier(dots, scale, on(reference, 0, scale.origin, scale.referencePeriod),
                       on(test, 1, scale.origin, scale.testPeriod));
}

const KitBidirCalibration& CalibrateBidirectional(const MachineProfile& profile)
{
    static std::mutex lock;
    static std::map<std::string, KitBidirCalibration> made;
    std::lock_guard guard(lock);
    const std::string key = ProfileKey(profile);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, Calibrate(profile)).first;
    return it->second;
}

void StoreBidirectionalOffset(tag_PRINT_PARAM& param, int counts)
{
    for (int i = 0; i < 5; ++i) {
        param.nBidirOffset0[i] = counts;
        param.nBidirOffset1[i] = counts;
    }
}
