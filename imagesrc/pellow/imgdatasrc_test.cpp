#include "imagesrc/pellow/imgdatasrc.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/log.h"
#include "platform/kernel/testing/sanitizer.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "imagesrc/pellow/internal/exstream.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "imagesrc/pellow/writers/spool_writer.h"
#include "platform/kernel/clock.h"

extern char** environ;

namespace {

// A program folder whose RIP descriptions the process-wide manager holds for the test.
RdvLayout Description(uint32_t sig, uint32_t headerSize, const char* ext, std::vector<std::vector<uint32_t>> tables)
{
    RdvLayout s;
    s.signature = sig;
    s.headerSize = headerSize;
    s.ext = ext;
    s.name = ext;
    s.tables = std::move(tables);
    return s;
}

class SourceTest : public ::testing::Test
{
  protected:
    void Reload()
    {
        CImgDataSrc probe;
        probe.Init(m_folder.Home().c_str());
        CImgDataSrc::GetRipMan()->EnumAllRiptype(m_folder.RipFolder().c_str());
    }
    std::string Write(const char* name, const PrintFileLayout& desc)
    {
        const std::string path = m_folder.Path(name);
        const int32_t bpl = BytesPerLineOf(desc);
        EXPECT_TRUE(WritePrintFile(path, desc, [bpl](int y, int p, uint8_t* out) { FillPattern(y, p, out, bpl); }));
        return path;
    }
    static std::vector<uint8_t> Expected(int line, int filePlane, int32_t bpl)
    {
        std::vector<uint8_t> v(static_cast<size_t>(bpl));
        FillPattern(line, filePlane, v.data(), bpl);
        return v;
    }

    // The live jobs' spool section of this test's own ("NAME-PID") and the RIP's stall limit (0: none), set for the
    // test and put back at its end (TearDown), however it ends.
    static std::string UseLiveSection(const char* name, uint32_t stallLimitMs = 0)
    {
        const std::string section = std::string(name) + "-" + std::to_string(getpid());
        CExSpool::SetDefaultSectionName(section);
        CExSpool::SetStallLimitMs(stallLimitMs);
        return section;
    }
    void TearDown() override
    {
        CExSpool::SetStallLimitMs(0);
        CExSpool::SetDefaultSectionName({});
    }
    // The header of a one-plane job of ten lines of 80 pixels (10 bytes) at yDpi, in the own-header format the
    // folder's layout reads.
    std::vector<uint8_t> TenLineHeader(int32_t yDpi)
    {
        m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{0}}));
        Reload();
        PrintFileLayout desc;
        desc.width = 80;
        desc.height = 10;
        desc.yDpi = yDpi;
        return BuildPrintHeader(desc);
    }

    CTestFolder m_folder;
};

struct KindCase
{
    const char* name;
    PrintHeaderKind kind;
    uint32_t fileSig; // first four bytes for Generic48 and General
    uint32_t descSig; // the description's signature
    uint32_t headerSize;
    const char* ext;
    int32_t width, height, planes, bits, xDpi, yDpi, bytesPerLine;
    uint32_t extra;
    uint32_t infoSig; // what the image information reports
    uint32_t infoExtra;
    std::vector<uint32_t> table;
};

const KindCase kKinds[] = {
    {"own 48",
     PrintHeaderKind::Own48,
     0,
     kSigOwnHeader,
     48,
     "prt",
     100,
     7,
     4,
     2,
     360,
     720,
     0,
     0,
     kSigOwnHeader,
     0,
     {3, 2, 1, 0}},
    {"generic 48",
     PrintHeaderKind::Generic48,
     0xC0FFEE,
     0xC0FFEE,
     48,
     "gen",
     61,
     5,
     3,
     1,
     720,
     360,
     0,
     77,
     0xC0FFEE,
     77,
     {1, 2, 0}},
    {"280 bytes",
     PrintHeaderKind::Header280,
     0,
     kSigHeader280,
     280,
     "prn",
     33,
     6,
     2,
     4,
     720,
     540,
     0,
     0,
     kSigHeader280,
     0,
     {1, 0}},
    {"152 bytes",
     PrintHeaderKind::Header152,
     0,
     kSigHeader152,
     152,
     "prc",
     1500,
     3,
     1,
     1,
     180,
     180,
     0,
     0,
     kSigHeader152,
     0,
     {0}},
    {"general 64",
     PrintHeaderKind::General,
     0xABCD0000,
     0xABCD0000,
     64,
     "gpf",
     40,
     9,
     5,
     2,
     360,
     360,
     12,
     9,
     0xABCD0000,
     9,
     {4, 0, 3, 1, 2}},
};

PrintFileLayout LayoutOf(const KindCase& k)
{
    PrintFileLayout s;
    s.kind = k.kind;
    s.signature = k.fileSig;
    s.headerSize = k.headerSize;
    s.width = k.width;
    s.height = k.height;
    s.planes = k.planes;
    s.bitsPerPixel = k.bits;
    s.xDpi = k.xDpi;
    s.yDpi = k.yDpi;
    s.bytesPerLine = k.bytesPerLine;
    s.extra = k.extra;
    return s;
}

} // namespace

