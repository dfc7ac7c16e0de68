#include "imagesrc/pellow/internal/exstream.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/spool_writer.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

namespace {

std::string SparseFile(const CTestFolder& folder, const char* name, int64_t size, int64_t markAt)
{
    const std::string path = folder.Path(name);
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    const char mark[] = "MARK";
    EXPECT_EQ(pwrite(fd, mark, 4, markAt), 4);
    ::close(fd);
    return path;
}

} // namespace

TEST(ExFile, SeekOriginsAndReadsAtTheEnd)
{
    CTestFolder folder;
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    folder.AddBytes("f.bin", bytes);
    CExFile f;
    ASSERT_EQ(f.Open(folder.Path("f.bin").c_str(), 1), 1);
    EXPECT_EQ(f.GetLength(), 1000);
    EXPECT_EQ(f.Seek(100, 2), 900);
    EXPECT_EQ(f.Seek(-50, 1), 850);
    EXPECT_EQ(f.Seek(7, 9), 850); // unknown origin leaves it
    char buf[300];
    EXPECT_EQ(f.Read(buf, 300), 150); // shortened at the end
    EXPECT_EQ(static_cast<uint8_t>(buf[0]), bytes[850]);
    EXPECT_EQ(f.Read(buf, 10), 0);
    EXPECT_EQ(f.Seek(0, 1), 1000);
    f.Close(0);

    CExFile missing, empty;
    folder.AddBytes("empty.bin", {});
    EXPECT_EQ(missing.Open(folder.Path("nope.bin").c_str(), 1), 0);
    EXPECT_EQ(empty.Open(folder.Path("empty.bin").c_str(), 1), 0);
}

TEST(ExFile, ForwardReadRemapsOncePastTheFirstView)
{
    CTestFolder folder;
    const int64_t size = 300LL << 20;
    const int64_t mark = (256LL << 20) + 1000;
    const std::string path = SparseFile(folder, "big.bin", size, mark);
    CExFile f;
    ASSERT_EQ(f.Open(path.c_str(), 1), 1);
    EXPECT_EQ(f.ViewSize(), CExFile::kViewSize);
    const int remapsAtOpen = f.RemapCount();
    // Lines of 64 KB + 17 bytes walking forward: one new view when the first 256 MB run out.
    std::vector<char> line(65553);
    int64_t pos = (255LL << 20);
    f.Seek(pos, 0);
    while (pos < mark + 4) {
        ASSERT_EQ(f.Read(line.data(), static_cast<int>(line.size())), static_cast<int>(line.size()));
        pos += static_cast<int64_t>(line.size());
    }
    EXPECT_EQ(f.RemapCount() - remapsAtOpen, 1);
    EXPECT_GT(f.ViewStart(), 0);
    EXPECT_EQ(f.ViewStart() % static_cast<int64_t>(kViewGranularity), 0);
    f.Seek(mark, 0);
    char got[4];
    ASSERT_EQ(f.Read(got, 4), 4);
    EXPECT_EQ(0, std::memcmp(got, "MARK", 4));
}

TEST(ExFile, ReadingUpToTheLastByteNeedsNoNewView)
{
    CTestFolder folder;
    folder.AddBytes("f.bin", std::vector<uint8_t>(1000, 7));
    struct Case
    {
        const char* what;
        int forward;
        int lineBytes;
    };
    const Case cases[] = {
        {"forward, lines that end at the end", 1, 100},
        {"forward, a last line cut by the end", 1, 300},
        {"backward", 0, 100},
    };
    for (const Case& c : cases) {
        CExFile f;
        ASSERT_EQ(f.Open(folder.Path("f.bin").c_str(), c.forward), 1) << c.what;
        std::vector<char> line(static_cast<size_t>(c.lineBytes));
        int64_t total = 0;
        for (int n; (n = f.Read(line.data(), c.lineBytes)) > 0;)
            total += n;
        EXPECT_EQ(total, 1000) << c.what;
        EXPECT_EQ(f.RemapCount(), 0) << c.what; // the view made at the open covers the whole file
    }
}

