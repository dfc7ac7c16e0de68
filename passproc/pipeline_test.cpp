// Whole jobs through the job start and the pass pipeline, with images held in memory and a write callback that
// keeps a copy of every pass: the passes decoded back through the channel map and the nozzle geometry must give
// the image again, dot for dot.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "passproc/convert/channel_convert.h"
#include "passproc/internal/print_data_core.h"
#include "passproc/testing/pipeline_fixture.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/library.h"
#include "platform/kernel/log.h"

namespace {

constexpr int kWidth = 64; // pixels of a test image line
constexpr int kBits = 2;   // bits per pixel
constexpr int kBytesPerLine = kWidth * kBits / 8;

// One machine, one processor and the images behind its readers.
class PipelineJob
{
  public:
    explicit PipelineJob(const MachineLayout& layout, int height = 300, int planes = 0, bool installTemplates = true,
                         const char* maskExtension = nullptr)
        : m_layout(layout), m_param(MakeLayoutParam(layout))
    {
        if (installTemplates) m_folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
        if (maskExtension) m_folder.Install(maskExtension, "libPashet.so");
        m_proc = std::make_unique<CPrintDataCore>();
        m_proc->Random().Seed(11);
        m_proc->SetFreeMemoryOverride(uint64_t(1) << 36);
        m_proc->SetConverterCountOverride(2);
        EXPECT_EQ(m_proc->SetPrintParam(m_param.get()), 1);
        m_proc->InitModule(const_cast<char*>(m_folder.Path().c_str()), 0);
        m_proc->EnableColor(0, 1, 0);
        m_proc->SetWriteDataCallBack(&RecordingWrite, &m_recorder);
        for (int i = 0; i < CPrintDataCore::kReaders; ++i)
            SetImage(i, height, planes > 0 ? planes : layout.colours);
    }
    ~PipelineJob() { m_proc.reset(); }

    CMemoryImage& SetImage(int reader, int height, int planes, int dpi = 720, int bytesPerLine = kBytesPerLine)
    {
        auto image = std::make_unique<CMemoryImage>(height, planes, bytesPerLine, dpi);
        image->Edit().nBitsPerPixel = kBits;
        image->Edit().nWidth = bytesPerLine * 8 / kBits;
        image->fill = FillImage;
        m_images[size_t(reader)] = image.get();
        m_proc->SetImageSource(reader, std::move(image));
        return *m_images[size_t(reader)];
    }

    // The job start, the priming call and one call per pass; the passes as they were handed out and sent.
    std::vector<PrintedPass> Run(tag_IMGPROCMODE& mode, int* total = nullptr)
    {
        std::vector<PrintedPass> passes;
        const int n = m_proc->StartPrintProc(0, &mode);
        if (total) *total = n;
        EXPECT_GT(n, 0) << "job start";
        if (n <= 0) return passes;
        tag_PASSIMG_DES* out = nullptr;
        const size_t before = m_recorder.sent.size();
        m_proc->ProcessPass(0, &out);
        EXPECT_EQ(m_recorder.sent.size(), before) << "the priming call sends nothing";
        for (int i = 0; i < n; ++i) {
            const size_t sent = m_recorder.sent.size();
            const int r = m_proc->ProcessPass(unsigned(i + 1), &out);
            if (r == 0) break;
            EXPECT_GT(r, 0) << "pass " << i;
            if (r < 0) break;
            PrintedPass p;
            std::memcpy(&p.des, out, sizeof p.des);
            EXPECT_EQ(int(p.des.nPassIndex), i);
            if (m_recorder.sent.size() > sent) {
                p.bytes = std::move(m_recorder.sent.back().bytes);
                p.sent = true;
            }
            passes.push_back(std::move(p));
        }
        EXPECT_EQ(m_proc->StopPrintProc(), 0);
        return passes;
    }

    CPrintDataCore& Proc() { return *m_proc; }
    tag_PRINT_PARAM& Param() { return *m_param; }
    CMemoryImage& Image(int i) { return *m_images[size_t(i)]; }
    PassRecorder& Recorder() { return m_recorder; }
    const MachineLayout& Layout() const { return m_layout; }
    const std::string& Folder() const { return m_folder.Path(); }