TEST_F(SourceTest, EveryHeaderKindYieldsItsLinesAndPlanes)
{
    for (const KindCase& k : kKinds)
        m_folder.AddRdv(std::string(k.ext) + ".rdv", Description(k.descSig, k.headerSize, k.ext, {k.table}));
    Reload();
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        const PrintFileLayout desc = LayoutOf(k);
        const int32_t bpl = BytesPerLineOf(desc);
        const std::string path = Write((std::string("image.") + k.ext).c_str(), desc);
        for (unsigned mode : {1u, 5u}) {
            SCOPED_TRACE(mode);
            CImgDataSrc src;
            src.Init(m_folder.Home().c_str());
            ASSERT_EQ(src.OpenImg(path.c_str(), mode), 1) << ImageOpenErrorText(src.GetOpenError());
            const tag_PRT_IMAGE_INFO& info = *src.GetImageInfo();
            EXPECT_EQ(static_cast<void*>(src.GetImageInfo()), static_cast<void*>(&src));
            EXPECT_EQ(info.dwSignature, k.infoSig);
            EXPECT_EQ(info.nXDpi, k.xDpi);
            EXPECT_EQ(info.nYDpi, k.yDpi);
            EXPECT_EQ(info.nWidth, k.width);
            EXPECT_EQ(info.nHeight, k.height);
            EXPECT_EQ(info.nPlanes, k.planes);
            EXPECT_EQ(info.nBytesPerLine, bpl);
            EXPECT_EQ(info.nBitsPerPixel, bpl * 8 / k.width);
            EXPECT_EQ(info.dwExtra, k.infoExtra);
            EXPECT_EQ(info.dwFlags, 0u);
            EXPECT_STREQ(src.GetImageRipItem()->szExt, k.ext);
            EXPECT_EQ(src.GetDataSize(), static_cast<int64_t>(bpl) * k.planes * k.height);
            EXPECT_EQ(src.GetPellowLock(), 1);
            std::vector<uint8_t> one(static_cast<size_t>(bpl)), all(static_cast<size_t>(bpl) * k.planes);
            for (int line = 0; line < k.height; ++line) {
                const int fileLine = mode == 5 ? k.height - 1 - line : line;
                for (int c = 0; c < k.planes; ++c) {
                    ASSERT_EQ(src.GetLineData(one.data(), line, c, 0), 1);
                    EXPECT_EQ(one, Expected(fileLine, static_cast<int>(k.table[c]), bpl)) << line << "/" << c;
                }
                ASSERT_EQ(src.GetLineData(all.data(), line, -1, 0), 1);
                for (int c = 0; c < k.planes; ++c)
                    EXPECT_EQ(0, std::memcmp(all.data() + c * bpl,
                                             Expected(fileLine, static_cast<int>(k.table[c]), bpl).data(), bpl));
                // noFlip addresses the file's own order.
                ASSERT_EQ(src.GetLineData(one.data(), line, 0, 1), 1);
                EXPECT_EQ(one, Expected(line, static_cast<int>(k.table[0]), bpl));
            }
            src.Close();
            EXPECT_EQ(src.GetPellowLock(), 0);
            EXPECT_EQ(src.GetImageRipItem(), nullptr);
        }
    }
}

TEST_F(SourceTest, LinesBeyondTheImageAndPlanesBeyondTheCountAreBlank)
{
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{0, 1}}));
    Reload();
    PrintFileLayout desc;
    desc.width = 64;
    desc.height = 4;
    desc.planes = 2;
    const std::string path = Write("a.prt", desc);
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    ASSERT_EQ(src.OpenImg(path.c_str(), 1), 1);
    std::vector<uint8_t> buf(16, 0xEE);
    ASSERT_EQ(src.GetLineData(buf.data(), 2, 1, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 8), Expected(2, 1, 8));
    std::fill(buf.begin(), buf.end(), 0xEE);
    EXPECT_EQ(src.GetLineData(buf.data(), 4, -1, 0), 1);
    EXPECT_EQ(buf, std::vector<uint8_t>(16, 0));
    // The cached line survives a request beyond the height.
    ASSERT_EQ(src.GetLineData(buf.data(), 2, 1, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 8), Expected(2, 1, 8));
    std::fill(buf.begin(), buf.end(), 0xEE);
    EXPECT_EQ(src.GetLineData(buf.data(), 1, 5, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(src.GetLineData(buf.data(), -1, 0, 0), 0);
    // Another open on an open source is refused without touching it.
    EXPECT_EQ(src.OpenImg(path.c_str(), 1), 0);
    EXPECT_EQ(src.GetOpenError(), EImageOpen::AlreadyOpen);
    EXPECT_EQ(src.GetLineData(buf.data(), 0, 0, 0), 1);
}

TEST_F(SourceTest, ResolutionSnapsToTheEncoder)
{
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{0}}));
    Reload();
    struct Case
    {
        int32_t dpi;
        float encoder;
        int32_t reported;
        uint32_t flags;
    };
    const Case cases[] = {{360, 720, 360, 0}, {300, 720, 360, 256}, {1440, 720, 720, 256},
                          {180, 720, 180, 0}, {600, 1200, 600, 0},  {720, 0.0f, 720, 0}};
    for (const Case& c : cases) {
        PrintFileLayout desc;
        desc.width = 8;
        desc.height = 1;
        desc.xDpi = c.dpi;
        const std::string path = Write("s.prt", desc);
        CImgDataSrc src;
        src.Init(m_folder.Home().c_str());
        src.SetSystemEncDPI(c.encoder);
        ASSERT_EQ(src.OpenImg(path.c_str(), 1), 1);
        EXPECT_EQ(src.GetImageInfo()->nXDpi, c.reported) << c.dpi << " at " << c.encoder;
        EXPECT_EQ(src.GetImageInfo()->dwFlags, c.flags) << c.dpi << " at " << c.encoder;
    }
}

