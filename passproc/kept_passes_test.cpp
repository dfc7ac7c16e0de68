// The kept passes of a short job: what a replay sends, in which order, and what a refusal and a clear leave; the
// zeroed pages their buffers are made of.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "passproc/internal/kept_passes.h"

namespace {

struct Write
{
    int bank;
    std::vector<uint8_t> bytes;
};
std::vector<Write> g_writes;
int g_refuse = 0; // writes still to refuse

int Record(void*, int bank, unsigned char* data, unsigned len)
{
    if (g_refuse > 0) {
        --g_refuse;
        return 0;
    }
    g_writes.push_back({bank, std::vector<uint8_t>(data, data + len)});
    return 1;
}

// Keeps count passes of 64 bytes: pass i fills its buffer with i + 1, sends bytes 8 ... 24 from bank i % 2, and pass
// `empty` holds no data.
void KeepPasses(CKeptPasses& kept, int count, int empty = -1)
{
    for (int i = 0; i < count; ++i) {
        uint8_t* buffer = kept.NewBuffer(64, {});
        ASSERT_NE(buffer, nullptr);
        std::memset(buffer, i + 1, 64);
        tag_PASSIMG_DES sent{};
        sent.nPassIndex = uint32_t(i);
        sent.nState = 3;
        sent.nBank = uint32_t(i % 2);
        sent.pData = buffer;
        sent.nStartOffset = 8;
        sent.nEndOffset = 24;
        sent.bEmpty = i == empty ? 1 : 0;
        kept.KeepSent(sent);
    }
}

TEST(KeptPasses, ReplaySendsEveryKeptPassInOrderAndAgain)
{
    CKeptPasses kept;
    KeepPasses(kept, 3, 1);
    ASSERT_EQ(kept.Size(), 3u);
    EXPECT_EQ(kept.At(0).nState, 2u) << "kept as prepared";
    EXPECT_EQ(kept.Current(), nullptr) << "the buffer went with the kept pass";
    for (int round = 0; round < 2; ++round) {
        g_writes.clear();
        kept.StartReplay();
        EXPECT_TRUE(kept.Replaying());
        tag_PASSIMG_DES returned{};
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(kept.SendNext(&Record, nullptr, returned), 1);
            EXPECT_EQ(returned.nPassIndex, i);
            EXPECT_EQ(returned.nState, 3u);
        }
        EXPECT_EQ(kept.SendNext(&Record, nullptr, returned), 0) << "none left";
        // The empty pass is handed out but not written.
        ASSERT_EQ(g_writes.size(), 2u);
        EXPECT_EQ(g_writes[0].bank, 0);
        EXPECT_EQ(g_writes[0].bytes, std::vector<uint8_t>(16, 1));
        EXPECT_EQ(g_writes[1].bytes, std::vector<uint8_t>(16, 3));
    }
}

TEST(KeptPasses, ARefusedPassIsSentByTheNextCall)
{
    CKeptPasses kept;
    KeepPasses(kept, 2);
    kept.StartReplay();
    g_writes.clear();
    g_refuse = 1;
    tag_PASSIMG_DES returned{};
    EXPECT_EQ(kept.SendNext(&Record, nullptr, returned), CKeptPasses::kRefused);
    EXPECT_EQ(kept.SendNext(&Record, nullptr, returned), 1);
    EXPECT_EQ(returned.nPassIndex, 0u);
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].bytes, std::vector<uint8_t>(16, 1));
    // Without a callback a pass is handed out marked as not sent.
    EXPECT_EQ(kept.SendNext(nullptr, nullptr, returned), 1);
    EXPECT_EQ(returned.bNotSent, 1u);
}

TEST(KeptPasses, ClearTellsWhetherTheBufferInUseWasFreed)
{
    CKeptPasses kept;
    KeepPasses(kept, 2);
    const uint8_t* keptBuffer = kept.At(1).pData;
    EXPECT_TRUE(kept.Clear(keptBuffer, false));
    EXPECT_TRUE(kept.Empty());

    uint8_t other[4];
    const uint8_t* current = kept.NewBuffer(64, {});
    EXPECT_FALSE(kept.Clear(other, true));
    EXPECT_EQ(kept.Current(), nullptr);
    current = kept.NewBuffer(64, {});
    EXPECT_FALSE(kept.Clear(current, false)) << "the current buffer stays without withCurrent";
    EXPECT_EQ(kept.Current(), current);
    EXPECT_TRUE(kept.Clear(current, true));
}

int g_released = 0;
void CountRelease(void*, const uint8_t*, size_t)
{
    ++g_released;
}

// Buffers made ahead are handed out first, in order, while the size asked for is theirs; another size drops them,
// and so does the job end.
TEST(KeptPasses, BuffersMadeAheadComeFirst)
{
    CKeptPasses kept;
    uint8_t* first = kept.MakeAhead(64, {});
    uint8_t* second = kept.MakeAhead(64, {});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    TouchZeroedPages(first, 64);
    EXPECT_EQ(kept.NewBuffer(64, {}), first);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 64), std::vector<uint8_t>(64, 0)) << "still zero after the touch";
    EXPECT_EQ(kept.NewBuffer(64, {}), second);
    EXPECT_NE(kept.NewBuffer(64, {}), nullptr) << "made when none is left";

    // Dropped buffers pass their release guard.
    g_released = 0;
    kept.MakeAhead(64, {&CountRelease, nullptr});
    kept.NewBuffer(128, {});
    EXPECT_EQ(g_released, 1) << "another size drops the buffer made ahead";
    kept.MakeAhead(128, {&CountRelease, nullptr});
    kept.DropCurrent();
    EXPECT_EQ(g_released, 2) << "the job end drops it";
    EXPECT_EQ(kept.Current(), nullptr);
}

// Mapping pages in one call changes no byte: neither in the range, which starts and ends anywhere in a page, nor
// in the rest of the pages it shares (what an allocator keeps in front of a block).
TEST(ZeroedPages, MappingPagesChangesNoByte)
{
    constexpr size_t kPage = 4096;
    struct Case
    {
        size_t from, bytes;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {100, kPage}, {kPage - 1, 2}, {kPage, 2 * kPage}, {17, 3 * kPage - 17}};
    std::vector<uint8_t> block(4 * kPage);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> before = block;
    if (!MapPagesNow(block.data(), block.size()))
        GTEST_SKIP() << "this kernel cannot map pages in one call (it can from Linux 5.14)";
    for (const Case& c : cases) {
        EXPECT_TRUE(MapPagesNow(block.data() + c.from, c.bytes));
        EXPECT_EQ(block, before) << "from " << c.from << ", " << c.bytes << " bytes";
    }
}

// A fresh zeroed block of many pages stays zero when its pages are touched, in one call or page by page.
TEST(ZeroedPages, TouchedPagesStayZero)
{
    constexpr size_t kFresh = 3 * 1024 * 1024 + 5;
    ZeroedPages fresh = AllocZeroedPages(kFresh);
    ASSERT_NE(fresh, nullptr);
    TouchZeroedPages(fresh.get(), kFresh);
    EXPECT_EQ(std::vector<uint8_t>(fresh.get(), fresh.get() + kFresh), std::vector<uint8_t>(kFresh, 0));
}

} // namespace