TEST(ExFile, BackwardReadLeavesAbout128MBBeforeThePosition)
{
    CTestFolder folder;
    const int64_t size = 1LL << 30;
    const int64_t pos = size - 5000;
    const std::string path = SparseFile(folder, "huge.bin", size, pos);
    CExFile f;
    ASSERT_EQ(f.Open(path.c_str(), 0), 1);
    f.Seek(pos, 0);
    char got[4];
    ASSERT_EQ(f.Read(got, 4), 4);
    EXPECT_EQ(0, std::memcmp(got, "MARK", 4));
    EXPECT_EQ(f.ViewStart(), (pos - static_cast<int64_t>(CExFile::kBackwardLead)) & ~0xFFFFLL);
    EXPECT_GE(f.ViewStart() + static_cast<int64_t>(f.ViewSize()), pos);
}

TEST(ExFile, FileCutUnderTheMappingReadsShortWithoutASignal)
{
    CTestFolder folder;
    folder.AddBytes("cut.bin", std::vector<uint8_t>(1 << 20, 0x42));
    CExFile f;
    ASSERT_EQ(f.Open(folder.Path("cut.bin").c_str(), 1), 1);
    ASSERT_EQ(truncate(folder.Path("cut.bin").c_str(), 4096), 0);
    std::vector<char> buf(65536);
    f.Seek(512 * 1024, 0);
    EXPECT_EQ(f.Read(buf.data(), static_cast<int>(buf.size())), 0);
    EXPECT_EQ(f.Read(buf.data(), 16), 0); // closed by the fault
}

// ---------------------------------------------------------------------------------------------------------------
// Spool reader on memory laid out like the section.

class SpoolMemory : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_mem.assign(kSpoolMapSize, 0);
        m_h = reinterpret_cast<tag_SPOOL_HEADER*>(m_mem.data());
        for (size_t i = 0; i < kSpoolRingMax; ++i)
            Ring()[i] = static_cast<uint8_t>(i % 251);
    }
    uint8_t* Ring() { return m_mem.data() + kSpoolHeaderSize; }
    void Lay(uint32_t ringSize, uint32_t offset, uint64_t written, int64_t read, uint32_t done)
    {
        m_h->dwRingSize = ringSize;
        m_h->dwRingOffset = offset;
        m_h->qwWritten = written;
        m_h->qwRead = read;
        m_h->dwWriterDone = done;
    }

    CVirtualClock m_clock;
    CClockScope m_scope{m_clock};
    std::vector<uint8_t> m_mem;
    tag_SPOOL_HEADER* m_h = nullptr;
};

TEST_F(SpoolMemory, ReadWrapsTheRingInTwoRuns)
{
    Lay(1000, 900, 5300, 5000, 1);
    CExSpool s;
    s.AttachMemory(m_mem.data());
    EXPECT_EQ(m_h->dwState, kSpoolStateAttached);
    std::vector<char> buf(500);
    EXPECT_EQ(s.Read(buf.data(), 500), 300);
    EXPECT_EQ(m_h->dwRingOffset, 200u);
    EXPECT_EQ(m_h->qwRead, 5300);
    EXPECT_EQ(0, std::memcmp(buf.data(), Ring() + 900, 100));
    EXPECT_EQ(0, std::memcmp(buf.data() + 100, Ring(), 200));
    EXPECT_EQ(s.Seek(0, 2), 300);
}

TEST_F(SpoolMemory, WithoutTheDoneWordTheReaderWaitsUntilCancelled)
{
    Lay(1000, 900, 300, 0, 0);
    CExSpool s;
    s.AttachMemory(m_mem.data());
    s.SetCancel(1);
    const uint64_t before = m_clock.NowMs();
    std::vector<char> buf(500);
    EXPECT_EQ(s.Read(buf.data(), 500), 300);
    EXPECT_GT(m_clock.NowMs(), before); // it waited once for more before giving up
}

// Sets the process-wide stall limit for one test.
class StallLimitScope
{
  public:
    explicit StallLimitScope(uint32_t ms) { CExSpool::SetStallLimitMs(ms); }
    ~StallLimitScope() { CExSpool::SetStallLimitMs(0); }
};