TEST_F(SourceTest, SignatureRangesAndTheDefaultPickTheLayout)
{
    m_folder.AddRdv("prn.rdv", Description(kSigHeader280, 280, "prn", {{0}}));
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{0}}));
    m_folder.AddRdv("adj.rdv", Description(kSigAdjustFile, 48, "adj", {}));
    Reload();
    // A 280-byte file under the own extension: the first word 720 picks the 280-byte description.
    PrintFileLayout h280;
    h280.kind = PrintHeaderKind::Header280;
    h280.width = 16;
    h280.height = 2;
    h280.xDpi = 720;
    const std::string path280 = Write("as.prt", h280);
    // An adjust file opens without a table although its signature lies in the 152-byte range.
    PrintFileLayout adj;
    adj.kind = PrintHeaderKind::Generic48;
    adj.signature = kSigAdjustFile;
    adj.width = 24;
    adj.height = 3;
    adj.planes = 6;
    const std::string pathAdj = Write("p.adj", adj);
    // An unknown signature without a default has no description.
    PrintFileLayout unknown = adj;
    unknown.signature = 0x7777777;
    const std::string pathUnknown = Write("u.prt", unknown);

    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    ASSERT_EQ(src.OpenImg(path280.c_str(), 1), 1);
    EXPECT_EQ(src.GetImageInfo()->dwSignature, kSigHeader280);
    EXPECT_EQ(src.GetImageInfo()->nBytesPerLine, 2);
    src.Close();
    ASSERT_EQ(src.OpenImg(pathAdj.c_str(), 1), 1);
    EXPECT_EQ(src.GetImageInfo()->dwSignature, kSigAdjustFile);
    std::vector<uint8_t> line(3 * 6);
    ASSERT_EQ(src.GetLineData(line.data(), 1, -1, 0), 1);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(0, std::memcmp(line.data() + p * 3, Expected(1, p, 3).data(), 3));
    src.Close();
    EXPECT_EQ(src.OpenImg(pathUnknown.c_str(), 1), 0);
    EXPECT_EQ(src.GetOpenError(), EImageOpen::NoDescription);

    // With a default naming the own description, the same file reads as a generic 48-byte header.
    const uint32_t def = kSigOwnHeader;
    m_folder.AddBytes("Driver/RIP/default",
                      {reinterpret_cast<const uint8_t*>(&def), reinterpret_cast<const uint8_t*>(&def) + 4});
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{0}, {0, 1, 2, 3, 4, 5}}));
    Reload();
    ASSERT_EQ(src.OpenImg(pathUnknown.c_str(), 1), 1);
    EXPECT_EQ(src.GetImageInfo()->dwSignature, 0x7777777u);
    EXPECT_EQ(src.GetImageInfo()->nPlanes, 6);
}