  private:
    CScratchFolder m_folder;
    MachineLayout m_layout;
    std::unique_ptr<tag_PRINT_PARAM> m_param;
    std::unique_ptr<CPrintDataCore> m_proc;
    CMemoryImage* m_images[CPrintDataCore::kReaders] = {};
    PassRecorder m_recorder;
};

bool ImageBit(int plane, int line, int bit)
{
    return (ImageByte(line, plane, bit / 8) >> (7 - bit % 8)) & 1;
}

// Every dot the passes print, counted at its place in the image: hits[plane][line][bit], and dots that land
// outside the image or come from rows that print nothing.
struct Reassembly
{
    std::vector<std::vector<std::vector<uint8_t>>> hits;
    long stray = 0;
    long printed = 0;
};

// Decodes every nozzle row of a sent pass: fn(head row, image line, row bits in image order) for each nozzle of
// every channel, the line taken from nozzle 0's line `line0` and the nozzle's place on the head. With the X
// resolution halved a pass prints every second image column from its column phase (its X offset, one encoder dot
// a column here).
template <typename Fn>
void ForEachNozzleRow(const MachineLayout& m, const PrintedPass& p, int passCount, int line0, Fn fn, int xDivider = 1)
{
    if (!p.sent) return;
    const int channels = m.colours * m.stacked * m.lines;
    const int perGroup = channels / m.headGroups;
    const int perLine = m.nozzles / m.lines;
    const int rows = perLine + m.leadingRows;
    const int columnBytes = kBits * rows / 8;
    const int pitch = m.stackedPitchRows > 0 ? m.stackedPitchRows : m.nozzles;
    const size_t start = m.headGroups < 2 ? p.des.nStartOffset : 0;
    // Columns are sent in firing order: left to right in direction 1, right to left in direction 0.
    const bool forward = p.des.nDirection == 1;
    std::vector<uint8_t> bits(size_t(kWidth * kBits));
    // Raw pointers in the loops below: the test is built unoptimised, where every container access is a call.
    uint8_t* const rowBits = bits.data();
    const uint8_t* const sent = p.bytes.data();
    const size_t sentSize = p.bytes.size();
    for (int r = 0; r < m.colours; ++r) {
        for (int c = 0; c < m.stacked; ++c) {
            const int xOffset = c > 0 ? m.xOffsetDots : 0;
            for (int l = 0; l < m.lines; ++l) {
                const int ch = LayoutChannel(m, r, c, l);
                const int group = ch / perGroup;
                const size_t base = p.des.nGroupArea[group] + size_t(ch - group * perGroup) * columnBytes;
                const size_t stride = size_t(perGroup) * columnBytes;
                for (int k = 0; k < perLine; ++k) {
                    const int nozzle = l + k * m.lines;
                    const int line = line0 + passCount * (nozzle + c * pitch);
                    // The heads are mounted unflipped: a head column holds its rows from the last one.
                    const int q = rows - 1 - (m.leadingRows + k);
                    std::memset(rowBits, 0, bits.size());
                    const int phase = int(p.des.nXPhaseOffset);
                    const int last = phase > 0 ? kWidth - phase : kWidth - xDivider;
                    for (int i = 0; i < (kWidth - phase + xDivider - 1) / xDivider; ++i) {
                        const int x = forward ? phase + i * xDivider : last - i * xDivider;
                        if (x < 0) continue;
                        for (int j = 0; j < kBits; ++j) {
                            const int bit = q * kBits + j;
                            const size_t at = base + size_t(i + xOffset) * stride + size_t(bit / 8);
                            const bool set =
                                at >= start && at - start < sentSize && ((sent[at - start] >> (bit % 8)) & 1);
                            rowBits[x * kBits + j] = set ? 1 : 0;
                        }
                    }
                    fn(r, line, bits);
                }
            }
        }
    }
}

Reassembly Reassemble(const MachineLayout& m, const std::vector<PrintedPass>& passes, int passCount, int height,
                      int xDivider = 1)
{
    Reassembly out;
    out.hits.assign(size_t(m.colours),
                    std::vector<std::vector<uint8_t>>(size_t(height), std::vector<uint8_t>(kWidth * kBits, 0)));
    for (const PrintedPass& p : passes) {
        ForEachNozzleRow(
            m, p, passCount, p.des.nImageLine,
            [&](int r, int line, const std::vector<uint8_t>& bits) {
                const uint8_t* set = bits.data();
                const size_t count = bits.size();
                const bool placed = line >= 0 && line < height && (m.kinds[r] & 1);
                uint8_t* hits = placed ? out.hits[size_t(r)][size_t(line)].data() : nullptr;
                for (size_t b = 0; b < count; ++b) {
                    if (!set[b]) continue;
                    ++out.printed;
                    if (!hits)
                        ++out.stray;
                    else
                        ++hits[b];
                }
            },
            xDivider);
    }
    return out;
}

// Dots of the image that were printed other than once (lost or doubled).
struct DotErrors
{
    long lost = 0, doubled = 0;
    std::string first;
};

// With the X resolution halved (xDivider 2) a line prints the columns of its own parity only: a checkerboard at
// half the resolution across.
DotErrors CompareWithImage(const MachineLayout& m, const Reassembly& a, int height, int xDivider = 1)
{
    DotErrors e;
    for (int r = 0; r < m.colours; ++r) {
        if (!(m.kinds[r] & 1)) continue;
        for (int line = 0; line < height; ++line) {
            for (int bit = 0; bit < kWidth * kBits; ++bit) {
                const bool printedColumn = xDivider == 1 || (bit / kBits) % 2 == line % 2;
                const int want = printedColumn && ImageBit(r, line, bit) ? 1 : 0;
                const int got = a.hits[size_t(r)][size_t(line)][size_t(bit)];
                if (got == want) continue;
                if (got < want)
                    ++e.lost;
                else
                    ++e.doubled;
                if (e.first.empty())
                    e.first = "plane " + std::to_string(r) + " line " + std::to_string(line) + " bit " +
                              std::to_string(bit) + ": printed " + std::to_string(got) + " times";
            }
        }
    }
    return e;
}

MachineLayout SmallRoll()
{
    MachineLayout m;
    m.name = "entry roll: 4 colours, one head each in 2 lines, trimmed";
    m.colours = 4;
    m.lines = 2;
    m.trim = true;
    return m;
}

MachineLayout Flatbed()
{
    MachineLayout m;
    m.name = "flatbed: 6 colours, white and varnish, one head each in 4 lines";
    m.colours = 8;
    m.lines = 4;
    m.leadingRows = 8;
    const uint8_t kinds[8] = {1, 1, 1, 1, 1, 1, 2, 4};
    std::memcpy(m.kinds, kinds, sizeof kinds);
    return m;
}

MachineLayout WideIndustrial()
{
    MachineLayout m;
    m.name = "wide industrial: 8 colours, two stacked heads sharing 8 rows, 2 head groups";
    m.colours = 8;
    m.stacked = 2;
    m.lines = 4;
    m.headGroups = 2;
    m.stackedPitchRows = 56;
    m.xOffsetDots = 3;
    return m;
}

struct FeatherCase
{
    int type;
    int nozzles;
    bool reverse = false;  // the passes in reverse order (a machine type that prints them so)
    bool headArea = false; // head-area control, without a side file
};

// One whole job a case (a layout and a feather setting), each in a process of its own: the jobs are the largest of
// the suite.
class PassPipelineReassembly : public ::testing::TestWithParam<std::tuple<int, FeatherCase>>
{
};

TEST_P(PassPipelineReassembly, EveryDotOfEveryPlaneLandsOnceAtItsPlace)
{
    const MachineLayout layouts[] = {SmallRoll(), Flatbed(), WideIndustrial()};
    const MachineLayout& m = layouts[std::get<0>(GetParam())];
    const FeatherCase f = std::get<1>(GetParam());
    const int height = 300;
    const int passCount = 4;
    SCOPED_TRACE(std::string(m.name) + ", feather type " + std::to_string(f.type) +
                 (f.reverse ? ", reverse order" : "") + (f.headArea ? ", head-area control" : ""));
    CLogCapture quiet;
    PipelineJob job(m, height);
    auto mode = MakeJobMode(passCount, f.type, f.nozzles);
    if (f.reverse) {
        job.Param().nMachineType = 1;
        mode->nSideWord = 1;
    }
    if (f.headArea) mode->dwModeFlags |= 1u;
    int total = 0;
    const auto passes = job.Run(*mode, &total);
    ASSERT_FALSE(passes.empty());
    // Under head-area control every head row prints its plane as colour: the side file, not the row kinds,
    // decides what prints.
    MachineLayout printing = m;
    if (f.headArea) std::fill(std::begin(printing.kinds), std::end(printing.kinds), uint8_t(1));
    if (f.reverse) {
        EXPECT_GT(passes.front().des.nImageLine, passes.back().des.nImageLine) << "the last band first";
        EXPECT_NE(mode->Images[0].nMode & 4u, 0u) << "read from the image's end";
    }
    if (f.headArea) {
        for (const PrintedPass& p : passes)
            EXPECT_EQ(p.des.bTrimmed, 0u) << "head-area control never trims";
    }
    const Reassembly a = Reassemble(printing, passes, passCount, height);
    EXPECT_EQ(a.stray, 0) << "dots outside the image or from rows that print nothing";
    const DotErrors e = CompareWithImage(printing, a, height);
    EXPECT_EQ(e.lost, 0) << e.first;
    EXPECT_EQ(e.doubled, 0) << e.first;
    EXPECT_GT(a.printed, 0);
    // The board takes image writes in whole units and leaves out the rest of a longer one: that tail of every
    // write holds no data (the pass buffer's spare room past the last head group's last columns).
    for (const SentPass& s : job.Recorder().sent)
        EXPECT_EQ(s.tailData, 0u) << "a write of " << s.length << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndFeathers, PassPipelineReassembly,
    ::testing::Combine(::testing::Values(0, 1, 2),
                       ::testing::Values(FeatherCase{0, 0}, FeatherCase{1, 0}, FeatherCase{2, 0}, FeatherCase{3, 0},
                                         FeatherCase{4, 0}, FeatherCase{5, 0}, FeatherCase{6, 0}, FeatherCase{7, 8},
                                         FeatherCase{8, 8}, FeatherCase{9, 8}, FeatherCase{10, 8},
                                         FeatherCase{0, 0, true}, FeatherCase{3, 0, true}, FeatherCase{8, 8, true},
                                         FeatherCase{0, 0, false, true})));

// The driver's side of the pipeline by hand: the priming call, refusals repeated, kept passes replayed.
class PipelineCalls
{
  public:
    PipelineCalls(PipelineJob& job) : m_job(job) {}
    // One call; the bytes it sent (empty when it sent nothing).
    int Call(unsigned pass, std::vector<uint8_t>* sent = nullptr, tag_PASSIMG_DES* des = nullptr)
    {
        PassRecorder& rec = m_job.Recorder();
        const size_t before = rec.sent.size();
        tag_PASSIMG_DES* out = nullptr;
        const int r = m_job.Proc().ProcessPass(pass, &out);
        if (sent) {
            sent->clear();
            if (rec.sent.size() > before) *sent = rec.sent.back().bytes;
        }
        if (des && out) std::memcpy(des, out, sizeof *des);
        m_sentCount = rec.sent.size() - before;
        return r;
    }
    size_t SentCount() const { return m_sentCount; }