// The writer is another process on real time: its silence is measured in real time, though the reader's waits run
// on the program's clock (here a virtual one, whose waits end at once).
TEST_F(SpoolMemory, AWriterThatStopsWithoutTheDoneWordIsGivenUpAfterTheStallLimit)
{
    constexpr uint32_t kLimitMs = 200;
    StallLimitScope limit(kLimitMs);
    CLogCapture log;
    Lay(1000, 900, 300, 0, 0);
    CExSpool s;
    s.AttachMemory(m_mem.data());
    const auto before = std::chrono::steady_clock::now();
    std::vector<char> buf(500);
    EXPECT_EQ(s.Read(buf.data(), 500), 300);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
    // Whole milliseconds at both ends of either measure: one apart at most.
    EXPECT_GE(waited + 1, kLimitMs);
    // No wait far past the limit; the slack is a loaded machine's scheduling, not a bound of the code.
    EXPECT_LT(waited, kLimitMs + 2000);
    EXPECT_TRUE(s.Stalled());
    EXPECT_TRUE(log.Contains("pellow", "no data from the RIP"));
    // Given up for good: late bytes are not taken, and no second wait.
    m_h->qwWritten = 400;
    const uint64_t after = m_clock.NowMs();
    EXPECT_EQ(s.Read(buf.data(), 100), 0);
    EXPECT_EQ(m_clock.NowMs(), after);
    EXPECT_EQ(m_h->qwRead, 300);
}

// A clock whose sleeps let a slow writer put a few bytes into the ring now and then.
class TrickleClock final : public CClock
{
  public:
    TrickleClock(tag_SPOOL_HEADER* h, uint32_t everyMs, uint32_t bytes, uint64_t total)
        : m_h(h), m_every(everyMs), m_bytes(bytes), m_total(total)
    {
    }
    uint64_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { Pass(ms); }
    int64_t WallMs() override { return static_cast<int64_t>(m_now); }
    // A timed wait of ms lets ms pass here and then ends at once in real time.
    uint32_t RealWaitSliceMs(uint32_t ms) override
    {
        Pass(ms);
        return 0;
    }

  private:
    void Pass(uint32_t ms)
    {
        m_now += ms;
        if (m_now - m_lastWrite >= m_every && m_h->qwWritten < m_total) {
            m_h->qwWritten += m_bytes;
            m_lastWrite = m_now;
        }
    }

    tag_SPOOL_HEADER* m_h;
    uint32_t m_every, m_bytes;
    uint64_t m_total;
    uint64_t m_now = 1000000, m_lastWrite = 1000000;
};

TEST_F(SpoolMemory, ASlowWriterThatKeepsWritingIsNeverGivenUp)
{
    StallLimitScope limit(5000);
    Lay(1000, 0, 0, 0, 0);
    TrickleClock trickle(m_h, 4000, 10, 400); // 10 bytes every 4 s: 160 s for the whole read
    CClockScope scope(trickle);
    CExSpool s;
    s.AttachMemory(m_mem.data());
    std::vector<char> buf(400);
    int got = 0;
    while (got < 400) {
        const int n = s.Read(buf.data() + got, 400 - got);
        if (n <= 0) break;
        got += n;
    }
    EXPECT_EQ(got, 400);
    EXPECT_FALSE(s.Stalled());
    EXPECT_EQ(0, std::memcmp(buf.data(), Ring(), 400));
}

TEST_F(SpoolMemory, CountersNearTheirLimitsWrapWithoutHarm)
{
    // Counters another process may leave anywhere: the reader works modulo 2^32 and never overflows.
    struct Case
    {
        const char* what;
        uint64_t written;
        int64_t read;
        int expect;
    };
    const Case cases[] = {
        {"read counter at the signed maximum", static_cast<uint64_t>(INT64_MAX) + 100, INT64_MAX, 100},
        {"low word wraps between read and written", 0x100000020ull, 0xFFFFFFF0ll, 48},
        {"written behind read", 0x7FFFFFFFFFFFFF00ull - 16, 0x7FFFFFFFFFFFFF00ll, 0},
    };
    for (const Case& c : cases) {
        Lay(1000, 0, c.written, c.read, 1);
        CExSpool s;
        s.AttachMemory(m_mem.data());
        std::vector<char> buf(200);
        EXPECT_EQ(s.Read(buf.data(), 200), c.expect) << c.what;
        EXPECT_EQ(static_cast<uint64_t>(m_h->qwRead), static_cast<uint64_t>(c.read) + static_cast<uint64_t>(c.expect))
            << c.what;
    }
}

