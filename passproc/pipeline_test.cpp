// Whole jobs through the job start and the pass pipeline, with images held in memory and a write callback that
// keeps a copy of every pass: the passes decoded back through the channel map and the nozzle geometry must give
// the image again, dot for dot.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "passproc/printdataproc.h"
#include "passproc/testing/pipeline_fixture.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"

namespace {

constexpr int kWidth = 64; // pixels of a test image line
constexpr int kBits = 2;   // bits per pixel
constexpr int kBytesPerLine = kWidth * kBits / 8;

// One machine, one processor and the images behind its readers.
class PipelineJob
{
  public:
    explicit PipelineJob(const MachineLayout& layout, int height = 300, int planes = 0, bool installTemplates = true)
        : m_layout(layout), m_param(MakeLayoutParam(layout))
    {
        if (installTemplates) m_folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
        m_proc = std::make_unique<CPrintDataProc>();
        m_proc->Random().Seed(11);
        m_proc->SetFreeMemoryOverride(uint64_t(1) << 36);
        m_proc->SetConverterCountOverride(2);
        EXPECT_EQ(m_proc->SetPrintParam(m_param.get()), 1);
        m_proc->InitModule(const_cast<char*>(m_folder.Path().c_str()), 0);
        m_proc->EnableColor(0, 1, 0);
        m_proc->SetWriteDataCallBack(&RecordingWrite);
        for (int i = 0; i < CPrintDataProc::kReaders; ++i)
            SetImage(i, height, planes > 0 ? planes : layout.colours);
        ActiveRecorder() = &m_recorder;
    }
    ~PipelineJob()
    {
        m_proc.reset();
        ActiveRecorder() = nullptr;
    }

    CMemoryImage& SetImage(int reader, int height, int planes, int dpi = 720)
    {
        auto image = std::make_unique<CMemoryImage>(height, planes, kBytesPerLine, dpi);
        image->Edit().nBitsPerPixel = kBits;
        image->Edit().nWidth = kWidth;
        image->fill = FillImage;
        m_images[size_t(reader)] = image.get();
        CPrintDataProcProbe(*m_proc).Reader(reader).SetSourceForTest(std::move(image));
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

    CPrintDataProc& Proc() { return *m_proc; }
    tag_PRINT_PARAM& Param() { return *m_param; }
    CMemoryImage& Image(int i) { return *m_images[size_t(i)]; }
    PassRecorder& Recorder() { return m_recorder; }
    const MachineLayout& Layout() const { return m_layout; }

  private:
    CScratchFolder m_folder;
    MachineLayout m_layout;
    std::unique_ptr<tag_PRINT_PARAM> m_param;
    std::unique_ptr<CPrintDataProc> m_proc;
    CMemoryImage* m_images[CPrintDataProc::kReaders] = {};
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

Reassembly Reassemble(const MachineLayout& m, const std::vector<PrintedPass>& passes, int passCount, int height)
{
    Reassembly out;
    out.hits.assign(size_t(m.colours),
                    std::vector<std::vector<uint8_t>>(size_t(height), std::vector<uint8_t>(kWidth * kBits, 0)));
    const int channels = m.colours * m.stacked * m.lines;
    const int perGroup = channels / m.headGroups;
    const int perLine = m.nozzles / m.lines;
    const int rows = perLine + m.leadingRows;
    const int columnBytes = kBits * rows / 8;
    const int pitch = m.stackedPitchRows > 0 ? m.stackedPitchRows : m.nozzles;
    for (const PrintedPass& p : passes) {
        if (!p.sent) continue;
        const size_t start = m.headGroups < 2 ? p.des.nStartOffset : 0;
        // Columns are sent in firing order: left to right in direction 1, right to left in direction 0.
        const bool forward = p.des.nDirection == 1;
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
                        const int line = p.des.nImageLine + passCount * (nozzle + c * pitch);
                        // The heads are mounted unflipped: a head column holds its rows from the last one.
                        const int q = rows - 1 - (m.leadingRows + k);
                        for (int i = 0; i < kWidth; ++i) {
                            const int x = forward ? i : kWidth - 1 - i;
                            for (int j = 0; j < kBits; ++j) {
                                const int bit = q * kBits + j;
                                const size_t at = base + size_t(i + xOffset) * stride + size_t(bit / 8);
                                if (at < start || at - start >= p.bytes.size()) continue;
                                if (!((p.bytes[at - start] >> (bit % 8)) & 1)) continue;
                                ++out.printed;
                                if (line < 0 || line >= height || !(m.kinds[r] & 1)) {
                                    ++out.stray;
                                    continue;
                                }
                                ++out.hits[size_t(r)][size_t(line)][size_t(x * kBits + j)];
                            }
                        }
                    }
                }
            }
        }
    }
    return out;
}

// Dots of the image that were printed other than once (lost or doubled).
struct DotErrors
{
    long lost = 0, doubled = 0;
    std::string first;
};

DotErrors CompareWithImage(const MachineLayout& m, const Reassembly& a, int height)
{
    DotErrors e;
    for (int r = 0; r < m.colours; ++r) {
        if (!(m.kinds[r] & 1)) continue;
        for (int line = 0; line < height; ++line) {
            for (int bit = 0; bit < kWidth * kBits; ++bit) {
                const int want = ImageBit(r, line, bit) ? 1 : 0;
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
};

TEST(PassPipeline, EveryDotOfEveryPlaneLandsOnceAtItsPlace)
{
    const FeatherCase feathers[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},
                                    {6, 0}, {7, 8}, {8, 8}, {9, 8}, {10, 8}};
    const int height = 300;
    const int passCount = 4;
    for (const MachineLayout& m : {SmallRoll(), Flatbed(), WideIndustrial()}) {
        for (const FeatherCase& f : feathers) {
            SCOPED_TRACE(std::string(m.name) + ", feather type " + std::to_string(f.type));
            CLogCapture quiet;
            PipelineJob job(m, height);
            auto mode = MakeJobMode(passCount, f.type, f.nozzles);
            int total = 0;
            const auto passes = job.Run(*mode, &total);
            ASSERT_FALSE(passes.empty());
            const Reassembly a = Reassemble(m, passes, passCount, height);
            EXPECT_EQ(a.stray, 0) << "dots outside the image or from rows that print nothing";
            const DotErrors e = CompareWithImage(m, a, height);
            EXPECT_EQ(e.lost, 0) << e.first;
            EXPECT_EQ(e.doubled, 0) << e.first;
            EXPECT_GT(a.printed, 0);
        }
    }
}

} // namespace