TEST_F(SourceTest, DamagedFilesAndHostileHeadersAreRefused)
{
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", IdentityTables(1, 15)));
    m_folder.AddRdv("gpf.rdv", Description(0x99990000, 64, "gpf", IdentityTables(1, 15)));
    m_folder.AddRdv("tiny.rdv", Description(0x88880000, 2, "tny", {{0}}));
    m_folder.AddRdv("wide.rdv", Description(0x77770000, 300, "wid", {{0}}));
    m_folder.AddRdv("nsx.rdv", Description(0x66660000, 48, "nsx", IdentityTables(1, 5)));
    m_folder.AddRdv("bad.rdv", Description(0x55550000, 48, "bad", {{0, 1, 2, 7}}));
    m_folder.AddRdv("p28.rdv", Description(kSigHeader280, 280, "p28", IdentityTables(1, 15)));
    Reload();

    auto own = [](auto change) {
        PrintFileLayout s;
        s.width = 32;
        s.height = 4;
        s.planes = 2;
        change(s);
        return s;
    };
    struct Case
    {
        const char* what;
        const char* file;
        PrintFileLayout desc;
        EImageOpen error;
        unsigned mode = 1;
    };
    std::vector<Case> cases = {
        {"X dpi 0", "a.prt", own([](PrintFileLayout& s) { s.xDpi = 0; }), EImageOpen::BadHeaderValues},
        {"X dpi negative", "a.prt", own([](PrintFileLayout& s) { s.xDpi = -360; }), EImageOpen::BadHeaderValues},
        {"Y dpi 0", "a.prt", own([](PrintFileLayout& s) { s.yDpi = 0; }), EImageOpen::BadHeaderValues},
        {"no planes", "a.prt", own([](PrintFileLayout& s) { s.planes = 0; }), EImageOpen::BadHeaderValues},
        {"16 planes", "a.prt", own([](PrintFileLayout& s) { s.planes = 16; }), EImageOpen::BadHeaderValues},
        {"a billion planes", "a.prt", own([](PrintFileLayout& s) {
             s.planes = 1000000000;
             s.height = 0;
         }),
         EImageOpen::BadHeaderValues},
        {"negative planes", "a.prt", own([](PrintFileLayout& s) {
             s.planes = -3;
             s.height = 0;
         }),
         EImageOpen::BadHeaderValues},
        {"bytes per line 0", "a.prt", own([](PrintFileLayout& s) {
             s.bytesPerLine = -1;
             s.height = 0;
         }),
         EImageOpen::BadHeaderValues},
        {"line larger than memory sense", "a.prt", own([](PrintFileLayout& s) {
             s.bytesPerLine = 0x7FFFFFFF;
             s.planes = 15;
             s.height = 0;
         }),
         EImageOpen::BadHeaderValues},
        {"negative height", "a.prt", own([](PrintFileLayout& s) { s.height = -5; }), EImageOpen::BadHeaderValues},
        {"negative width", "a.gpf", own([](PrintFileLayout& s) {
             s.kind = PrintHeaderKind::General;
             s.signature = 0x99990000;
             s.headerSize = 64;
             s.width = -8;
             s.bytesPerLine = 4;
             s.height = 0;
         }),
         EImageOpen::BadHeaderValues},
        {"280 width times bits overflows", "a.p28", own([](PrintFileLayout& s) {
             s.kind = PrintHeaderKind::Header280;
             s.xDpi = 720;
             s.width = 0x7FFFFFFF;
             s.bitsPerPixel = 64;
             s.height = 0;
             s.bytesPerLine = 1;
         }),
         EImageOpen::BadHeaderValues},
        {"description header size 2", "a.tny", own([](PrintFileLayout& s) {
             s.kind = PrintHeaderKind::Generic48;
             s.signature = 0x88880000;
         }),
         EImageOpen::BadHeaderSize},
        {"description header size 300", "a.wid", own([](PrintFileLayout& s) {
             s.kind = PrintHeaderKind::Generic48;
             s.signature = 0x77770000;
         }),
         EImageOpen::BadHeaderSize},
        {"6 planes without a table", "a.nsx", own([](PrintFileLayout& s) {
             s.kind = PrintHeaderKind::Generic48;
             s.signature = 0x66660000;
             s.planes = 6;
         }),
         EImageOpen::NoPlaneTable},
        {"table entry beyond the planes", "a.bad", own([](PrintFileLayout& s) {
             s.kind = PrintHeaderKind::Generic48;
             s.signature = 0x55550000;
             s.planes = 4;
         }),
         EImageOpen::BadPlaneTable},
        {"no description for the extension", "a.xyz", own([](PrintFileLayout&) {}), EImageOpen::NoDescription},
        {"bottom-up spool", "a.prt", own([](PrintFileLayout&) {}), EImageOpen::BadMode, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_folder.Path(c.file);
        const std::vector<uint8_t> header = BuildPrintHeader(c.desc);
        std::vector<uint8_t> bytes = header;
        bytes.resize(bytes.size() + 256, 0x11);
        m_folder.AddBytes(c.file, bytes);
        CImgDataSrc src;
        src.Init(m_folder.Home().c_str());
        EXPECT_EQ(src.OpenImg(path.c_str(), c.mode), 0);
        EXPECT_EQ(src.GetOpenError(), c.error) << ImageOpenErrorText(src.GetOpenError());
        EXPECT_EQ(src.GetPellowLock(), 0);
        EXPECT_EQ(src.GetImageRipItem(), nullptr);
    }

    // Truncated headers and empty files.
    PrintFileLayout good = own([](PrintFileLayout&) {});
    std::vector<uint8_t> header = BuildPrintHeader(good);
    const std::pair<const char*, size_t> cuts[] = {{"empty", 0}, {"3 bytes", 3}, {"20 bytes", 20}};
    for (const auto& [what, size] : cuts) {
        SCOPED_TRACE(what);
        m_folder.AddBytes("cut.prt", {header.begin(), header.begin() + static_cast<long>(size)});
        CImgDataSrc src;
        src.Init(m_folder.Home().c_str());
        EXPECT_EQ(src.OpenImg(m_folder.Path("cut.prt").c_str(), 1), 0);
        EXPECT_NE(src.GetOpenError(), EImageOpen::Ok);
    }
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    EXPECT_EQ(src.OpenImg(m_folder.Path("missing.prt").c_str(), 1), 0);
    EXPECT_EQ(src.GetOpenError(), EImageOpen::StreamFailed);
}

TEST_F(SourceTest, AShortLineIsAFailureNeverStaleData)
{
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{0, 1}}));
    Reload();
    PrintFileLayout desc;
    desc.width = 80; // 10 bytes a plane, 20 a line
    desc.height = 100;
    desc.planes = 2;
    desc.yDpi = 50;
    const std::string path = Write("t.prt", desc);
    // Keep 10 whole lines and half of the eleventh.
    ASSERT_EQ(truncate(path.c_str(), 48 + 10 * 20 + 10), 0);
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    ASSERT_EQ(src.OpenImg(path.c_str(), 1), 1);
    std::vector<uint8_t> buf(20);
    ASSERT_EQ(src.GetLineData(buf.data(), 9, 0, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 10), Expected(9, 0, 10));
    EXPECT_EQ(src.GetLineData(buf.data(), 10, 0, 0), 0); // half a line
    EXPECT_EQ(src.GetLineData(buf.data(), 30, 0, 0), 0); // missing, 70 lines from the end
    std::fill(buf.begin(), buf.end(), 0xEE);
    {
        // Printed blank, and said once (not once a line).
        CLogCapture log;
        EXPECT_EQ(src.GetLineData(buf.data(), 60, -1, 0), 1); // missing within the last inch: blank
        EXPECT_EQ(src.GetLineData(buf.data(), 61, -1, 0), 1);
        size_t said = 0;
        for (const CLogCapture::Line& l : log.Lines())
            said += l.level == LogLevel::Warning &&
                    l.message.find("line 60 of 100 is missing and prints blank") != std::string::npos;
        EXPECT_EQ(said, 1u);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    EXPECT_EQ(buf, std::vector<uint8_t>(20, 0));
    ASSERT_EQ(src.GetLineData(buf.data(), 9, 1, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 10), Expected(9, 1, 10));
}

