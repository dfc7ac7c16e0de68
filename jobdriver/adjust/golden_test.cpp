// One configuration of each pattern family against its golden files (drawn with block glyphs, so that the bytes
// do not depend on a font), and each file read back through the image data source by its signature.
//
// VELKOR_UPDATE_GOLDEN=1 rewrites the golden files from the current writers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>

#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/rip_draw_tool.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "platform/kernel/system.h"

namespace {

// Comes from the ADJUST_TESTDATA compile definition and holds the golden files.
const std::string kTestData = ADJUST_TESTDATA;

// Returns an empty vector when the file cannot be opened, so a missing golden file fails the
// comparison instead of the read. Reading stops at the first zero or negative gzread result.
std::vector<uint8_t> Gunzip(const std::string& path)
{
    std::vector<uint8_t> out;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return out;
    uint8_t buffer[65536];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    gzclose(file);
    return out;
}

// Writes at compression level 9. A failed ASSERT here returns only from this helper, and the test
// then goes on to compare.
void Gzip(const std::string& path, const std::vector<uint8_t>& bytes)
{
    gzFile file = gzopen(path.c_str(), "wb9");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(gzwrite(file, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    gzclose(file);
}

// what names the trace, config builds the parameter block, and the next four values go to Generate
// unchanged. file is the expected output name and the golden files' base name, and adjust, when
// set, edits the block after MakeParam.
struct Golden
{
    const char* what;
    PatternConfig config;
    unsigned type;
    int a;
    unsigned b;
    int c;
    const char* file;
    void (*adjust)(tag_PRINT_PARAM&);
};

// Only the last entry edits the block, giving a Y offset to the second group's first colour.
const Golden kGolden[] = {
    {"vertical step", {2, 1, 1, 64}, 1, 0, 0, 0, "VerticalStp.adj", nullptr},
    {"step line", {2, 1, 1, 32, 1, 0, 300.0f}, 2, 0, 0, 1, "APStpLine.adj", nullptr},
    {"bidirectional", {2, 1, 1, 48}, 4, 0, 1, 0, "APRETDIV-1.adj", nullptr},
    {"head Y offset", {2, 2, 1, 64, 1, 0, 60.0f}, 5, 0, 0, 0, "APPhYDirOff.adj", nullptr},
    {"colour offset", {2, 1, 2, 64}, 3, 0, 0, 0, "APCLROT-C0.adj", nullptr},
    {"banded colour offset",
     {2, 1, 1, 64},
     8,
     0,
     0,
     0,
     "APCLROT-0.adj",
     [](tag_PRINT_PARAM& p) { p.nHeadYOffset[1][0] = 48 * 64; }},
};

TEST(AdjustGoldenTest, EachFamilyMatchesItsGoldenFilesAndReadsBackThroughTheImageSource)
{
    // Presence alone turns on updating, so even "0" rewrites the golden files.
    const bool update = std::getenv("VELKOR_UPDATE_GOLDEN") != nullptr;
    CImgDataSrc source;
    source.Init(GetProgramFolder().c_str());
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.what);
        // Each configuration gets its own folder and generator, so nothing carries over between
        // entries.
        CPatternFolder folder;
        auto param = MakeParam(g.config);
        if (g.adjust) g.adjust(*param);
        auto opt = MakeHeadOpt();
        CStubTextRaster stub;
        CRipDrawTool tool(&stub);
        CAdjPatternGen gen(&tool);
        gen.SetParam(param.get());
        gen.Init(720.0f, opt.get(), folder.Home().c_str());
        const std::string path = gen.Generate(g.type, g.a, g.b, g.c);
        // The writer must place the file under the folder's Tst path with exactly the golden name.
        ASSERT_EQ(path, folder.Tst(g.file));
        const std::vector<uint8_t> adj = ReadBytes(path);
        const std::string ini = ReadText(path + ".ini");
        const std::string goldenAdj = kTestData + "/" + g.file + ".gz";
        const std::string goldenIni = kTestData + "/" + g.file + ".ini";
        if (update) {
            // The goldens are rewritten before the comparisons below, so an updating run passes
            // them by construction.
            Gzip(goldenAdj, adj);
            std::ofstream(goldenIni, std::ios::binary) << ini;
        }
        EXPECT_TRUE(adj == Gunzip(goldenAdj)) << "differs from " << goldenAdj;
        EXPECT_EQ(ini, ReadText(goldenIni));

        // The image data source knows the file by its signature and gives back every line as written.
        ASSERT_EQ(source.OpenImg(path.c_str(), kOpenFile), 1);
        const AdjImage image = AdjImage::Read(path);
        const tag_PRT_IMAGE_INFO& info = *source.GetImageInfo();
        EXPECT_EQ(info.dwSignature, kSigAdjustFile);
        EXPECT_EQ(info.nBytesPerLine, image.planeBytes);
        EXPECT_EQ(info.nHeight, image.lines);
        EXPECT_EQ(info.nPlanes, image.planes);
        EXPECT_EQ(info.nWidth, image.planeBytes * 8);
        // One buffer of every plane, matching a line read with plane -1.
        std::vector<uint8_t> line(size_t(image.planeBytes) * size_t(image.planes));
        std::vector<uint8_t> plane(size_t(image.planeBytes));
        for (int n = 0; n < image.lines; ++n) {
            ASSERT_EQ(source.GetLineData(line.data(), n, -1, 0), 1) << n;
            // The whole line is compared starting from plane 0, so the planes must lie one after
            // another.
            ASSERT_EQ(0, std::memcmp(line.data(), image.Plane(n, 0), line.size())) << "line " << n;
            // The single plane checked rotates with the line number, so each plane is read alone
            // somewhere in the image.
            const int p = n % image.planes;
            ASSERT_EQ(source.GetLineData(plane.data(), n, p, 0), 1) << n;
            ASSERT_EQ(0, std::memcmp(plane.data(), image.Plane(n, p), plane.size())) << "line " << n << " plane " << p;
        }
        // Closed before the next entry opens its own file.
        source.Close();
    }
}

} // namespace
