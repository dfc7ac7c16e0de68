#include "imagesrc/pellow/internal/print_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/testing/sanitizer.h"
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagesrc/pellow/testing/test_folder.h"

namespace {

std::vector<uint8_t> Content(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// Reads line y of a file of lines of `planes` planes of bpl bytes after a header, plane c of the caller's line
// from file plane order[c], pieces in file order as the image data source gives them.
bool ReadLine(CPrintFileReader& r, size_t header, size_t bpl, const std::vector<size_t>& order, size_t y,
              std::vector<uint8_t>& out)
{
    const size_t planes = order.size();
    out.assign(planes * bpl, 0xEE);
    std::vector<CPrintFileReader::Piece> pieces;
    for (size_t f = 0; f < planes; ++f)
        for (size_t c = 0; c < planes; ++c)
            if (order[c] == f) pieces.push_back({out.data() + c * bpl, header + (y * planes + f) * bpl, bpl});
    return r.ReadPieces(pieces.data(), pieces.size());
}

std::vector<uint8_t> ExpectedLine(const std::vector<uint8_t>& file, size_t header, size_t bpl,
                                  const std::vector<size_t>& order, size_t y)
{
    std::vector<uint8_t> line;
    for (size_t c = 0; c < order.size(); ++c) {
        const size_t at = header + (y * order.size() + order[c]) * bpl;
        line.insert(line.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + bpl));
    }
    return line;
}

} // namespace

TEST(PrintFileReader, EveryPassDeliversTheSameBytesWhicheverWayItReads)
{
    // Lines of 3,000 bytes do not divide the 2 MB regions: some lines straddle two of them.
    const size_t header = 48, bpl = 1000;
    const std::vector<size_t> order = {2, 0, 1};
    const size_t lines = 2100;
    const std::vector<uint8_t> file = Content(header + lines * order.size() * bpl);
    CTestFolder folder;
    folder.AddBytes("f.prt", file);
    CPrintFileReader r;
    ASSERT_EQ(r.Open(folder.Path("f.prt").c_str(), 1), 1);
    EXPECT_EQ(r.GetLength(), static_cast<int64_t>(file.size()));
    std::vector<uint8_t> got(header);
    ASSERT_EQ(r.Read(reinterpret_cast<char*>(got.data()), static_cast<int>(header)), static_cast<int>(header));
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t y = 0; y < lines; ++y) {
            ASSERT_TRUE(ReadLine(r, header, bpl, order, y, got)) << pass << "/" << y;
            ASSERT_EQ(got, ExpectedLine(file, header, bpl, order, y)) << pass << "/" << y;
        }
        if (pass == 0) {
            // A first pass reads by call only: no page of a new mapping is touched.
            EXPECT_EQ(r.MappedReads(), 0u);
            EXPECT_EQ(r.CallReads(), lines + 1); // and the header
        }
    }
    // Every later pass comes out of the one mapping.
    EXPECT_EQ(r.MappedReads(), 2 * lines);
}

TEST(PrintFileReader, PlanesAskedOneByOneAreReadOnceByCallInTheFirstPass)
{
    const size_t header = 16, bpl = 700;
    const std::vector<size_t> order = {0, 1, 2, 3};
    const size_t lines = 1000; // 2.8 MB: two regions
    const std::vector<uint8_t> file = Content(header + lines * order.size() * bpl);
    CTestFolder folder;
    folder.AddBytes("f.prt", file);
    CPrintFileReader r;
    ASSERT_EQ(r.Open(folder.Path("f.prt").c_str(), 1), 1);
    std::vector<uint8_t> plane(bpl);
    ASSERT_EQ(r.Read(reinterpret_cast<char*>(plane.data()), static_cast<int>(header)), static_cast<int>(header));
    for (size_t y = 0; y < lines; ++y)
        for (size_t c = 0; c < order.size(); ++c) {
            const size_t at = header + (y * order.size() + c) * bpl;
            const CPrintFileReader::Piece p{plane.data(), at, bpl};
            ASSERT_TRUE(r.ReadPieces(&p, 1));
            ASSERT_EQ(0, std::memcmp(plane.data(), file.data() + at, bpl)) << y << "/" << c;
        }
    EXPECT_EQ(r.MappedReads(), 0u);
    const CPrintFileReader::Piece again{plane.data(), header, bpl};
    ASSERT_TRUE(r.ReadPieces(&again, 1));
    EXPECT_EQ(r.MappedReads(), 1u);
}