TEST_F(SourceTest, WideCharacterPathsAndFolders)
{
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{0}}));
    Reload();
    PrintFileLayout desc;
    desc.width = 8;
    desc.height = 2;
    const std::string path = Write("\xE5\x9B\xBE\xE5\x83\x8F.prt", desc); // two CJK characters, UTF-8
    const std::wstring home(m_folder.Home().begin(), m_folder.Home().end());
    const std::wstring wide = home + L"/\u56FE\u50CF.prt";
    CImgDataSrc src;
    src.Init(home.c_str());
    EXPECT_EQ(src.GetRipFolder(), m_folder.RipFolder());
    ASSERT_EQ(src.OpenImg(wide.c_str(), 1), 1);
    EXPECT_EQ(src.GetImageInfo()->nHeight, 2);
}

// ---------------------------------------------------------------------------------------------------------------
// Driver-backed images.

class DriverTest : public SourceTest
{
  protected:
    void SetUp() override
    {
        std::filesystem::copy_file(PELLOW_TEST_DRIVER, m_folder.RipFolder() + "libPellowTestIgd.so");
        m_folder.AddBytes("a.tig", TestDriverFile(20, 4, 3));
        m_folder.AddBytes("b.tig", TestDriverFile(12, 2, 3));
    }
    void AddDriverRdv(const char* driver)
    {
        RdvLayout s = Description(0x44474954, 16, "tig", IdentityTables(1, 4));
        s.driver = driver;
        m_folder.AddRdv("tig.rdv", s);
    }
};

