// The weave of a job over every height, pass count a job may have, head length and feather setting, with and
// without the extra nozzle row: every image line printed by the passes of one chain (one pass, or the two sides of
// a feather seam), and no line left to no pass at the image's end. The weave is worked out from the pass lines
// arithmetically: a pass of pass count pc prints the lines line + pc × row for the rows of its band, so the lines a job
// prints follow from the first and last pass of each residue class and from how far apart the passes of a class lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "passproc/internal/geometry.h"
#include "passproc/internal/job_settings.h"
#include "passproc/testing/param_block.h"
#include "platform/kernel/log.h"

namespace {

struct FeatherSetting
{
    const char* name;
    bool on;
    int type;
    int nozzles; // feather rows asked for (the types from 7 on take them when set)
};

const FeatherSetting kFeathers[] = {
    {"no feather", false, 3, 0}, {"type 0", true, 0, 0},         {"type 1", true, 1, 0}, {"type 2", true, 2, 0},
    {"type 3", true, 3, 0},      {"type 4", true, 4, 0},         {"type 5", true, 5, 0}, {"type 6", true, 6, 0},
    {"type 7", true, 7, 0},      {"type 7, 6 rows", true, 7, 6},
};

// Every pass count a job may have.
constexpr int kMaxPassCount = 24;
constexpr int kMaxHeight = 3000;
// 59 is prime and above every pass count: the 51 heights reach every residue of every pass count, so that the
// image's last line falls in every residue class of lines, at many places within a band.
constexpr int kHeightStep = 59;
constexpr int kHeights = (kMaxHeight - 1) / kHeightStep + 1;

int Mod(int a, int m)
{
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// The passes of a job as the geometry places them.
struct Weave
{
    int passCount = 1;
    int feedRows = 0;       // rows a pass moves on from the previous pass of its class
    int bandRows = 0;       // rows a pass prints
    int seamRows = 0;       // rows it shares with the next pass of its class (the feather seam)
    std::vector<int> lines; // image line under the first row, per pass
};

// Text of a fault, its parts run together.
template <typename... Parts> std::string Fault(const Parts&... parts)
{
    std::ostringstream why;
    (why << ... << parts);
    return why.str();
}

// Faults of the weave that do not depend on the height: the passes of a class a whole feed apart, the classes on
// distinct residues, a pass sharing only its seam with the next pass of its class.
std::string GeometryFault(const Weave& w)
{
    const int pc = w.passCount;
    if (w.bandRows - w.feedRows != w.seamRows)
        return Fault(w.bandRows, " rows a pass for a feed of ", w.feedRows, " and a seam of ", w.seamRows,
                     ": lines between seams print twice or not at all");
    for (size_t p = 1; p < w.lines.size(); ++p)
        if (w.lines[p] <= w.lines[p - 1]) return Fault("pass ", p, " does not lie below pass ", p - 1);
    for (size_t p = size_t(pc); p < w.lines.size(); ++p)
        if (w.lines[p] - w.lines[p - size_t(pc)] != w.feedRows * pc)
            return Fault("passes ", p - size_t(pc), " and ", p, " of one class lie ",
                         w.lines[p] - w.lines[p - size_t(pc)], " lines apart, not ", w.feedRows * pc);
    std::vector<int> classOf(size_t(pc), -1);
    for (int k = 0; k < pc && k < int(w.lines.size()); ++k) {
        int& other = classOf[size_t(Mod(w.lines[size_t(k)], pc))];
        if (other >= 0) return Fault("passes ", other, " and ", k, " print the same lines");
        other = k;
    }
    return {};
}

// Faults of a job of height h and the given pass count: a residue class of lines no pass prints, a class whose
// first lines lie above its first pass, or whose last lines lie below the last pass of its class.
std::string HeightFault(const Weave& w, int h, int total)
{
    const int pc = w.passCount;
    // The first pass at or beyond the image end ends the job (the pass lines rise, as GeometryFault holds).
    const int passes = std::min(total, int(w.lines.size()));
    // Raw pointers: the test is built unoptimised, where every container access is a call, and this runs for
    // every job of the sweep.
    const int* const lines = w.lines.data();
    const int printed = int(std::lower_bound(lines, lines + passes, h) - lines);
    int reached = 0;
    for (int k = 0; k < pc && k < printed; ++k) {
        const int line = lines[k];
        const int residue = Mod(line, pc);
        if (residue >= h) continue;
        ++reached;
        if (line > residue) return Fault("line ", residue, " lies above pass ", k, " (line ", line, ")");
        const int last = k + (printed - 1 - k) / pc * pc;
        const int lastLine = h - 1 - Mod(h - 1 - residue, pc);
        // The rows of a feather seam print a line in part, the rest left to the next pass of the class: the last
        // pass prints a line whole only in the rows before its feed.
        const int reach = lines[last] + pc * (w.bandRows - w.seamRows - 1);
        if (reach < lastLine)
            return Fault("line ", lastLine, " lies below pass ", last, " (the last of ", printed,
                         " passes, printing to line ", reach, ")");
    }
    // The classes lie on distinct residues (GeometryFault): as many classes printing as residues the image has.
    if (reached < std::min(pc, h))
        return Fault(std::min(pc, h) - reached, " residue classes of lines printed by no pass");
    return {};
}

// The machine of the sweep: one colour row of one head of the given nozzle count.
std::unique_ptr<tag_PRINT_PARAM> SweepMachine(int nozzles)
{
    auto p = MakePassParam(1, 0, uint32_t(nozzles), uint32_t(nozzles));
    p->fYDpi = 360.0f;
    p->nColours = 1;
    p->nGroups = 1;
    p->nSplitCount = 1;
    p->nHeadGroups = 1;
    p->nJetRate = 1;
    p->ColourKind[0] = 1;
    p->dwChannelMap[0][0][0] = 0;
    return p;
}

struct SweepCase
{
    int passCount;
    int nozzles;
    const FeatherSetting* feather;
    bool extraNozzle;
};

std::string Describe(const SweepCase& c, int h)
{
    std::ostringstream s;
    s << "height " << h << ", " << c.passCount << " passes, " << c.nozzles << " rows, " << c.feather->name
      << (c.extraNozzle ? ", extra nozzle" : "");
    return s.str();
}

// The geometry of each sweep case in turn. Only the geometry is wanted, for some thirty thousand jobs: the job is
// left no memory, so that the geometry is worked out whole and then refused at its memory check.
class SweepJob
{
  public:
    SweepJob()
    {
        image.nXDpi = 720;
        image.nYDpi = 720;
        image.nHeight = kMaxHeight;
        image.nWidth = 16;
        image.nBytesPerLine = 4;
        image.nPlanes = 1;
        image.nBitsPerPixel = 2;
        in.freeBytes = 0;
        in.colour = 1;
        in.bitsPerPixel = 2;
        in.passLineWidth = 16;
    }

    // False when the job is refused for too few rows (at this pass count and feather split): it prints nothing.
    bool Start(const SweepCase& c)
    {
        param->nJetsPerGroup = uint32_t(c.nozzles);
        param->nDataLines = uint32_t(c.nozzles);
        in.passCount = c.passCount;
        in.featherOn = c.feather->on;
        in.featherType = c.feather->type;
        in.featherNozzles = c.feather->nozzles;
        in.extraNozzle = c.extraNozzle;
        // The line offsets of a band as the job start settles them for the job (the tables up to 16 passes, the
        // pass index above), before the geometry counts the passes by them.
        mode->Settings.nPassCount = uint32_t(c.passCount);
        in.simpleVOffset = SettleImageSettings(JobSettings{}, *param, *mode, image, 1.0f).simpleVOffset != 0;
        g = ComputeJobGeometry(*param, image, TakeChannelCensus(*param), in);
        lineInput = PassLineInputOf(g, in, 1);
        return g.code == -8;
    }

    int PassesFor(int h) const { return PassesForHeight(g, in, 1, h); }

    Weave Passes(int count) const
    {
        Weave w;
        const PassLineInput& pl = lineInput;
        w.passCount = pl.passCount;
        w.feedRows = pl.usable;
        w.bandRows = g.layerRows;
        w.seamRows = g.featherJets;
        w.lines.reserve(size_t(count));
        for (int p = 0; p < count; ++p)
            w.lines.push_back(ComputePassLine(pl, p, PassVerticalOffsetOf(in, p)).line);
        return w;
    }

    // The weave before the extra nozzle row kept the vertical pass offsets: with the row, the passes of a band
    // lay on one residue class, and a pass printed the row after its band.
    Weave FormerPasses(const Weave& now, bool extraNozzle) const
    {
        Weave w = now;
        if (!extraNozzle) return w;
        ++w.bandRows;
        for (size_t p = 0; p < w.lines.size(); ++p)
            w.lines[p] -= PassVerticalOffsetOf(in, int(p));
        return w;
    }

    // The pass count the feed alone gives a job of height h: the lines from the first pass to the image end,
    // over the feed per pass, less one when the last of them would start below the image, and at least one band.
    int FormerPassesFor(int h) const
    {
        const PassLineInput& pl = lineInput;
        const int pc = pl.passCount, u = pl.usable, zero = pl.zeroLines;
        const int lines = h - pc + 1 + zero;
        int total = lines <= 0 ? 0 : (lines + u - 1) / u;
        if (total > 0 && h < (total - 1) * u + (total - 1) % pc - zero) --total;
        return std::max(total, pc);
    }

  private:
    std::unique_ptr<tag_PRINT_PARAM> param = SweepMachine(32);
    std::unique_ptr<tag_IMGPROCMODE> mode = std::make_unique<tag_IMGPROCMODE>();
    tag_PRT_IMAGE_INFO image{};
    GeometryInput in;
    JobGeometry g;
    // The pass-line input of the job started, the same for every height.
    PassLineInput lineInput;
};

// Every case whose job is not refused, on one processor.
template <typename Visit> void ForEachSweepCase(Visit visit)
{
    CLogCapture quiet; // the refused job starts
    SweepJob job;
    for (int pc = 1; pc <= kMaxPassCount; ++pc)
        for (int nozzles = 32; nozzles <= 128; ++nozzles)
            for (const FeatherSetting& f : kFeathers)
                for (bool extra : {false, true}) {
                    const SweepCase c{pc, nozzles, &f, extra};
                    if (job.Start(c)) visit(c, job);
                }
}

// What the sweep found: the jobs whose lines print wrongly, and the jobs that printed every line by the count the
// feed alone gives but print differently now. The sweep runs once for both tests.
struct SweepFindings
{
    int jobs = 0, wrong = 0;
    int kept = 0, changed = 0;
    std::vector<std::string> firstWrong, firstChanged;
};

void Note(std::vector<std::string>& list, const SweepCase& c, int h, const std::string& why)
{
    if (list.size() < 10) list.push_back(Describe(c, h) + ": " + why);
}

const SweepFindings& Sweep()
{
    static const SweepFindings findings = [] {
        SweepFindings f;
        ForEachSweepCase([&](const SweepCase& c, SweepJob& job) {
            std::vector<int> former, now;
            former.reserve(kHeights);
            now.reserve(kHeights);
            int most = 0;
            for (int h = 1; h <= kMaxHeight; h += kHeightStep) {
                former.push_back(job.FormerPassesFor(h));
                now.push_back(job.PassesFor(h));
                most = std::max({most, former.back(), now.back()});
            }
            const Weave after = job.Passes(most);
            const Weave before = job.FormerPasses(after, c.extraNozzle);
            const std::string geometry = GeometryFault(after);
            const bool beforeSound = GeometryFault(before).empty();
            size_t i = 0;
            for (int h = 1; h <= kMaxHeight; h += kHeightStep, ++i) {
                ++f.jobs;
                const std::string why = geometry.empty() ? HeightFault(after, h, now[i]) : geometry;
                if (!why.empty()) {
                    ++f.wrong;
                    Note(f.firstWrong, c, h, why);
                }
                if (!beforeSound || !HeightFault(before, h, former[i]).empty()) continue;
                ++f.kept;
                const int n = former[i];
                std::string change;
                if (now[i] != n)
                    change = std::to_string(now[i]) + " passes for " + std::to_string(n);
                else if (after.bandRows != before.bandRows)
                    change = "rows a pass changed";
                for (int p = 0; p < n && change.empty(); ++p)
                    if (after.lines[size_t(p)] != before.lines[size_t(p)])
                        change = "pass " + std::to_string(p) + " moved";
                if (change.empty()) continue;
                ++f.changed;
                Note(f.firstChanged, c, h, change);
            }
        });
        return f;
    }();
    return findings;
}

std::string Listed(const std::vector<std::string>& list)
{
    std::string text;
    for (const auto& s : list)
        text += "\n  " + s;
    return text;
}

TEST(WeaveSweep, EveryLineOfEveryJobPrintedByItsChainOfPasses)
{
    const SweepFindings& f = Sweep();
    EXPECT_EQ(f.wrong, 0) << f.wrong << " of " << f.jobs
                          << " jobs print their lines wrongly, among them:" << Listed(f.firstWrong);
}

// Wherever the count the feed alone gives already printed every line, a job is as it was: the same passes at the
// same lines.
TEST(WeaveSweep, JobsThatPrintedEveryLineKeepTheirPasses)
{
    const SweepFindings& f = Sweep();
    EXPECT_GT(f.kept, 0);
    EXPECT_EQ(f.changed, 0) << f.changed << " of " << f.kept
                            << " jobs that printed every line changed:" << Listed(f.firstChanged);
}

} // namespace