  private:
    PipelineJob& m_job;
    size_t m_sentCount = 0;
};

TEST(PassPipeline, PrimingSendsNothingARefusedPassIsSentAgainAndAShortJobReplays)
{
    CLogCapture quiet;
    const int height = 300;
    // The reference: the same job with every write taken.
    std::vector<PrintedPass> reference;
    {
        PipelineJob job(SmallRoll(), height);
        auto mode = MakeJobMode(4, 0);
        reference = job.Run(*mode);
    }
    ASSERT_EQ(reference.size(), 8u) << "a job short enough to be kept";

    PipelineJob job(SmallRoll(), height);
    auto mode = MakeJobMode(4, 0);
    ASSERT_EQ(job.Proc().StartPrintProc(0, mode.get()), 8);
    ASSERT_TRUE(job.Proc().Geometry().passCache);
    PipelineCalls calls(job);
    std::vector<uint8_t> sent;
    tag_PASSIMG_DES des{};
    calls.Call(0, &sent);
    EXPECT_EQ(calls.SentCount(), 0u) << "the priming call sends nothing";
    job.Recorder().refuseAt = 2; // the third write is refused once
    for (int i = 0; i < 8; ++i) {
        int r = calls.Call(unsigned(i + 1), &sent, &des);
        if (i == 2) {
            EXPECT_EQ(r, CPrintDataCore::kPassRefused);
            EXPECT_EQ(job.Proc().KeptPasses().Size(), 2u) << "a refused pass is not kept";
            r = calls.Call(unsigned(i + 1), &sent, &des);
        }
        ASSERT_GT(r, 0) << "pass " << i;
        EXPECT_EQ(int(des.nPassIndex), i);
        EXPECT_EQ(calls.SentCount(), 1u) << "pass " << i;
        EXPECT_EQ(sent, reference[size_t(i)].bytes) << "pass " << i;
    }
    EXPECT_EQ(job.Proc().KeptPasses().Size(), 8u) << "every sent pass kept, the priming descriptor not";
    EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    tag_IMGPROCMODE first;
    std::memcpy(&first, mode.get(), sizeof first);

    // The same job again: the kept passes, the saved mode over the new one, no image opened.
    for (int i = 0; i < CPrintDataCore::kReaders; ++i)
        job.SetImage(i, height, 4);
    auto again = MakeJobMode(2, 3);
    again->bReplay = 1;
    ASSERT_EQ(job.Proc().StartPrintProc(0, again.get()), 8);
    EXPECT_EQ(std::memcmp(again.get(), &first, sizeof first), 0) << "the saved mode copied over";
    for (int i = 0; i < CPrintDataCore::kReaders; ++i) {
        EXPECT_EQ(job.Image(i).reads.load(), 0) << "image " << i << " read";
        EXPECT_FALSE(job.Image(i).open) << "image " << i << " opened";
    }
    job.Recorder().calls = 0;
    job.Recorder().refuseAt = 4;
    calls.Call(0, &sent);
    EXPECT_EQ(calls.SentCount(), 0u) << "the priming call of a replay sends nothing";
    for (int i = 0; i < 8; ++i) {
        int r = calls.Call(unsigned(i + 1), &sent, &des);
        if (i == 4) {
            EXPECT_EQ(r, CPrintDataCore::kPassRefused);
            r = calls.Call(unsigned(i + 1), &sent, &des);
        }
        ASSERT_EQ(r, 1) << "replayed pass " << i;
        EXPECT_EQ(int(des.nPassIndex), i);
        EXPECT_EQ(sent, reference[size_t(i)].bytes) << "replayed pass " << i;
    }
    EXPECT_EQ(calls.Call(9, &sent), 0) << "the kept passes are used up";
    EXPECT_EQ(calls.SentCount(), 0u);
    EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    EXPECT_EQ(job.Proc().KeptPasses().Size(), 8u) << "kept for a further replay";

    // A job start without the replay request prepares anew and drops the kept passes.
    auto fresh = MakeJobMode(4, 0);
    EXPECT_EQ(job.Proc().StartPrintProc(0, fresh.get()), 8);
    EXPECT_FALSE(job.Proc().KeptPasses().Replaying());
    EXPECT_EQ(job.Proc().KeptPasses().Size(), 0u);
    EXPECT_EQ(job.Proc().StopPrintProc(), 0);
}

struct StartCodeCase
{
    const char* name;
    int expected;
    std::function<void(PipelineJob&, tag_IMGPROCMODE&)> fixture;
    MachineLayout layout = SmallRoll();
    bool templates = true;
    bool readBefore = true; // the failure may come after the images were read
};

TEST(JobStart, EachCodeFromTheOneThingThatFails)
{
    MachineLayout fewRows = SmallRoll();
    fewRows.nozzles = 8;
    MachineLayout leading = SmallRoll();
    leading.leadingRows = 8;
    const StartCodeCase cases[] = {
        {"the first image cannot be opened", CPrintDataCore::kStartNoImage,
         [](PipelineJob& j, tag_IMGPROCMODE&) { j.SetImage(0, 300, 0); }},
        {"reverse reading of a live job", CPrintDataCore::kStartReverseRead,
         [](PipelineJob&, tag_IMGPROCMODE& m) {
             m.Settings.bReverseRead = 1;
             m.Images[0].nMode = 0;
         },
         SmallRoll(), true, false},
        {"fewer than 10 usable nozzle rows", -3, [](PipelineJob&, tag_IMGPROCMODE&) {}, fewRows},
        {"an image finer than the encoder", -4,
         [](PipelineJob& j, tag_IMGPROCMODE& m) {
             j.Image(0).Edit().nXDpi = 1440;
             m.Settings.fMachXDpi = 1440.0f;
         }},
        {"leading rows leave fewer data rows than nozzles of a line", -5,
         [](PipelineJob& j, tag_IMGPROCMODE&) { j.Param().nDataLines = 32; }, leading},
        {"more than 256 channels", -6, [](PipelineJob& j, tag_IMGPROCMODE&) { j.Param().nChannelCount = 300; }},
        {"one pass of one channel above 64 MiB", -8,
         [](PipelineJob& j, tag_IMGPROCMODE& m) {
             j.Param().nDataLines = 4200;
             j.SetImage(0, 300, 4, 72, 16384);
             m.Settings.fMachYDpi = 18.0f;
             m.Settings.fMachXDpi = 72.0f;
         }},
        {"fewer data rows than nozzles of a line", -10,
         [](PipelineJob& j, tag_IMGPROCMODE&) { j.Param().nDataLines = 16; }},
        {"a second image that cannot be opened", CPrintDataCore::kStartImagesDiffer,
         [](PipelineJob& j, tag_IMGPROCMODE& m) {
             m.nImageCount = 2;
             m.Images[1] = MakeImageRecord("second", 1);
             j.SetImage(1, 300, 0);
         }},
        {"a second image of another X resolution", CPrintDataCore::kStartImagesDiffer,
         [](PipelineJob& j, tag_IMGPROCMODE& m) {
             m.nImageCount = 2;
             m.Images[1] = MakeImageRecord("second", 1);
             j.Image(1).Edit().nXDpi = 360;
         }},
        {"a second image of another Y resolution", CPrintDataCore::kStartImagesDiffer,
         [](PipelineJob& j, tag_IMGPROCMODE& m) {
             m.nImageCount = 2;
             m.Images[1] = MakeImageRecord("second", 1);
             j.Image(1).Edit().nYDpi = 360;
         }},
        {"a print mask that cannot be built", CPrintDataCore::kStartMaskFailed,
         [](PipelineJob&, tag_IMGPROCMODE& m) { m.PrtMode.fInkVolume = 3.0f; }, SmallRoll(), false},
        {"a nozzle-line count of 0", CPrintDataCore::kStartBadConfig,
         [](PipelineJob& j, tag_IMGPROCMODE&) { j.Param().nSplitCount = 0; }, SmallRoll(), true, false},
        {"a staggered head without its placement table", CPrintDataCore::kStartBadConfig,
         [](PipelineJob& j, tag_IMGPROCMODE&) { j.Param().nHeadType = 25; }, SmallRoll(), true, false},
        // The image source reads a file one pixel wide as 8 bits a pixel, as it reads an 8-bit file.
        {"an image of 8 bits a pixel", CPrintDataCore::kStartBitsPerPixel,
         [](PipelineJob& j, tag_IMGPROCMODE&) {
             j.Image(0).Edit().nBitsPerPixel = 8;
             j.Image(0).Edit().nWidth = kBytesPerLine;
         }},
        {"an image of 3 bits a pixel", CPrintDataCore::kStartBitsPerPixel,
         [](PipelineJob& j, tag_IMGPROCMODE&) {
             j.Image(0).Edit().nBitsPerPixel = 3;
             j.Image(0).Edit().nWidth = kBytesPerLine * 8 / 3;
         }},
        {"halved columns with an odd pass count", CPrintDataCore::kStartOddPassesHalved,
         [](PipelineJob&, tag_IMGPROCMODE& m) {
             m.PrtMode.bHighRes = 1;
             m.Settings.nPassCount = 3;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture quiet;
        PipelineJob job(c.layout, 300, 0, c.templates);
        auto mode = MakeJobMode(4, 0);
        c.fixture(job, *mode);
        EXPECT_EQ(job.Proc().StartPrintProc(0, mode.get()), c.expected);
        for (int i = 0; i < CPrintDataCore::kReaders; ++i) {
            EXPECT_FALSE(job.Image(i).open) << "reader " << i << " left open";
            if (!c.readBefore) {
                EXPECT_EQ(job.Image(i).reads.load(), 0) << "reader " << i << " read";
            }
        }
        // Nothing of the failed start stays: the same processor takes a sound job.
        job.Param() = *MakeLayoutParam(SmallRoll());
        for (int i = 0; i < CPrintDataCore::kReaders; ++i)
            job.SetImage(i, 300, 4);
        auto sound = MakeJobMode(4, 0);
        EXPECT_GT(job.Proc().StartPrintProc(0, sound.get()), 0) << "after the failure";
        EXPECT_EQ(job.Proc().StartPrintProc(0, sound.get()), 0) << "a second start while started";
        EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    }
}

// A job start refused for want of memory, after a job that had its pass buffers and slots, leaves neither behind.
TEST(JobStart, AStartRefusedForMemoryLeavesNoBuffersNorSlots)
{
    CLogCapture quiet;
    PipelineJob job(SmallRoll());
    auto mode = MakeJobMode(12, 0); // more passes than are kept: the two pass buffers
    ASSERT_GT(job.Proc().StartPrintProc(0, mode.get()), 0);
    tag_PASSIMG_DES* out = nullptr;
    job.Proc().ProcessPass(0, &out);
    job.Proc().ProcessPass(1, &out);
    ASSERT_TRUE(job.Proc().HasPassBuffers());
    ASSERT_NE(job.Proc().Converters().At(0).source, nullptr);
    EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    job.Proc().SetFreeMemoryOverride(1 << 20);
    auto again = MakeJobMode(12, 0);
    EXPECT_EQ(job.Proc().StartPrintProc(0, again.get()), CPrintDataCore::kStartNoImage) << "the readers refuse first";
    EXPECT_FALSE(job.Proc().HasPassBuffers());
    EXPECT_EQ(job.Proc().Converters().At(0).source, nullptr);
    EXPECT_EQ(job.Proc().StopPrintProc(), 0);
}

TEST(JobStart, HeadOffsetsRefreshedDuringAJobStayWithinItsMargins)
{
    CLogCapture quiet;
    const MachineLayout m = SmallRoll();
    PipelineJob job(m);
    tag_PRINT_PARAM& p = job.Param();
    p.nChannelXOffset[0][0][0][0] = 30;
    p.nChannelXOffset[1][0][1][1] = 12;
    EXPECT_EQ(job.Proc().UpdateParam(0), 1) << "no job started";
    auto mode = MakeJobMode(4, 0);
    ASSERT_GT(job.Proc().StartPrintProc(0, mode.get()), 0);
    ASSERT_EQ(job.Proc().Geometry().maxHeadXOffset, 30);
    p.nChannelXOffset[1][0][1][1] = 20; // within the largest
    p.nChannelXOffset[2][0][0][0] = 31; // beyond it
    EXPECT_EQ(job.Proc().UpdateParam(0), 0);
    EXPECT_EQ(job.Proc().Geometry().headXOffset[1][0][1][1], 20);
    EXPECT_EQ(job.Proc().Geometry().channelXOffset[size_t(LayoutChannel(m, 1, 0, 1))][1], 20);
    EXPECT_EQ(job.Proc().Geometry().headXOffset[2][0][0][0], 0) << "the offset out of range stays as it was";
    p.nChannelXOffset[2][0][0][0] = 0;
    p.nHeadYOffset[0][0] = 48; // a head moved below the job's Y margin
    EXPECT_EQ(job.Proc().UpdateParam(0), 0);
    EXPECT_EQ(job.Proc().Geometry().heads[0][0].nYOffset, 0);
    p.nHeadYOffset[0][0] = 0;
    EXPECT_EQ(job.Proc().UpdateParam(0), 1);
    EXPECT_EQ(job.Proc().StopPrintProc(), 0);
}

TEST(JobStart, ABoundMaskExtensionThatFeathersSetsTheFeatherRows)
{
    CLogCapture quiet;
    PipelineJob job(SmallRoll(), 300, 0, true, MASKEXT_FEATHERS);
    ASSERT_TRUE(job.Proc().HasMaskExtension());
    auto mode = MakeJobMode(4, 0);
    ASSERT_GT(job.Proc().StartPrintProc(0, mode.get()), 0);
    // The library's 24 feather nozzles, and whole steps of 4 passes in the 40 rows left.
    EXPECT_EQ(mode->nNozzlesPerPass, 10u * 4 + 24);
    EXPECT_EQ(job.Proc().GetCurrentValidjets(), 10 * 4);
    EXPECT_EQ(job.Proc().StopPrintProc(), 0);
}

TEST(JobStart, ReadersStartAtTheStartPassLine)
{
    CLogCapture quiet;
    for (uint32_t startPass : {0u, 1u, 40u}) {
        SCOPED_TRACE(startPass);
        PipelineJob job(SmallRoll(), 3000);
        std::atomic<int> lowest{1 << 30};
        job.Image(0).fill = [&lowest](int line, int plane, uint8_t* out, int bytes) {
            int seen = lowest.load();
            while (line < seen && !lowest.compare_exchange_weak(seen, line)) {
            }
            FillImage(line, plane, out, bytes);
        };
        auto mode = MakeJobMode(4, 0);
        mode->nStartPass = startPass;
        ASSERT_GT(job.Proc().StartPrintProc(startPass, mode.get()), 0);
        tag_PASSIMG_DES* out = nullptr;
        job.Proc().ProcessPass(startPass, &out);
        if (startPass <= 1)
            EXPECT_EQ(lowest.load(), 0);
        else
            EXPECT_GT(lowest.load(), 1000) << "a later start pass skips the lines before it";
        EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    }
}

TEST(JobStart, VarnishDensityIsAtLeastThirtyPercent)
{
    CLogCapture quiet;
    for (float density : {20.0f, 45.0f}) {
        PipelineJob job(Flatbed());
        job.Proc().EnableColor(0, 1, 1);
        auto mode = MakeJobMode(4, 0);
        mode->PrtMode.nVarnishMode = 1;
        mode->PrtMode.fVarnishDensity = density;
        ASSERT_GT(job.Proc().StartPrintProc(0, mode.get()), 0);
        EXPECT_FLOAT_EQ(job.Proc().Settings().varnishDensity, std::max(density, 30.0f));
        EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    }
}

struct WriteBackCase
{
    const char* name;
    std::function<void(PipelineJob&, tag_IMGPROCMODE&)> fixture;
    uint32_t passCount, printRate, bandPasses, xDivider, barCols, barSide, pairedPass, stepPrint, passesPerBand,
        whiteRepeat;
    int xDpi, bytesPerLine, width;
    bool reverseBit = false;
};

TEST(JobStart, DerivedValuesAreWrittenBackIntoTheMode)
{
    const WriteBackCase cases[] = {
        {"plain", [](PipelineJob&, tag_IMGPROCMODE&) {}, 4, 1, 4, 1, 0, 0, 0, 0, 4, 1, 720, kBytesPerLine, 64},
        {"X resolution halved", [](PipelineJob&, tag_IMGPROCMODE& m) { m.PrtMode.bHighRes = 1; }, 4, 2, 4, 2, 0, 0, 0,
         0, 4, 1, 360, (kBits * 32 * 2 + 7) / 8, 32},
        {"colour bar on the right",
         [](PipelineJob&, tag_IMGPROCMODE& m) {
             m.Settings.dwProcFlags = 4u | (1u << 4);
             m.Settings.fColourBarWidthMm = 1.0f;
             m.Settings.fColourBarPitchMm = 0.5f;
             m.Settings.fColourBarGapMm = 0.2f;
         },
         4, 1, 4, 1, 6 + 7 * 14 + 28, 2, 0, 0, 4, 1, 720, kBytesPerLine, 64 + 6 + 7 * 14 + 28},
        {"white printed twice",
         [](PipelineJob& j, tag_IMGPROCMODE& m) {
             j.Proc().EnableColor(1, 1, 0);
             m.PrtMode.nWhiteMode = 1;
             m.PrtMode.nWhiteRepeat = 2;
         },
         8, 1, 4, 1, 0, 0, 0, 0, 8, 2, 720, kBytesPerLine, 64},
        {"paired passes", [](PipelineJob&, tag_IMGPROCMODE& m) { m.PrtMode.dwFlags = 0x20; }, 4, 1, 4, 1, 0, 0, 1, 0, 4,
         1, 720, kBytesPerLine, 64},
        {"step print", [](PipelineJob&, tag_IMGPROCMODE& m) { m.PrtMode.dwFlags = 1; }, 4, 1, 4, 1, 0, 0, 0, 1, 4, 1,
         720, kBytesPerLine, 64},
        {"reverse reading", [](PipelineJob&, tag_IMGPROCMODE& m) { m.Settings.bReverseRead = 1; }, 4, 1, 4, 1, 0, 0, 0,
         0, 4, 1, 720, kBytesPerLine, 64, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture quiet;
        PipelineJob job(Flatbed(), 300);
        auto mode = MakeJobMode(4, 0);
        c.fixture(job, *mode);
        ASSERT_GT(job.Proc().StartPrintProc(0, mode.get()), 0);
        const tag_IMGPROCMODE& m = *mode;
        EXPECT_EQ(m.Settings.nPassCount, c.passCount);
        EXPECT_EQ(m.nPrintRate, c.printRate);
        EXPECT_EQ(m.nBandPasses, c.bandPasses);
        // Without feathering every nozzle used by a pass is a valid one.
        EXPECT_EQ(m.nNozzlesPerPass, uint32_t(job.Proc().GetCurrentValidjets()));
        EXPECT_EQ(m.nXDivider, c.xDivider);
        EXPECT_EQ(m.nColourBarCols, c.barCols);
        EXPECT_EQ(m.nColourBarSide, c.barSide);
        EXPECT_EQ(m.nGrayMode, uint32_t(kBits));
        EXPECT_EQ(m.bPairedPass, c.pairedPass);
        EXPECT_EQ(m.bStepPrint, c.stepPrint);
        EXPECT_EQ(m.nPassesPerBand, c.passesPerBand);
        EXPECT_EQ(m.nWhiteRepeat, c.whiteRepeat);
        EXPECT_EQ(m.ImageInfo.nXDpi, c.xDpi);
        EXPECT_EQ(m.ImageInfo.nBytesPerLine, c.bytesPerLine);
        EXPECT_EQ(m.ImageInfo.nWidth, c.width);
        EXPECT_EQ((m.Images[0].nMode & 4u) != 0, c.reverseBit);
        EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    }
}

TEST(PassPipeline, AJobAfterOneWithoutLayersPrintsAgain)
{
    CLogCapture quiet;
    const int height = 300;
    PipelineJob job(Flatbed(), height);
    job.Proc().EnableColor(0, 0, 0);
    auto none = MakeJobMode(4, 0);
    const auto blank = job.Run(*none);
    EXPECT_EQ(Reassemble(Flatbed(), blank, 4, height).printed, 0) << "a job without layers prints nothing";
    job.Proc().EnableColor(1, 1, 0);
    auto mode = MakeJobMode(4, 0);
    const auto passes = job.Run(*mode);
    const Reassembly a = Reassemble(Flatbed(), passes, 4, height);
    const DotErrors e = CompareWithImage(Flatbed(), a, height);
    EXPECT_EQ(e.lost + e.doubled, 0) << e.first;
}

TEST(PassPipeline, AnEmptyTrimmedPassIsNotSentAndTheNextKeepsItsDirection)
{
    CLogCapture quiet;
    const int height = 900;
    PipelineJob job(SmallRoll(), height);
    // A blank stretch taller than a whole band.
    job.Image(0).fill = [](int line, int plane, uint8_t* out, int bytes) {
        if (line >= 300 && line < 700)
            std::memset(out, 0, size_t(bytes));
        else
            FillImage(line, plane, out, bytes);
    };
    auto mode = MakeJobMode(4, 0);
    const auto passes = job.Run(*mode);
    int empty = 0;
    for (size_t i = 0; i + 1 < passes.size(); ++i) {
        if (!passes[i].des.bEmpty) {
            EXPECT_TRUE(passes[i].sent) << "pass " << i;
            continue;
        }
        ++empty;
        EXPECT_FALSE(passes[i].sent) << "empty pass " << i << " sent";
        EXPECT_EQ(passes[i + 1].des.nDirection, passes[i].des.nDirection) << "after empty pass " << i;
    }
    EXPECT_GT(empty, 0);
}

TEST(PassPipeline, ALayerOfMaskZeroPrintsNothing)
{
    CLogCapture quiet;
    PipelineJob job(SmallRoll(), 300);
    auto mode = MakeJobMode(4, 0);
    mode->PrtMode.Layers.dwLayer[0] = 0;
    const auto passes = job.Run(*mode);
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(Reassemble(SmallRoll(), passes, 4, 300).printed, 0);
}

TEST(PassPipeline, TheVarnishPhaseNeverRepeatsFromPassToPass)
{
    CLogCapture quiet;
    for (uint64_t seed : {1u, 2u, 3u}) {
        PipelineJob job(SmallRoll(), 2000);
        job.Proc().Random().Seed(seed);
        auto mode = MakeJobMode(4, 0);
        const int total = job.Proc().StartPrintProc(0, mode.get());
        tag_PASSIMG_DES* out = nullptr;
        int last = -1;
        // Every pass of the job is prepared (the call after the last prepares one past the end, which is not).
        for (int i = 0; i < total; ++i) {
            job.Proc().ProcessPass(unsigned(i), &out);
            const int phase = job.Proc().VarnishPhase();
            EXPECT_NE(phase, last) << "pass " << i;
            EXPECT_GE(phase, 0);
            EXPECT_LE(phase, 124);
            last = phase;
        }
        EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    }
}

TEST(PassPipeline, PassesBeyondTheJobEndIt)
{
    CLogCapture quiet;
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse order" : "normal order");
        PipelineJob job(SmallRoll(), 300);
        job.Param().nMachineType = 1;
        auto mode = MakeJobMode(4, 0);
        mode->nSideWord = reverse ? 1 : 0;
        const int total = job.Proc().StartPrintProc(0, mode.get());
        ASSERT_GT(total, 0);
        PipelineCalls calls(job);
        calls.Call(0);
        for (int i = 0; i < total; ++i)
            ASSERT_GT(calls.Call(unsigned(i + 1)), 0) << "pass " << i;
        // Reverse order ends after the last pass; a pass wholly below the image ends a job in normal order.
        calls.Call(unsigned(reverse ? total + 1 : total + 50));
        EXPECT_EQ(calls.Call(unsigned(total + 51)), 0);
        EXPECT_EQ(job.Proc().StopPrintProc(), 0);
    }
}

// ---- Print position change ----

class PositionChange : public ::testing::Test
{
  protected:
    void Start(float limitMm = 0.5f)
    {
        job = std::make_unique<PipelineJob>(SmallRoll(), 2000);
        job->Param().fDoubleYLimitMm = limitMm;
        job->Proc().EnableDoublePrt(1);
        mode = MakeJobMode(4, 0);
        ASSERT_GT(job->Proc().StartPrintProc(0, mode.get()), 0);
    }
    void TearDown() override
    {
        if (job) {
            EXPECT_EQ(job->Proc().StopPrintProc(), 0);
        }
    }
    static float Mm(int lines) { return float(lines) * 25.4f / 720.0f; }

    CLogCapture quiet;
    std::unique_ptr<PipelineJob> job;
    std::unique_ptr<tag_IMGPROCMODE> mode;
};

TEST_F(PositionChange, ShiftsBecomeAnOffsetAndASkew)
{
    Start();
    CPrintDataCore& proc = job->Proc();
    ASSERT_EQ(proc.Settings().imageYDpi, 720);
    tag_PASSIMG_DES* out = nullptr;
    proc.ProcessPass(0, &out);
    proc.ProcessPass(1, &out);
    const auto line = [&] { return proc.GetLineData(100, 0, 1, 0, 0, 0); };
    // Equal shifts move the whole line: an offset, no skew.
    proc.ChangeImgPrtPos(Mm(28), Mm(28), 0.0f, 0);
    EXPECT_EQ(proc.GetPosition().target, 28);
    EXPECT_EQ(proc.GetPosition().slope, 0);
    EXPECT_NE(line(), proc.GetPosition().shiftLine);
    EXPECT_EQ(proc.IsYImgAdjusting(), 1);
    // The offset moves by at most the double-print limit a pass (0.5 mm: 14 lines).
    proc.ProcessPass(2, &out);
    EXPECT_EQ(proc.GetPosition().current, 14);
    EXPECT_EQ(proc.IsYImgAdjusting(), 1);
    proc.ProcessPass(3, &out);
    EXPECT_EQ(proc.GetPosition().current, 28);
    EXPECT_EQ(proc.IsYImgAdjusting(), 0);
    // A slope of 5 lines is taken as an offset only; 6 lines skew the line word by word.
    proc.ChangeImgPrtPos(0.0f, Mm(10), 0.0f, 1);
    EXPECT_EQ(proc.GetPosition().slope, 5);
    EXPECT_NE(line(), proc.GetPosition().shiftLine);
    proc.ChangeImgPrtPos(0.0f, Mm(2), 0.0f, 1);
    EXPECT_EQ(proc.GetPosition().slope, 6);
    EXPECT_EQ(line(), proc.GetPosition().shiftLine);
    // A centre correction beyond one inch stays at one inch.
    proc.ChangeImgPrtPos(0.0f, 0.0f, 40.0f, 1);
    EXPECT_EQ(proc.GetPosition().centre, 720);
    proc.ChangeImgPrtPos(0.0f, 0.0f, -100.0f, 1);
    EXPECT_EQ(proc.GetPosition().centre, -720);
}

TEST_F(PositionChange, IgnoredWithoutDoublePrint)
{
    Start();
    job->Proc().EnableDoublePrt(0);
    job->Proc().ChangeImgPrtPos(Mm(28), Mm(28), 0.0f, 0);
    EXPECT_EQ(job->Proc().GetPosition().target, 0);
    EXPECT_EQ(job->Proc().IsYImgAdjusting(), 0);
}

TEST_F(PositionChange, AChangeMidJobMovesThePrintByTheAmountAsked)
{
    Start();
    CPrintDataCore& proc = job->Proc();
    const int shift = 8;
    const int changeAt = 10;
    PipelineCalls calls(*job);
    std::vector<PrintedPass> passes;
    calls.Call(0);
    for (int i = 0; i < 20; ++i) {
        if (i == changeAt - 1) proc.ChangeImgPrtPos(Mm(shift), Mm(shift), 0.0f, 1);
        PrintedPass p;
        ASSERT_GT(calls.Call(unsigned(i + 1), &p.bytes, &p.des), 0);
        p.sent = calls.SentCount() == 1;
        passes.push_back(std::move(p));
    }
    // Where each pass prints follows from the feeds alone; what it prints there must be the image moved by the
    // shift from the pass the change reached on.
    int place = passes[0].des.nImageLine;
    long dots = 0, wrong = 0;
    for (size_t i = 0; i < passes.size(); ++i) {
        if (i > 0) place += passes[i].des.nFeed * 4 / 48;
        const int moved = int(i) >= changeAt ? shift : 0;
        ForEachNozzleRow(SmallRoll(), passes[i], 4, place, [&](int r, int line, const std::vector<uint8_t>& bits) {
            const int source = line + moved;
            for (size_t b = 0; b < bits.size(); ++b) {
                const bool want = source >= 0 && source < 2000 && ImageBit(r, source, int(b));
                dots += bits[b];
                if (bool(bits[b]) != want) ++wrong;
            }
        });
    }
    EXPECT_GT(dots, 0);
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace {

// What changes dots on purpose, apart from the re-assembly: the edge dots of the shape feathering print some dots
// of a seam twice but lose none, nor put a dot where the image has none.
TEST(PassPipeline, EdgeDotsAddDotsButLoseNone)
{
    const int height = 300;
    CLogCapture quiet;
    PipelineJob job(SmallRoll(), height);
    // Edge dots belong to the feather types from 7 on.
    auto mode = MakeJobMode(4, 8, 8);
    mode->PrtMode.nEdgeDotStrength = 40;
    const auto passes = job.Run(*mode);
    const Reassembly a = Reassemble(SmallRoll(), passes, 4, height);
    const DotErrors e = CompareWithImage(SmallRoll(), a, height);
    EXPECT_EQ(a.stray, 0);
    EXPECT_EQ(e.lost, 0) << e.first;
    EXPECT_GT(e.doubled, 0);
}

// Step print prints a band in all its passes before the feed, each pass from its own nozzle (the micro-jet offset)
// and the last band pulled back to the image's end. Feathered, a band's last rows print the first rows of the band
// after it, which leaves them blank: every dot once, at every feather type's zones, in either order of the bands.
// The first band has no band before it and prints its first rows itself; with a head of many nozzles its feather
// zone reaches into the image.
TEST(PassPipeline, StepPrintWithFeatheringPrintsEveryDotOnce)
{
    struct Case
    {
        int nozzles;
        FeatherCase feather;
        int height;
    };
    const Case cases[] = {
        {64, {3, 0}, 300},       {64, {6, 0}, 300},   {64, {8, 8}, 300},
        {64, {3, 0, true}, 300}, {256, {6, 0}, 1200}, {256, {6, 0, true}, 1000},
    };
    for (const Case& c : cases) {
        MachineLayout m = SmallRoll();
        m.nozzles = c.nozzles;
        SCOPED_TRACE(testing::Message() << c.nozzles << " nozzles, feather type " << c.feather.type << ", height "
                                        << c.height << (c.feather.reverse ? ", reverse order" : ""));
        CLogCapture quiet;
        PipelineJob job(m, c.height);
        auto mode = MakeJobMode(4, c.feather.type, c.feather.nozzles);
        mode->PrtMode.dwFlags = 1;
        if (c.feather.reverse) {
            job.Param().nMachineType = 1;
            mode->nSideWord = 1;
        }
        const auto passes = job.Run(*mode);
        ASSERT_GT(job.Proc().Geometry().featherJets, 0) << "the bands' seams feathered";
        const Reassembly a = Reassemble(m, passes, 4, c.height);
        const DotErrors e = CompareWithImage(m, a, c.height);
        EXPECT_EQ(a.stray, 0);
        EXPECT_EQ(e.lost, 0) << e.first;
        EXPECT_EQ(e.doubled, 0) << e.first;
    }
}

// A feathered line in a pass's rows past the feed is printed in part, the rest of its dots left to the passes after
// it: the job takes the passes that print the last lines of each class whole. At 8 passes, where the feed leaves
// the last lines of a class to the feathered rows of its last pass, the job's end loses none.
TEST(PassPipeline, FeatheredJobsPrintTheirLastLinesWhole)
{
    MachineLayout m = SmallRoll();
    m.nozzles = 48;
    for (const FeatherCase& f : {FeatherCase{6, 0}, FeatherCase{10, 8}}) {
        for (const int height : {30, 60, 150, 300}) {
            SCOPED_TRACE(testing::Message() << "feather type " << f.type << ", height " << height);
            CLogCapture quiet;
            PipelineJob job(m, height);
            auto mode = MakeJobMode(8, f.type, f.nozzles);
            // One print line an image line at 8 passes.
            mode->Settings.fMachYDpi = 90.0f;
            const auto passes = job.Run(*mode);
            ASSERT_GT(job.Proc().Geometry().featherJets, 0);
            const Reassembly a = Reassemble(m, passes, 8, height);
            const DotErrors e = CompareWithImage(m, a, height);
            EXPECT_EQ(a.stray, 0);
            EXPECT_EQ(e.lost, 0) << e.first;
            EXPECT_EQ(e.doubled, 0) << e.first;
        }
    }
}

} // namespace

namespace {

// The image data source keeps one driver-backed image per process: a job of two layered images of a driver-backed
// format cannot open the second, and the job start leaves neither open.
TEST(JobStart, TwoLayeredImagesOfADriverBackedFormat)
{
    CTestFolder folder;
    std::filesystem::copy_file(PELLOW_TEST_DRIVER, folder.RipFolder() + "libPellowTestIgd.so");
    RdvLayout s;
    s.signature = 0x44474954;
    s.headerSize = 16;
    s.ext = "tig";
    s.name = "tig";
    s.tables = IdentityTables(1, 4);
    s.driver = "PellowTestIgd.dll";
    folder.AddRdv("tig.rdv", s);
    auto driverFile = [](int width, int height, int planes) {
        const int bpl = (width + 7) / 8;
        std::vector<uint8_t> bytes(16);
        std::memcpy(bytes.data(), "TIGD", 4);
        const int32_t h[3] = {width, height, planes};
        std::memcpy(bytes.data() + 4, h, 12);
        for (int y = 0; y < height; ++y)
            for (int p = 0; p < planes; ++p) {
                std::vector<uint8_t> line(size_t(bpl), 0);
                FillLineId(y, p, line.data(), bpl);
                bytes.insert(bytes.end(), line.begin(), line.end());
            }
        return bytes;
    };
    folder.AddBytes("a.tig", driverFile(64, 300, 4));
    folder.AddBytes("b.tig", driverFile(64, 300, 4));

    CLogCapture quiet;
    auto param = MakeLayoutParam(SmallRoll());
    param->fXDpi = 254.0f;
    CPrintDataCore proc;
    proc.SetFreeMemoryOverride(uint64_t(1) << 36);
    ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.InitModule(const_cast<char*>(folder.Home().c_str()), 0);
    CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
    proc.EnableColor(0, 1, 0);
    auto mode = MakeJobMode(1, 0);
    mode->Settings.fMachYDpi = 360.0f;
    mode->Settings.fMachXDpi = 720.0f;
    mode->Images[0] = MakeImageRecord(folder.Path("a.tig"), 1);
    // The first image alone starts.
    ASSERT_GT(proc.StartPrintProc(0, mode.get()), 0);
    EXPECT_EQ(proc.StopPrintProc(), 0);
    mode->nImageCount = 2;
    mode->Images[1] = MakeImageRecord(folder.Path("b.tig"), 1);
    EXPECT_EQ(proc.StartPrintProc(0, mode.get()), CPrintDataCore::kStartImagesDiffer);
    EXPECT_FALSE(proc.Reader(0).DataSource().IsDriverInUse()) << "the first image left open";
    EXPECT_FALSE(proc.Reader(1).DataSource().IsDriverInUse());
}

} // namespace

namespace {

// A bound mask extension is asked for each pass's line offset and each line's mask and released at the job end;
// one that changes nothing leaves the print as it is.
TEST(PassPipeline, ABoundMaskExtensionIsAskedAndReleased)
{
    CLogCapture quiet;
    const int height = 300;
    PipelineJob job(SmallRoll(), height, 0, true, MASKEXT_RECORDER);
    ASSERT_TRUE(job.Proc().HasMaskExtension());
    auto mode = MakeJobMode(4, 3);
    int total = 0;
    const auto passes = job.Run(*mode, &total);
    CLibrary extension;
    ASSERT_TRUE(extension.Load(job.Folder(), "Pashet.dll"));
    auto counts = extension.GetProcAs<void (*)(int*)>("QV_TestCounts");
    ASSERT_NE(counts, nullptr);
    int c[5] = {};
    counts(c);
    EXPECT_EQ(c[0], 1) << "task masks set up once";
    EXPECT_GE(c[1], total) << "a line offset asked for every pass";
    EXPECT_EQ(c[4], total) << "the last pass asked is the one past the job";
    EXPECT_GT(c[2], 0) << "lines handed to the extension";
    EXPECT_EQ(c[3], 1) << "released at the job end";
    const DotErrors e = CompareWithImage(SmallRoll(), Reassemble(SmallRoll(), passes, 4, height), height);
    EXPECT_EQ(e.lost + e.doubled, 0) << e.first;
}

} // namespace

namespace {

// With the X resolution halved each pass prints every second column, in the phase of its lines' parity.
TEST(PassPipeline, HalvedXResolutionPrintsEveryDotOnce)
{
    const int height = 300;
    for (const FeatherCase& f : {FeatherCase{0, 0}, FeatherCase{3, 0}, FeatherCase{8, 8}}) {
        SCOPED_TRACE(f.type);
        CLogCapture quiet;
        PipelineJob job(SmallRoll(), height);
        auto mode = MakeJobMode(4, f.type, f.nozzles);
        mode->PrtMode.bHighRes = 1;
        const auto passes = job.Run(*mode);
        ASSERT_EQ(mode->nXDivider, 2u);
        const Reassembly a = Reassemble(SmallRoll(), passes, 4, height, 2);
        EXPECT_EQ(a.stray, 0);
        const DotErrors e = CompareWithImage(SmallRoll(), a, height, 2);
        EXPECT_EQ(e.lost, 0) << e.first;
        EXPECT_EQ(e.doubled, 0) << e.first;
    }
}

} // namespace

namespace {

// The colour bar of each channel beside the image, at the ends of the pass line the bar side and the data
// direction choose: bar r of head row r lies r row steps from the line end, the image moves right by the bar total
// when a bar is at the line start. With the bar mask on, a bar prints only in the rows that printed image data.
TEST(PassPipeline, ColourBarsSitAtTheirColumnsBesideTheImage)
{
    struct Case
    {
        const char* name;
        uint32_t side; // bits 4 and 5 of the job's flags: 0 left, 1 right, 2 both
        bool mask;
    };
    const Case cases[] = {
        {"left", 0, false},
        {"right, masked", 1, true},
        {"both, masked", 2, true},
    };
    constexpr int kBarWidth = 10, kRowStep = 12, kGap = 5;
    const auto mm = [](int columns) { return float(columns) * 25.4f / 720.0f; };
    const MachineLayout m = SmallRoll();
    const int height = 300, passCount = 4;
    const int rows = m.nozzles / m.lines; // rows of a channel's column, no leading rows
    const int columnBytes = kBits * rows / 8;
    const int channels = m.colours * m.lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture quiet;
        PipelineJob job(m, height);
        auto mode = MakeJobMode(passCount, 0);
        mode->Settings.dwProcFlags = 4u | (c.side << 4) | (c.mask ? 0x40u : 0u);
        mode->Settings.fColourBarWidthMm = mm(kBarWidth);
        mode->Settings.fColourBarPitchMm = mm(kRowStep);
        mode->Settings.fColourBarGapMm = mm(kGap);
        const auto passes = job.Run(*mode);
        const int total = kGap + (m.colours - 1) * kRowStep + kBarWidth;
        ASSERT_EQ(int(mode->nColourBarCols), total);
        const int lineWidth = kWidth + (c.side == 2 ? 2 : 1) * total;
        ASSERT_EQ(mode->ImageInfo.nWidth, lineWidth);

        int directions[2] = {0, 0}; // sent passes of each direction: each places the bars its own way
        for (const PrintedPass& p : passes) {
            if (!p.sent) continue;
            const int direction = int(p.des.nDirection);
            const bool atStart = c.side == 2 || (c.side == 0) == (direction == 0);
            const bool atEnd = c.side == 2 || (c.side == 1) == (direction == 0);
            ++directions[direction & 1];
            const int shift = atStart ? total : 0;
            for (int ch = 0; ch < channels; ++ch) {
                const int r = ch / m.lines, l = ch % m.lines;
                // Column rows that printed image data: the heads are mounted unflipped, so a column holds the
                // nozzle rows from the last one.
                std::vector<bool> dataRow(static_cast<size_t>(rows));
                for (int q = 0; q < rows; ++q) {
                    const int line = int(p.des.nImageLine) + passCount * (l + (rows - 1 - q) * m.lines);
                    dataRow[size_t(q)] = line >= 0 && line < height;
                }
                const auto columnByte = [&](int column, int b) -> uint8_t {
                    const size_t at =
                        size_t(ch) * size_t(columnBytes) + size_t(column) * size_t(channels * columnBytes) + size_t(b);
                    return at >= p.des.nStartOffset && at - p.des.nStartOffset < p.bytes.size()
                               ? p.bytes[at - p.des.nStartOffset]
                               : 0;
                };
                const int startBar = r * kRowStep;
                const int endBar = lineWidth - r * kRowStep - kBarWidth - 1;
                int dots = 0, eligible = 0; // over the channel's bar columns
                for (int column = 0; column < int(p.des.nLineWidth); ++column) {
                    SCOPED_TRACE("pass " + std::to_string(p.des.nPassIndex) + " channel " + std::to_string(ch) +
                                 " column " + std::to_string(column));
                    if (column >= shift && column < shift + kWidth) continue; // the image's own columns
                    const bool bar = (atStart && column >= startBar && column < startBar + kBarWidth) ||
                                     (atEnd && column >= endBar && column < endBar + kBarWidth);
                    for (int q = 0; q < rows; ++q) {
                        const bool may = bar && (!c.mask || dataRow[size_t(q)]);
                        eligible += may;
                        for (int j = 0; j < kBits; ++j) {
                            const int bit = q * kBits + j;
                            if (!((columnByte(column, bit / 8) >> (bit % 8)) & 1)) continue;
                            // A bar dot is the value 1 of its pixel, and only where a bar may print.
                            ASSERT_TRUE(may && j == 0) << "row " << q << " bit " << j;
                            ++dots;
                        }
                    }
                }
                // The bar is screened at full density: nearly every row has its dot.
                EXPECT_GE(dots * 10, eligible * 9) << "pass " << p.des.nPassIndex << " channel " << ch;
                EXPECT_GT(dots, 0) << "pass " << p.des.nPassIndex << " channel " << ch;
            }
        }
        EXPECT_GT(directions[0], 0);
        EXPECT_GT(directions[1], 0);
    }
}

} // namespace

namespace {

// A placement table of the staggered head that keeps its rules: of the first and last 98 source rows, which lie a
// band apart, every pair has exactly one nozzle (so consecutive bands neither double nor drop a line); nozzle
// numbers are scattered over the rows, each with an offset of its own range.
std::vector<convert::PlacementEntry> SyntheticPlacement()
{
    constexpr int kRows = int(convert::kPlacementRows);
    constexpr int kNozzles = convert::kPlacementNozzles;
    constexpr int kMargin = kRows - kNozzles;
    std::vector<convert::PlacementEntry> table(size_t(kRows), convert::PlacementEntry{-1, -1});
    int next = 0;
    for (int e = 0; e < kRows; ++e) {
        const bool top = e < kMargin, bottom = e >= kNozzles;
        if ((top && e % 2 == 1) || (bottom && (e - kNozzles) % 2 == 0)) continue;
        const int nozzle = next * 7 % kNozzles + 1;
        ++next;
        table[size_t(e)] = {nozzle, convert::PlacementOffsetsFor(nozzle)[(e * 5 + nozzle) % 16]};
    }
    return table;
}

void WritePlacement(const std::string& path, const std::vector<convert::PlacementEntry>& table)
{
    std::vector<uint8_t> bytes;
    for (const auto& entry : table)
        for (int32_t v : {entry.nozzle, entry.offset})
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The staggered head through the whole pipeline: its rows take consecutive lines of the pass, its placement table
// puts each row's nozzle at its bit of the column and moves it by its offset (from the other end in the other
// direction). Decoded by the same table, every dot of the image lands once at its place.
TEST(PassPipeline, TheStaggeredHeadPrintsEveryDotOnceThroughItsPlacementTable)
{
    constexpr int kHeadRows = int(convert::kPlacementRows);
    constexpr int kColumnRows = convert::kPlacementNozzles;
    MachineLayout m;
    m.name = "staggered head";
    m.colours = 1;
    m.lines = 1;
    m.nozzles = kHeadRows;
    const int height = 9000, passCount = 4;
    for (bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "trimmed" : "not trimmed");
        m.trim = trim;
        CLogCapture quiet;
        PipelineJob job(m, height, 1);
        job.Param().nHeadType = 25;
        job.Param().nDataLines = kColumnRows;
        job.Recorder().keepAtMost = size_t(4) << 20;
        const auto table = SyntheticPlacement();
        ASSERT_TRUE(convert::CheckPlacementTable(table));
        WritePlacement(job.Folder() + "/staggered25.dat", table);
        auto mode = MakeJobMode(passCount, 0);
        const auto passes = job.Run(*mode);
        ASSERT_FALSE(passes.empty());

        const int columnBytes = kBits * kColumnRows / 8;
        const float scale = 720.0f / 600.0f;
        const int largest = int(scale * 396.0f) + 1;
        std::vector<std::vector<uint8_t>> hits(size_t(height), std::vector<uint8_t>(kWidth * kBits, 0));
        long stray = 0, printed = 0;
        for (const PrintedPass& p : passes) {
            if (!p.sent) continue;
            const bool forward = p.des.nDirection == 1;
            for (int e = 0; e < kHeadRows; ++e) {
                const auto entry = table[size_t(e)];
                if (entry.nozzle < 1) continue;
                const int line = int(p.des.nImageLine) + passCount * e;
                const int q = kBits * (entry.nozzle - 1);
                int o = int(float(entry.offset) * scale + 0.5f);
                if (!forward) o = std::max(largest - o, 0);
                o = std::min(o, largest);
                for (int i = 0; i < kWidth; ++i) {
                    const int x = forward ? i : kWidth - 1 - i;
                    const size_t at = size_t(o + i) * size_t(columnBytes) + size_t(q / 8);
                    if (at < p.des.nStartOffset || at - p.des.nStartOffset >= p.bytes.size()) continue;
                    const uint8_t byte = p.bytes[at - p.des.nStartOffset];
                    for (int j = 0; j < kBits; ++j) {
                        if (!((byte >> (q % 8 + kBits - 1 - j)) & 1)) continue;
                        ++printed;
                        if (line < 0 || line >= height)
                            ++stray;
                        else
                            ++hits[size_t(line)][size_t(x * kBits + j)];
                    }
                }
            }
        }
        EXPECT_EQ(stray, 0);
        long lost = 0, doubled = 0;
        std::string first;
        for (int line = 0; line < height; ++line)
            for (int bit = 0; bit < kWidth * kBits; ++bit) {
                const int want = ImageBit(0, line, bit) ? 1 : 0;
                const int got = hits[size_t(line)][size_t(bit)];
                if (got == want) continue;
                (got < want ? lost : doubled)++;
                if (first.empty())
                    first = "line " + std::to_string(line) + " bit " + std::to_string(bit) + ": " + std::to_string(got);
            }
        EXPECT_EQ(lost, 0) << first;
        EXPECT_EQ(doubled, 0) << first;
        EXPECT_GT(printed, 0);
    }
}

} // namespace

namespace {

// A feed is the lines from the previous pass's band start to this one's, in motion counts: 48 a nozzle row, a row
// being pass count lines. Where the pass count divides 48 every feed is a whole number of counts, and each is
// exactly its lines; where it does not, the feeds so far always add up to the lines so far within half a count
// (the motion moves in whole counts, so half a count is the least any feed can be off), never drifting further.
TEST(PassPipeline, FeedsAddUpToTheLinesFedAtEveryPassCount)
{
    CLogCapture quiet;
    for (int pc : {1, 2, 3, 4, 6, 8, 12, 16, 5, 7, 9, 10}) {
        SCOPED_TRACE(std::to_string(pc) + " passes");
        PipelineJob job(SmallRoll(), 600);
        job.Recorder().keepBytes = false;
        auto mode = MakeJobMode(pc, 0);
        const auto passes = job.Run(*mode);
        ASSERT_GT(passes.size(), size_t(pc));
        EXPECT_EQ(passes.front().des.nFeed, 0) << "the first pass starts where the media is";
        const bool whole = 48 % pc == 0;
        int64_t fed = 0;
        bool uneven = false;
        for (size_t i = 1; i < passes.size(); ++i) {
            const int lines = passes[i].des.nImageLine - passes[i - 1].des.nImageLine;
            const int feed = passes[i].des.nFeed;
            fed += feed;
            const int64_t exact = int64_t(passes[i].des.nImageLine - passes.front().des.nImageLine) * 48;
            ASSERT_LE(std::abs(exact - fed * pc) * 2, pc)
                << "pass " << i << ": fed " << fed << " counts for " << exact << " / " << pc;
            if (whole) {
                ASSERT_EQ(feed, lines * 48 / pc) << "pass " << i;
            } else {
                uneven = uneven || feed * pc != lines * 48;
            }
        }
        if (!whole) {
            EXPECT_TRUE(uneven) << "some feed of this job is no whole number of counts";
        }
    }
}

} // namespace