TEST_F(DriverTest, DriverDeliversLinesWithoutAPlaneTable)
{
    AddDriverRdv("PellowTestIgd.dll");
    Reload();
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    ASSERT_EQ(src.OpenImg(m_folder.Path("a.tig").c_str(), 5), 1) << ImageOpenErrorText(src.GetOpenError());
    EXPECT_TRUE(src.IsDriverInUse());
    const tag_PRT_IMAGE_INFO& info = *src.GetImageInfo();
    EXPECT_EQ(info.nXDpi, 360); // 300 snapped
    EXPECT_EQ(info.dwFlags, kImageFlagXSnapped);
    EXPECT_EQ(info.nBitsPerPixel, 1); // reported as 0: one bit a pixel
    EXPECT_EQ(info.dwExtra, 1u);
    EXPECT_EQ(src.GetDataSize(), 3 * 3 * 4);
    std::vector<uint8_t> all(9);
    // Bottom-up: line 0 is the file's last; the driver's own plane order (reversed) comes through as it is.
    ASSERT_EQ(src.GetLineData(all.data(), 0, -1, 0), 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(0, std::memcmp(all.data() + 3 * c, Expected(3, 2 - c, 3).data(), 3));
    EXPECT_EQ(src.GetLineData(all.data(), 4, 0, 1), 0); // the driver's own answer
    src.Close();
    EXPECT_FALSE(src.IsDriverInUse());
}

TEST_F(DriverTest, DriverNamesWithAPathAreNeverLoaded)
{
    for (const char* name : {"../RIP/libPellowTestIgd.so", "/tmp/libPellowTestIgd.so", "sub/PellowTestIgd.dll",
                             "..\\PellowTestIgd.dll", ".."}) {
        SCOPED_TRACE(name);
        AddDriverRdv(name);
        Reload();
        CImgDataSrc src;
        src.Init(m_folder.Home().c_str());
        const CLogCapture log;
        EXPECT_EQ(src.OpenImg(m_folder.Path("a.tig").c_str(), 1), 0);
        EXPECT_EQ(src.GetOpenError(), EImageOpen::NoDescription);
        EXPECT_FALSE(src.IsDriverInUse());
        EXPECT_TRUE(log.Contains("pellow", std::string("its driver \"") + name + "\" is not a bare file name"));
    }
}

TEST_F(DriverTest, AFailedDriverFallsBackToDirectReading)
{
    AddDriverRdv("PellowTestIgd.dll");
    // A driverless description of the same extension reads the file itself (as a general 16-byte header).
    m_folder.AddRdv("tig2.rdv", Description(0x44474954, 16, "tig", IdentityTables(1, 4)));
    Reload();
    m_folder.AddBytes("nostart.tig", TestDriverFile(20, 4, 3));
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    EXPECT_EQ(src.OpenImg(m_folder.Path("nostart.tig").c_str(), 1), 0);
    EXPECT_FALSE(src.IsDriverInUse());
    EXPECT_EQ(src.GetOpenError(), EImageOpen::BadHeaderValues); // its header is not a general layout
}

TEST_F(DriverTest, TwoSourcesNeverShareOrClearEachOthersDriver)
{
    AddDriverRdv("PellowTestIgd.dll");
    Reload();
    CImgDataSrc a, b;
    a.Init(m_folder.Home().c_str());
    b.Init(m_folder.Home().c_str());
    ASSERT_EQ(a.OpenImg(m_folder.Path("a.tig").c_str(), 1), 1);
    // The driver keeps one image: the second source is refused and leaves the first alone.
    EXPECT_EQ(b.OpenImg(m_folder.Path("b.tig").c_str(), 1), 0);
    b.Close();
    std::vector<uint8_t> all(9);
    ASSERT_EQ(a.GetLineData(all.data(), 2, -1, 0), 1);
    EXPECT_EQ(0, std::memcmp(all.data(), Expected(2, 2, 3).data(), 3));
    a.Close();
    ASSERT_EQ(b.OpenImg(m_folder.Path("b.tig").c_str(), 1), 1);
    EXPECT_EQ(b.GetImageInfo()->nWidth, 12);
}

// ---------------------------------------------------------------------------------------------------------------
// A live job through the spool ring, written by another process.

TEST_F(SourceTest, LiveJobThroughTheSpoolArrivesWhole)
{
    const std::string section = UseLiveSection("pellow-test");
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{2, 0, 1}}));
    Reload();
    PrintFileLayout desc;
    desc.width = 1000; // 125 bytes a plane
    desc.height = 301;
    desc.planes = 3;
    const std::string path = Write("job.prt", desc);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));

    // The ring is far smaller than the job, and the chunks do not divide it: it wraps, and the last chunk is short.
    CSpoolWriter job(section);
    ASSERT_TRUE(job.Create(4099, size));
    pid_t child = 0;
    const std::string chunk = "777";
    char* argv[] = {const_cast<char*>(PELLOW_SPOOL_FEED), const_cast<char*>("--attach"),
                    const_cast<char*>("--section"),       const_cast<char*>(section.c_str()),
                    const_cast<char*>("--chunk"),         const_cast<char*>(chunk.c_str()),
                    const_cast<char*>(path.c_str()),      nullptr};
    ASSERT_EQ(posix_spawn(&child, PELLOW_SPOOL_FEED, nullptr, nullptr, argv, environ), 0);
    // Should the writer die, end the job in its place so that the reader stops waiting and the test fails.
    int status = -1;
    std::thread watcher([&] {
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) SpoolStore(job.Header()->dwWriterDone, 1u);
    });

    CVirtualClock clock;
    CClockScope scope(clock);
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    // No ASSERT until the watcher is joined: every path below ends the reader, which lets the writer go.
    const bool opened = src.OpenImg("live-job", 2) == 1;
    EXPECT_TRUE(opened) << ImageOpenErrorText(src.GetOpenError());
    EXPECT_EQ(src.GetImageInfo()->nHeight, 301);
    EXPECT_EQ(src.GetDataSize(), size - 48);
    std::vector<uint8_t> all(375);
    int wrong = 0;
    for (int line = 0; opened && line < 301 && wrong < 5; ++line) {
        for (int c : {0, 1, 2}) { // the usual pattern: each plane asked on its own, one read per line
            if (src.GetLineData(all.data() + 125 * c, line, c, 0) != 1) {
                ADD_FAILURE() << "line " << line << " plane " << c << " not delivered";
                ++wrong;
            }
        }
        const uint32_t table[3] = {2, 0, 1};
        for (int c = 0; c < 3; ++c)
            if (std::memcmp(all.data() + 125 * c, Expected(line, static_cast<int>(table[c]), 125).data(), 125) != 0) {
                ADD_FAILURE() << "line " << line << " plane " << c << " differs";
                ++wrong;
            }
    }
    const int64_t consumed = SpoolLoad(job.Header()->qwRead);
    if (consumed == size) {
        watcher.join(); // the writer marks the job done right after its last bytes
        src.Close();
    } else {
        src.Close(); // a reader that gave up lets the writer go
        if (!opened) SpoolStore(job.Header()->dwState, kSpoolStateDestroyed);
        watcher.join();
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Every byte of the job was read, the last ones included, and the writer had finished: state 4.
    EXPECT_EQ(consumed, size);
    EXPECT_EQ(job.ReaderState(), kSpoolStateDone);
    job.Remove();
}