TEST_F(SpoolMemory, DoneAndEmptyReturnsAtOnce)
{
    Lay(1000, 10, 77, 77, 1);
    CExSpool s;
    s.AttachMemory(m_mem.data());
    const uint64_t before = m_clock.NowMs();
    char buf[10];
    EXPECT_EQ(s.Read(buf, 10), 0);
    EXPECT_EQ(m_clock.NowMs(), before);
}

TEST_F(SpoolMemory, ForwardSeekConsumesAndBackwardSeekDoesNot)
{
    Lay(4096, 0, 4000, 0, 1);
    CExSpool s;
    s.AttachMemory(m_mem.data());
    EXPECT_EQ(s.Seek(1000, 0), 1000);
    EXPECT_EQ(m_h->qwRead, 1000);
    EXPECT_EQ(s.Seek(500, 0), 1000);
    EXPECT_EQ(m_h->qwRead, 1000);
    EXPECT_EQ(s.Seek(24, 1), 1024);
    EXPECT_EQ(s.GetLength(), 0); // the job's total was left 0 here
}

TEST_F(SpoolMemory, HostileHeadersEndTheTransferAtOnce)
{
    struct Case
    {
        const char* what;
        uint32_t ringSize, offset;
        uint64_t written;
    };
    const Case cases[] = {
        {"ring size 0", 0, 0, 10},
        {"ring larger than the section", kSpoolRingMax + 1, 0, 10},
        {"offset at the ring size", 1000, 1000, 10},
        {"offset far outside", 1000, 0xFFFFFF00u, 10},
        {"more available than the ring holds", 1000, 0, 5000},
    };
    for (const Case& c : cases) {
        Lay(c.ringSize, c.offset, c.written, 0, 0);
        CExSpool s;
        s.AttachMemory(m_mem.data());
        const uint64_t before = m_clock.NowMs();
        char buf[64];
        EXPECT_EQ(s.Read(buf, 64), 0) << c.what;
        EXPECT_EQ(m_clock.NowMs(), before) << c.what;
        EXPECT_EQ(m_h->qwRead, 0) << c.what;
    }
}

TEST_F(SpoolMemory, WriterEndsTheWaitWithAStateAbove2)
{
    Lay(1000, 0, 0, 0, 0);
    CExSpool s;
    s.AttachMemory(m_mem.data());
    m_h->dwState = 3;
    char buf[8];
    EXPECT_EQ(s.Read(buf, 8), 0);
}

TEST_F(SpoolMemory, CloseAndDestructionStates)
{
    {
        Lay(1000, 0, 0, 0, 1);
        CExSpool s;
        s.AttachMemory(m_mem.data());
        s.Close(0);
        EXPECT_EQ(m_h->dwState, kSpoolStateDone);
        EXPECT_FALSE(s.IsAttached());
    }
    {
        Lay(1000, 0, 0, 0, 0);
        CExSpool s;
        s.AttachMemory(m_mem.data());
        s.Close(0);
        EXPECT_EQ(m_h->dwState, 0u);
    }
    {
        CExSpool s;
        s.AttachMemory(m_mem.data());
    }
    EXPECT_EQ(m_h->dwState, kSpoolStateDestroyed);
}

