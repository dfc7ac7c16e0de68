// The calibration pattern images: the four files against goldens drawn with the block-glyph rasteriser (stable
// bytes), their labels on the real face inside their blocks and boxes, the folder name, and the dialog that
// writes them with its questions and reports.
#include "confmgr/internal/calib_images.h"
#include "confmgr/internal/calib_images_dlg.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "common/head_kinds.h"
#include "confmgr/internal/hollin.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "platform/ui/testing/uitest.h"

namespace fs = std::filesystem;

namespace {

// A rasteriser that draws nothing: the images without their labels.
class CNoTextRaster final : public ITextRaster
{
  public:
    bool Draw(const MonoRaster&, const TextBox&, std::string_view, int, int, bool) override { return true; }
    bool DrawAt(const MonoRaster&, int, int, std::string_view, int, int, bool) override { return true; }
};

struct Image
{
    const char* name;
    std::function<dib::CDib(const CCalibImageDrawer&)> make;
    int width, height, rowBytes;
    size_t fileSize;
};
const Image kImages[] = {
    {"STATUS", MakeStatusImage, 1024, 3072, 128, 393278},
    {"APRETDIV", MakeBidirImage, 2048, 1536, 256, 393278},
    {"APCLROT-0", [](const CCalibImageDrawer& t) { return MakeColourRegImage(t, 0); }, 7168, 3072, 896, 2752574},
    {"APCLROT-1", [](const CCalibImageDrawer& t) { return MakeColourRegImage(t, 1); }, 7168, 3072, 896, 2752574},
};

std::string GoldenPath(const char* name)
{
    return std::string(HOLLIN_TESTDATA) + "/calib/" + name + ".bmp.gz";
}

std::vector<uint8_t> ReadGz(const std::string& path)
{
    std::vector<uint8_t> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buffer[65536];
    for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    gzclose(f);
    return out;
}

bool WriteGz(const std::string& path, const std::vector<uint8_t>& bytes)
{
    gzFile f = gzopen(path.c_str(), "wb9");
    if (!f) return false;
    const bool ok = gzwrite(f, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    return gzclose(f) == Z_OK && ok;
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The four files drawn with the block glyphs are the goldens byte for byte; their headers: "BM", the file size,
// pixels at 62, 40-byte information header, bottom-up, one bit, 7085 pixels per metre, the palette white then
// black. HOLLIN_WRITE_GOLDENS=1 writes the goldens anew into the source tree.
TEST(CalibImages, TheFourFilesAreTheGoldens)
{
    CStubTextRaster blocks;
    const CCalibImageDrawer tool(&blocks);
    const bool write = std::getenv("HOLLIN_WRITE_GOLDENS") != nullptr;
    for (const Image& image : kImages) {
        SCOPED_TRACE(image.name);
        const std::vector<uint8_t> bytes = dib::WriteBmp(image.make(tool));
        ASSERT_EQ(bytes.size(), image.fileSize);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(Word(bytes, 2), image.fileSize);
        EXPECT_EQ(Word(bytes, 6), 0u);
        EXPECT_EQ(Word(bytes, 10), 62u);
        EXPECT_EQ(Word(bytes, 14), 40u);
        EXPECT_EQ(Word(bytes, 18), uint32_t(image.width));
        EXPECT_EQ(Word(bytes, 22), uint32_t(image.height));
        EXPECT_EQ(Word(bytes, 26), 1u | (1u << 16)); // one plane, one bit
        EXPECT_EQ(Word(bytes, 30), 0u);
        EXPECT_EQ(Word(bytes, 34), uint32_t(image.rowBytes * image.height));
        EXPECT_EQ(Word(bytes, 38), 7085u);
        EXPECT_EQ(Word(bytes, 42), 7085u);
        EXPECT_EQ(Word(bytes, 46), 0u);
        EXPECT_EQ(Word(bytes, 50), 0u);
        EXPECT_EQ(Word(bytes, 54), 0x00FFFFFFu);
        EXPECT_EQ(Word(bytes, 58), 0u);
        if (write) {
            ASSERT_TRUE(WriteGz(GoldenPath(image.name), bytes));
        }
        const std::vector<uint8_t> golden = ReadGz(GoldenPath(image.name));
        ASSERT_EQ(golden.size(), bytes.size()) << GoldenPath(image.name);
        EXPECT_TRUE(golden == bytes);
    }
}

// Memory rows are drawn in order and written in order: row 0 is the picture's bottom line. A few probes of each
// image's geometry, in memory rows.
TEST(CalibImages, GeometryProbes)
{
    CNoTextRaster none;
    const CCalibImageDrawer tool(&none);
    auto pixel = [](const dib::CDib& d, int x, int row) {
        return (d.bits[size_t(row) * size_t(d.Stride()) + size_t(x / 8)] >> (7 - x % 8)) & 1;
    };
    const dib::CDib status = MakeStatusImage(tool);
    EXPECT_EQ(status.bits[32], 0x55);                     // band 0, row 0: byte 32
    EXPECT_EQ(status.bits[size_t(128 * 1) + 39], 0x55);   // row 1: byte 39
    EXPECT_EQ(status.bits[size_t(128 * 768) + 74], 0x55); // band 1, row 0: byte 74
    EXPECT_EQ(pixel(status, 87, 5), 1);
    EXPECT_EQ(pixel(status, 87 + 16 * 5, 5), 1);
    EXPECT_EQ(pixel(status, 103, 5), 0);
    for (int x : {103, 119, 135, 151, 167})
        EXPECT_EQ(pixel(status, x, 6), 1) << x;

    const dib::CDib bidir = MakeBidirImage(tool);
    for (int k = 0; k <= 8; ++k) {
        // The two halves of column k lie 4 - k pixels apart.
        EXPECT_EQ(pixel(bidir, 124 + 223 * k, 1000), 1);
        EXPECT_EQ(pixel(bidir, 124 + 223 * k, 772), 1);
        EXPECT_EQ(pixel(bidir, 124 + 223 * k, 771), 0);
        EXPECT_EQ(pixel(bidir, 120 + 224 * k, 767), 1);
        EXPECT_EQ(pixel(bidir, 124 + 223 * k - 64, 960), 1);
        EXPECT_EQ(pixel(bidir, 124 + 223 * k + 64, 1343), 0);
        EXPECT_EQ(pixel(bidir, 124 + 223 * k - 65, 1343), 0);
    }
    EXPECT_EQ(pixel(bidir, 120, 384), 1);
    EXPECT_EQ(pixel(bidir, 1911, 768), 1);
    EXPECT_EQ(pixel(bidir, 1912, 768), 0);
    EXPECT_EQ(pixel(bidir, 500, 467), 1);
    EXPECT_EQ(pixel(bidir, 500, 468), 0);
    EXPECT_EQ(pixel(bidir, 986, 1476), 1);
    EXPECT_EQ(pixel(bidir, 1046, 1476), 1);
    EXPECT_EQ(pixel(bidir, 1015, 1535), 1);

    const dib::CDib reg = MakeColourRegImage(tool, 0);
    // Tile t is column t of every band: the bar of row 382 is in tile (382 - 126) mod 6 = 4.
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(pixel(reg, 4 * 1024 + 58, 768 * n + 382), 1) << n;
        EXPECT_EQ(pixel(reg, 3 * 1024 + 58, 768 * n + 382), 0) << n;
        EXPECT_EQ(pixel(reg, 2 * 1024 + 56, 768 * n + 258), 1) << n;
        EXPECT_EQ(pixel(reg, 2 * 1024 + 56, 768 * n + 259), 0) << n;
        EXPECT_EQ(reg.bits[size_t(896) * size_t(768 * n + 767) + 650], 0xF0) << n;
        EXPECT_EQ(reg.bits[size_t(896) * size_t(768 * n) + 778 + (n % 2 ? 54 : 0)], 0x55) << n;
    }
    EXPECT_EQ(pixel(reg, 65 + 255 * 18, 600), 1);
    EXPECT_EQ(reg.bits[size_t(896) * 100 + (56 + 256 * 18) / 8], 0x55);
}

// A box of pixels, edges included.
struct Box
{
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// Where a label of that many characters and that height may lie: left of its x and below its y in memory rows
// (the half turn), no wider than its height a character.
Box LabelBox(int x, int y, int height, int characters)
{
    return {x - characters * height, y - height, x - 1, y - 1};
}

std::vector<Box> LabelBoxes(const char* name)
{
    std::vector<Box> boxes;
    const std::string n = name;
    if (n == "STATUS") {
        for (int band = 0; band < 4; ++band)
            boxes.push_back(LabelBox(band % 2 ? 552 : 888, 320 + 768 * band, 128, 1));
    } else if (n == "APRETDIV") {
        // Cut out of the blocks: each label inside its block.
        for (int k = 0; k <= 8; ++k)
            boxes.push_back({124 + 223 * k - 64, 1152 - 42, 124 + 223 * k + 63, 1151});
    } else {
        const int d = n == "APCLROT-0" ? 0 : 1;
        for (int band = 0; band < 4; ++band) {
            for (int t = 0; t < 6; ++t)
                for (int i = 0; i < 5; ++i) {
                    const int v = d == 0 ? i - 2 : 2 - i;
                    boxes.push_back(LabelBox(1024 * t + (v < 0 ? 176 : 136) + 128 * i, 768 * band + 296, 40, 2));
                }
            for (int k = 0; k <= 18; ++k) {
                const int v = d == 1 ? 9 - k : k - 9;
                boxes.push_back(LabelBox((v < 0 ? 244 : 164) + 256 * k, 160 + 768 * band, 80, 2));
            }
            boxes.push_back(LabelBox(band % 2 ? 6568 : 7000, 320 + 768 * band, 128, 1));
            for (int j = 0; j < 6; ++j)
                boxes.push_back(LabelBox(5320 + 96 * j, 44 + j + 768 * band, 40, 1));
        }
        for (int g = 1; g <= 4; ++g)
            for (int c = 1; c <= 6; ++c)
                boxes.push_back(LabelBox(1016 + 1024 * (c - 1), 384 * (2 * g - 1) + 32, 64, 4));
    }
    return boxes;
}

// On the real face: every pixel a label changes lies inside its block or box, every box holds a label, and every
// pixel outside the boxes is the golden's.
TEST(CalibImages, LabelsOnTheRealFaceFallInsideTheirBlocksAndBoxes)
{
    std::unique_ptr<ITextRaster> face = MakeFontTextRaster("Arial");
    if (!face) GTEST_SKIP() << "no face for \"Arial\" on this machine";
    CNoTextRaster none;
    CStubTextRaster blocks;
    for (const Image& image : kImages) {
        SCOPED_TRACE(image.name);
        const dib::CDib bare = image.make(CCalibImageDrawer(&none));
        const dib::CDib real = image.make(CCalibImageDrawer(face.get()));
        const dib::CDib golden = image.make(CCalibImageDrawer(&blocks));
        const std::vector<Box> boxes = LabelBoxes(image.name);
        std::vector<int> inked(boxes.size(), 0);
        int stray = 0, differs = 0;
        const int stride = real.Stride();
        for (int y = 0; y < real.height; ++y)
            for (int byte = 0; byte < stride; ++byte) {
                const size_t at = size_t(y) * size_t(stride) + size_t(byte);
                const uint8_t label = real.bits[at] ^ bare.bits[at];
                const uint8_t other = real.bits[at] ^ golden.bits[at];
                if (!label && !other) continue;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    const bool isLabel = (label >> (7 - bit)) & 1, isOther = (other >> (7 - bit)) & 1;
                    bool inBox = false;
                    for (size_t b = 0; b < boxes.size(); ++b)
                        if (boxes[b].Holds(x, y)) {
                            inBox = true;
                            if (isLabel) ++inked[b];
                        }
                    if (isLabel && !inBox) ++stray;
                    if (isOther && !inBox) ++differs;
                }
            }
        EXPECT_EQ(stray, 0);
        EXPECT_EQ(differs, 0);
        for (size_t b = 0; b < boxes.size(); ++b)
            EXPECT_GT(inked[b], 0) << "label " << b;
    }
}

TEST(CalibImages, FolderNames)
{
    struct Case
    {
        std::vector<std::string> texts;
        int id;
        bool two;
        const char* name;
    } cases[] = {
        {{"KM-1024I", "360", "360", "4C", "2Grp"}, 0, false, "KM-1024I_360_360_4C_2Grp_0C1"},
        {{"KyJ4A/B", "300", "600", "8C", "1Grp"}, 129, true, "KyJ4A_B_300_600_8C_1Grp_129C2"},
        {{"Konica512-Gray", "..", "a\\b", "4C", ""}, 3, false, "Konica512-Gray_.._a_b_4C__3C1"},
        {{"", "", "", "", ""}, 0, false, "_____0C1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalibFolderName(c.texts, c.id, c.two), c.name);
}

class CalibDialog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        HollinLoadResources();
        ui_test::SetUnansweredBoxesReturn(true);
        ui_test::TakeMessageBoxes();
        home = fs::temp_directory_path() / ("hollin_calib_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        fs::remove_all(home);
    }
    // Runs the dialog as the record editor opens it and presses the generate button after change(dialog), then
    // Cancel when it is still open; the dialog's result.
    INT_PTR Generate(CCalibImagesDlg& dlg, std::function<void(CDialog&)> change = {})
    {
        dlg.m_strProgramFolder = programFolder.empty() ? home.string() : programFolder;
        dlg.m_nHeadType = headType;
        dlg.m_fCalibDpi = 720;
        dlg.m_fHeadDpi = 360;
        dlg.m_nColourIndex = 0;
        dlg.m_nGroupIndex = 1;
        dlg.m_pText = &blocks;
        ui_test::AnswerNextDialog([change](CDialog& d) {
            if (change) change(d);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
            if (d.ContinueModal()) d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        return dlg.DoModal();
    }
    // The one box a generation that wrote every picture shows: where they are.
    void ExpectToldWhere(const fs::path& folder)
    {
        const auto boxes = ui_test::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "校准图像已写入\"" + (folder / "TEST").string() + "\"");
    }
    std::vector<std::string> Files(const fs::path& folder) const
    {
        std::vector<std::string> out;
        std::error_code e;
        for (const auto& f : fs::recursive_directory_iterator(folder, e))
            if (f.is_regular_file()) out.push_back(fs::relative(f.path(), home).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> Four(const std::string& folder)
    {
        return {folder + "/TEST/APCLROT-0.bmp", folder + "/TEST/APCLROT-1.bmp", folder + "/TEST/APRETDIV.bmp",
                folder + "/TEST/STATUS.bmp"};
    }

    fs::path home;
    std::string programFolder;
    int headType = 13;
    CStubTextRaster blocks;
};

// The example selection (KM-1024I, 360, 360, 4C, 2Grp, id 0): the folder is made with its TEST subfolder and the four
// files, the same bytes as drawn; with the seven pattern boxes cleared the same four files are written.
TEST_F(CalibDialog, WritesTheFourFilesIntoTheNamedFolder)
{
    const std::string name = "KM-1024I_360_360_4C_2Grp_0C1";
    CCalibImagesDlg dlg;
    auto texts = std::make_shared<std::vector<std::string>>();
    const INT_PTR result = Generate(dlg, [texts](CDialog& d) {
        for (int id = 1009; id <= 1013; ++id) {
            auto* combo = static_cast<CComboBox*>(d.GetDlgItem(id));
            CString t;
            combo->GetLBText(combo->GetCurSel(), t);
            texts->push_back(t.GetString());
        }
        texts->push_back(std::to_string(d.IsDlgButtonChecked(1001) + d.IsDlgButtonChecked(1007)));
    });
    EXPECT_EQ(*texts, (std::vector<std::string>{"KM-1024I", "360", "360", "4C", "2Grp", "2"}));
    ExpectToldWhere(home / name);
    EXPECT_EQ(result, IDOK) << "done: the dialog closes";
    EXPECT_EQ(dlg.m_strOutput, (home / name).string());
    EXPECT_EQ(Files(home), Four(name));
    dib::CDib read;
    ASSERT_TRUE(dib::ReadBmpFile((home / name / "TEST/STATUS.bmp").string(), read));
    const dib::CDib drawn = MakeStatusImage(CCalibImageDrawer(&blocks));
    EXPECT_TRUE(read.bits == drawn.bits);

    fs::remove_all(home / name);
    CCalibImagesDlg cleared;
    Generate(cleared, [](CDialog& d) {
        d.CheckDlgButton(1008, 1);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(1008, BN_CLICKED), 0);
        d.CheckDlgButton(1008, 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(1008, BN_CLICKED), 0);
        for (int id = 1001; id <= 1007; ++id)
            EXPECT_EQ(d.IsDlgButtonChecked(id), 0u) << id;
    });
    ExpectToldWhere(home / name);
    EXPECT_EQ(Files(home), Four(name));
}

// A folder that exists asks before it is overwritten: No writes nothing; Yes writes, and a file that cannot be
// written is reported by name while the others are written.
TEST_F(CalibDialog, AnExistingFolderAsksAndAFileThatCannotBeWrittenIsReported)
{
    const std::string name = "KM-1024I_360_360_4C_2Grp_0C1";
    fs::create_directories(home / name);
    ui_test::AnswerNextMessageBox(IDNO);
    CCalibImagesDlg no;
    Generate(no);
    auto boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "指定路径\"" + (home / name).string() + "\"已存在，是否覆盖?");
    EXPECT_TRUE(Files(home).empty());

    fs::create_directories(home / name / "TEST/STATUS.bmp"); // a folder where the file would go
    ui_test::AnswerNextMessageBox(IDYES);
    CCalibImagesDlg yes;
    const INT_PTR yesResult = Generate(yes);
    boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find((home / name / "TEST/STATUS.bmp").string()), std::string::npos) << boxes[1].text;
    EXPECT_EQ(boxes[1].text.find("APRETDIV"), std::string::npos);
    EXPECT_EQ(yesResult, IDCANCEL) << "a picture missing: the dialog stays for another try";
    const std::vector<std::string> four = Four(name);
    EXPECT_EQ(Files(home), std::vector<std::string>(four.begin(), four.begin() + 3));
}

// A folder that cannot be made asks whether to go on; No ends with the message that no folder is there.
TEST_F(CalibDialog, AFolderThatCannotBeMadeAsksToContinue)
{
    std::ofstream(home / "plain") << "a file, not a folder";
    programFolder = (home / "plain").string();
    ui_test::AnswerNextMessageBox(IDNO);
    CCalibImagesDlg dlg;
    Generate(dlg);
    const auto boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              "创建路径\"" + (home / "plain/KM-1024I_360_360_4C_2Grp_0C1").string() + "\"失败！是否继续?");
    EXPECT_EQ(boxes[0].type & 0xF, UINT(MB_YESNO));
    EXPECT_EQ(boxes[1].text, "指定路径创建失败或取消!");
    EXPECT_EQ(Files(home), std::vector<std::string>{"plain"});
}

// Head type 15's name holds a path separator: the folder is still one name in the program folder.
TEST_F(CalibDialog, HeadType15GivesOneFolder)
{
    headType = int(kHeadTypeFolded);
    CCalibImagesDlg dlg;
    Generate(dlg);
    ExpectToldWhere(home / "KyJ4A_B_360_360_4C_2Grp_0C1");
    EXPECT_EQ(Files(home), Four("KyJ4A_B_360_360_4C_2Grp_0C1"));
}

} // namespace