TEST(PrintFileReader, AFileCutUnderTheReaderGivesFailedReadsWithoutASignal)
{
    if (kUnderThreadSanitizer) GTEST_SKIP() << kSignalGuardSkipReason;
    struct Case
    {
        const char* what;
        int passesBefore; // 0: the cut bytes are read by call; 1: out of the mapping
    };
    const Case cases[] = {{"read by call", 0}, {"read from the mapping", 1}};
    const size_t bpl = 4096;
    const std::vector<size_t> order = {1, 0};
    const size_t lines = 300; // 2.4 MB
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = Content(lines * order.size() * bpl);
        CTestFolder folder;
        folder.AddBytes("f.prt", file);
        CPrintFileReader r;
        ASSERT_EQ(r.Open(folder.Path("f.prt").c_str(), 1), 1) << c.what;
        std::vector<uint8_t> got;
        for (int pass = 0; pass < c.passesBefore; ++pass)
            for (size_t y = 0; y < lines; ++y)
                ASSERT_TRUE(ReadLine(r, 0, bpl, order, y, got)) << c.what;
        const uint64_t mappedBefore = r.MappedReads();
        // Keep 100 lines. (Within the last page a mapping shows the cut bytes as zeros; whole pages are gone.)
        ASSERT_EQ(truncate(folder.Path("f.prt").c_str(), 100 * 2 * bpl), 0) << c.what;
        ASSERT_TRUE(ReadLine(r, 0, bpl, order, 99, got)) << c.what;
        EXPECT_EQ(got, ExpectedLine(file, 0, bpl, order, 99)) << c.what;
        EXPECT_FALSE(ReadLine(r, 0, bpl, order, 100, got)) << c.what;
        EXPECT_FALSE(ReadLine(r, 0, bpl, order, 250, got)) << c.what;
        if (c.passesBefore > 0) {
            EXPECT_GT(r.MappedReads(), mappedBefore) << c.what;
        }
    }
}

TEST(PrintFileReader, RefusesWhatIsNoPrintFileAndPiecesBeyondTheEnd)
{
    CTestFolder folder;
    folder.AddBytes("empty.prt", {});
    folder.AddBytes("f.prt", Content(1000));
    ASSERT_EQ(::mkfifo(folder.Path("pipe.prt").c_str(), 0600), 0);
    for (const char* name : {"empty.prt", "pipe.prt", "missing.prt", ""}) {
        CPrintFileReader r;
        EXPECT_EQ(r.Open(folder.Path(name).c_str(), 1), 0) << name;
    }
    CPrintFileReader r;
    ASSERT_EQ(r.Open(folder.Path("f.prt").c_str(), 1), 1);
    std::vector<uint8_t> buf(100);
    const CPrintFileReader::Piece cases[] = {
        {buf.data(), 950, 100},
        {buf.data(), 1000, 1},
        {buf.data(), UINT64_MAX - 10, 50},
    };
    for (const CPrintFileReader::Piece& p : cases)
        EXPECT_FALSE(r.ReadPieces(&p, 1)) << p.offset;
    // The stream view: reads stop at the end, seeks from the end count back.
    EXPECT_EQ(r.Seek(10, 2), 990);
    EXPECT_EQ(r.Read(reinterpret_cast<char*>(buf.data()), 100), 10);
    EXPECT_EQ(r.Read(reinterpret_cast<char*>(buf.data()), 100), 0);
}