// A RIP sets its done flag after its last write; the job may end, and its stream close, in between. The state the
// close leaves says whether the job was read whole, whatever the order of the two sides' last steps.
TEST_F(SpoolMemory, CloseSaysDoneOnceTheWholeJobWasReadWhateverCameLast)
{
    struct Case
    {
        const char* what;
        int64_t total;  // the job's length as the RIP declares it
        int toRead;     // bytes the reader takes before it closes
        uint32_t done;  // the RIP's done flag at the close
        int code;       // the close code
        uint32_t state; // the state the close leaves
    } cases[] = {
        {"all read, the done flag not yet set", 600, 600, 0, 0, kSpoolStateDone},
        {"all read, the done flag set", 600, 600, 1, 0, kSpoolStateDone},
        {"all read, closed with another code", 600, 600, 0, 7, kSpoolStateDone},
        {"a byte short, the done flag not yet set", 600, 599, 0, 0, 0},
        {"a byte short, closed with another code", 600, 599, 0, 7, 7},
        {"no length declared, all written read", 0, 600, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Lay(1000, 0, 600, 0, 0);
        m_h->qwTotal = c.total;
        CExSpool s;
        s.AttachMemory(m_mem.data());
        std::vector<char> buf(size_t(c.toRead));
        ASSERT_EQ(s.Read(buf.data(), c.toRead), c.toRead) << c.what;
        m_h->dwWriterDone = c.done;
        s.Close(c.code);
        EXPECT_EQ(m_h->dwState, c.state) << c.what;
    }
}

TEST(ExSpool, OpenFailsWithoutTheSection)
{
    CExSpool s("pellow-absent-" + std::to_string(getpid()));
    EXPECT_EQ(s.Open("ignored", 1), 0);
    EXPECT_EQ(s.GetLength(), 0);
    char buf[4];
    EXPECT_EQ(s.Read(buf, 4), 0);
}

// A RIP killed mid-job frees its turn while the program still reads its job; a next RIP already waiting for the
// turn must not hold it in the meantime, or the program never sees the first one gone and waits for data that
// never comes, until the stall limit (here 20 s) gives the job up as a silent one.
TEST(ExSpool, ARipGoneIsSeenThoughTheNextRipWaitsForItsTurn)
{
    const std::string suffix = std::to_string(getpid());
    const std::string spool = "pellow-turn-spool-" + suffix, handover = "pellow-turn-handover-" + suffix;
    CExSpool::SetHandoverSectionName(handover);
    StallLimitScope limit(20000);
    CSpoolWriter writer(spool);
    ASSERT_TRUE(writer.Create(4096, 100000));
    const std::vector<char> bytes(300, 7);
    ASSERT_TRUE(writer.Write(bytes.data(), bytes.size()));

    CHandoverTurn first;
    ASSERT_TRUE(first.Take(handover, spool, 0)) << "no private folder for the turn's file";
    CExSpool stream(spool);
    ASSERT_EQ(stream.Open("ignored", 1), 1);

    bool nextHadTurn = false;
    std::thread next([&] {
        CHandoverTurn turn;
        nextHadTurn = turn.Take(handover, spool, 60000);
    });
    first.Release();                                             // the first RIP dies
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the next one tries the turn meanwhile

    CLogCapture log;
    std::vector<char> buf(1000);
    EXPECT_EQ(stream.Read(buf.data(), 1000), 300);
    EXPECT_TRUE(stream.Stalled());
    EXPECT_TRUE(log.Contains("pellow", "the RIP that streamed it is gone"));
    EXPECT_FALSE(log.Contains("pellow", "no data from the RIP"));

    // The next RIP has its turn only once the program has ended the job.
    stream.Close(kSpoolStateDone);
    CExSpool::LetTurnGo();
    next.join();
    EXPECT_TRUE(nextHadTurn);
    writer.Remove();
    CExSpool::SetHandoverSectionName({});
}

TEST(HostCallbacks, OneStreamForTheDriverOfTheProcess)
{
    CTestFolder folder;
    folder.AddBytes("f.bin", {10, 11, 12, 13, 14, 15});
    char buf[8] = {};
    EXPECT_EQ(ExStreamRead(buf, 4), 0); // none open
    EXPECT_EQ(ExStreamSeek(2, 0), 0);
    ASSERT_EQ(ExStreamOpen(folder.Path("f.bin").c_str(), 1), 1);
    EXPECT_EQ(ExStreamSeek(1, 2), 5);
    EXPECT_EQ(ExStreamRead(buf, 4), 1);
    EXPECT_EQ(buf[0], 15);
    EXPECT_EQ(ExStreamSeek(0, 0), 0);
    EXPECT_EQ(ExStreamRead(buf, 4), 4);
    EXPECT_EQ(buf[3], 13);
    // Opening again replaces the stream; any mode but 1 is the spool (absent here).
    CExSpool::SetDefaultSectionName("pellow-absent-" + std::to_string(getpid()));
    EXPECT_EQ(ExStreamOpen(folder.Path("f.bin").c_str(), 2), 0);
    EXPECT_EQ(ExStreamRead(buf, 4), 0);
    ExStreamClose();
    ExStreamClose();
    EXPECT_EQ(ExStreamRead(buf, 4), 0);
    CExSpool::SetDefaultSectionName({});
}