TEST_F(SourceTest, CancelEndsAWaitingSpoolRead)
{
    const std::string section = UseLiveSection("pellow-cancel");
    CSpoolWriter job(section);
    ASSERT_TRUE(job.Create(4096, 48 + 100));
    const std::vector<uint8_t> header = TenLineHeader(5); // line 0 is not within the last inch
    ASSERT_TRUE(job.Write(header.data(), header.size()));

    CVirtualClock clock;
    CClockScope scope(clock);
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    ASSERT_EQ(src.OpenImg("live", 0), 1);
    src.CancelRecv(); // no line will come: the reads give up instead of waiting for ever
    std::vector<uint8_t> buf(10);
    EXPECT_EQ(src.GetLineData(buf.data(), 0, 0, 0), 0);
    src.Close();
    EXPECT_EQ(job.ReaderState(), 0u); // closed before the writer finished: the close code
    job.Remove();
}

// The limit counts the RIP's silence in real time, whatever the program's clock: under a virtual clock that the
// reader's own waits move on by seconds, the job is still given up only after the limit in real time.
TEST_F(SourceTest, ALiveJobWhoseRipStopsEndsAfterTheStallLimit)
{
    constexpr uint32_t kLimitMs = 500;
    const std::string section = UseLiveSection("pellow-stall", kLimitMs);
    const std::vector<uint8_t> header = TenLineHeader(5); // lines 0..4 are not within the last inch
    CSpoolWriter job(section);
    ASSERT_TRUE(job.Create(4096, 48 + 100));
    // The RIP wrote the header and one line, then died without marking the job done.
    ASSERT_TRUE(job.Write(header.data(), header.size()));
    std::vector<uint8_t> line0(10);
    FillPattern(0, 0, line0.data(), 10);
    ASSERT_TRUE(job.Write(line0.data(), line0.size()));

    CVirtualClock clock;
    CClockScope scope(clock);
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    ASSERT_EQ(src.OpenImg("live", 0), 1);
    std::vector<uint8_t> buf(10);
    ASSERT_EQ(src.GetLineData(buf.data(), 0, 0, 0), 1);
    EXPECT_EQ(buf, line0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(src.GetLineData(buf.data(), 1, 0, 0), 0);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
    // Whole milliseconds at both ends of either measure: one apart at most.
    EXPECT_GE(waited + 1, kLimitMs);
    // One wait of the limit, not one for each of the line's six reads.
    EXPECT_LT(waited, 6 * kLimitMs);
    src.Close();
    job.Remove();
}

// A live job's line within the last inch that its RIP has not streamed is not missing while the RIP has not said
// the job is all in the ring: a read that gives up on it (stalled, cancelled) fails the line instead of printing
// it blank. Once the RIP has said so, the lines it never sent are missing and print blank, as a short file's.
TEST_F(SourceTest, ALiveJobsUnstreamedLastInchIsNeverBlankUntilItsRipIsDone)
{
    const std::string section = UseLiveSection("pellow-tail", 50);
    const std::vector<uint8_t> header = TenLineHeader(20); // every line is within the last inch
    std::vector<uint8_t> line0(10);
    FillPattern(0, 0, line0.data(), 10);
    CVirtualClock clock;
    CClockScope scope(clock);
    for (const bool done : {false, true}) {
        CSpoolWriter job(section);
        ASSERT_TRUE(job.Create(4096, 48 + 100));
        ASSERT_TRUE(job.Write(header.data(), header.size()));
        ASSERT_TRUE(job.Write(line0.data(), line0.size()));
        if (done) job.Finish();
        CImgDataSrc src;
        src.Init(m_folder.Home().c_str());
        ASSERT_EQ(src.OpenImg("live", 0), 1);
        std::vector<uint8_t> buf(10, 0xAB);
        ASSERT_EQ(src.GetLineData(buf.data(), 0, 0, 0), 1);
        EXPECT_EQ(buf, line0);
        EXPECT_EQ(src.GetLineData(buf.data(), 1, 0, 0), done ? 1 : 0) << (done ? "done" : "still streaming");
        if (done) {
            EXPECT_EQ(buf, std::vector<uint8_t>(10, 0));
        }
        src.Close();
        job.Remove();
    }
}

// A live job given up after the stall limit stays given up when its RIP comes back and finishes: the lines it streams
// then are in the ring but never read, and each fails, within the last inch too; none is printed blank because the
// RIP has now said the job is all in the ring.
TEST_F(SourceTest, ALiveJobGivenUpFailsItsLinesWhenItsRipFinishesLate)
{
    const std::string section = UseLiveSection("pellow-late", 50);
    const std::vector<uint8_t> header = TenLineHeader(20); // every line is within the last inch
    std::vector<uint8_t> lines(100);
    for (int line = 0; line < 10; ++line)
        FillPattern(line, 0, lines.data() + 10 * line, 10);
    CVirtualClock clock;
    CClockScope scope(clock);
    CSpoolWriter job(section);
    ASSERT_TRUE(job.Create(4096, 48 + 100));
    ASSERT_TRUE(job.Write(header.data(), header.size()));
    ASSERT_TRUE(job.Write(lines.data(), 10));
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    ASSERT_EQ(src.OpenImg("live", 0), 1);
    std::vector<uint8_t> buf(10, 0xAB);
    ASSERT_EQ(src.GetLineData(buf.data(), 0, 0, 0), 1);
    EXPECT_EQ(buf, std::vector<uint8_t>(lines.begin(), lines.begin() + 10));
    // The RIP is silent past the limit: the line fails and the job is given up.
    EXPECT_EQ(src.GetLineData(buf.data(), 1, 0, 0), 0);
    // Then it streams the rest and says the job is all in the ring.
    ASSERT_TRUE(job.Write(lines.data() + 10, 90));
    job.Finish();
    for (const int line : {1, 2, 9}) {
        std::fill(buf.begin(), buf.end(), uint8_t(0xAB));
        EXPECT_EQ(src.GetLineData(buf.data(), line, 0, 0), 0) << "line " << line;
        EXPECT_EQ(buf, std::vector<uint8_t>(10, 0xAB)) << "line " << line << " left as it was";
    }
    src.Close();
    job.Remove();
}

TEST_F(SourceTest, LaterPassesAndAFileCutWhileOpenKeepTheLineRules)
{
    if (kUnderThreadSanitizer) GTEST_SKIP() << kSignalGuardSkipReason;
    m_folder.AddRdv("prt.rdv", Description(kSigOwnHeader, 48, "prt", {{1, 0}}));
    Reload();
    PrintFileLayout desc;
    desc.width = 16384; // 2,048 bytes a plane: a line of one page
    desc.height = 200;
    desc.planes = 2;
    desc.yDpi = 50;
    const std::string path = Write("t.prt", desc);
    CImgDataSrc src;
    src.Init(m_folder.Home().c_str());
    ASSERT_EQ(src.OpenImg(path.c_str(), 1), 1);
    std::vector<uint8_t> all(4096), one(2048);
    auto lineIsRight = [&](int line) {
        if (src.GetLineData(all.data(), line, -1, 0) != 1) return false;
        if (std::memcmp(all.data(), Expected(line, 1, 2048).data(), 2048) != 0) return false;
        if (std::memcmp(all.data() + 2048, Expected(line, 0, 2048).data(), 2048) != 0) return false;
        for (int c : {0, 1}) {
            if (src.GetLineData(one.data(), line, c, 0) != 1) return false;
            if (one != Expected(line, 1 - c, 2048)) return false;
        }
        return true;
    };
    // The first pass reads from the file, the later ones out of the mapping it leaves: the same lines.
    for (int pass = 0; pass < 3; ++pass)
        for (int line = 0; line < 200; ++line)
            ASSERT_TRUE(lineIsRight(line)) << pass << "/" << line;

    // Cut under the open source: the lines kept still come, the lost ones fail or, in the last inch, are blank.
    ASSERT_EQ(truncate(path.c_str(), 48 + 100 * 4096), 0);
    EXPECT_TRUE(lineIsRight(99));
    EXPECT_EQ(src.GetLineData(all.data(), 100, -1, 0), 0);
    EXPECT_EQ(src.GetLineData(one.data(), 120, 1, 0), 0);
    std::fill(all.begin(), all.end(), 0xEE);
    EXPECT_EQ(src.GetLineData(all.data(), 180, -1, 0), 1);
    EXPECT_EQ(all, std::vector<uint8_t>(4096, 0));
}
