#include "app/art/velkor_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/ui/gdi.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

namespace velkor_art_cases {

const std::string kLang = VELKOR_LANG_RESOURCES;
const std::string kProgram = VELKOR_PROGRAM_RESOURCES;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each toolbar and move-pad button has a face of its own, and a disabled face unlike it; only the two stop buttons
// (the job's and the move pad's) share their sign.
TEST(VelkorArt, EachButtonHasItsOwnSign)
{
    std::set<std::vector<uint8_t>> faces;
    int buttons = 0;
    for (const velkor_art::Picture& p : velkor_art::Pictures()) {
        const std::string file = p.file;
        if (file.rfind("button_", 0) != 0 || file.find("_off.") != std::string::npos || file == "button_stop_move.bmp")
            continue;
        ++buttons;
        const std::vector<uint8_t> face = velkor_art::DrawPicture(file);
        EXPECT_TRUE(faces.insert(face).second) << file << " looks like another button";
        const std::string off = file.substr(0, file.size() - 4) + "_off.bmp";
        for (const velkor_art::Picture& q : velkor_art::Pictures())
            if (q.file == off) {
                EXPECT_NE(velkor_art::DrawPicture(off), face) << off;
            }
    }
    EXPECT_EQ(buttons, 16) << "print, pause, stop, edge find, flash (and on), clean, home, Shove, capped, uncapped, "
                              "exit, left, right, feed out, feed in";
}

// The committed pictures are what the generator draws, byte for byte, and the pack text names each at its id.
TEST(VelkorArt, GeneratorWritesTheCommittedFiles)
{
    std::vector<uint8_t> textBytes = ReadFile(kLang + "/talqua.rc.txt");
    std::string text(textBytes.begin(), textBytes.end());
    std::set<std::string> files;
    for (const velkor_art::Picture& p : velkor_art::Pictures()) {
        EXPECT_TRUE(files.insert(p.file).second) << p.file;
        std::vector<uint8_t> drawn = velkor_art::DrawPicture(p.file);
        ASSERT_FALSE(drawn.empty()) << p.file;
        EXPECT_EQ(ReadFile(kLang + "/" + p.file), drawn)
            << p.file << " differs from what velkor_art draws: run velkor_art resources/lang from the tree root";
        EXPECT_NE(text.find("\n" + velkor_art::PackLine(p) + "\n"), std::string::npos)
            << "talqua.rc.txt lacks the line: " << velkor_art::PackLine(p);
    }
    EXPECT_TRUE(velkor_art::DrawPicture("none.bmp").empty());
}

// The pack text loads every picture at its size; frame corners are cut by the key colour, the other frame pieces
// are drawn whole.
TEST(VelkorArt, PackServesEveryPictureAtItsSize)
{
    AfxUiInit();
    CResourcePack pack;
    std::string error;
    ASSERT_TRUE(pack.LoadFile(kLang + "/talqua.rc.txt", &error)) << error;
    for (const velkor_art::Picture& p : velkor_art::Pictures()) {
        if (std::string(p.kind) == "ICON") {
            HICON icon = pack.LoadIcon(p.id);
            ASSERT_NE(icon, nullptr) << p.id;
            EXPECT_EQ(icon->cx, p.cx) << p.id;
            EXPECT_EQ(icon->cy, p.cy) << p.id;
            EXPECT_EQ(icon->bits[0] >> 24, 0u) << p.id;                                  // clear corner
            EXPECT_NE(icon->bits[size_t(p.cy / 2 * p.cx + p.cx / 2)] >> 24, 0u) << p.id; // drawn middle
            continue;
        }
        CBitmap b;
        ASSERT_TRUE(b.Attach(pack.LoadBitmap(p.id))) << p.id;
        EXPECT_EQ(b.GetBitmapDimension(), CSize(p.cx, p.cy)) << p.id;
    }
    struct Corner
    {
        UINT id;
        int x, y;
        bool keyed;
    };
    const Corner corners[] = {
        {231, 0, 0, true},  {232, 29, 0, true}, {225, 0, 5, true},  {226, 7, 5, true},  {230, 0, 0, false},
        {224, 0, 5, false}, {228, 0, 0, false}, {229, 3, 7, false}, {165, 0, 0, true},  {168, 21, 0, true},
        {152, 0, 3, true},  {156, 7, 3, true},  {167, 0, 0, false}, {155, 7, 3, false}, {157, 0, 7, false},
        {158, 2, 0, false}, {169, 0, 0, false},
    };
    for (const Corner& c : corners) {
        CBitmap b;
        ASSERT_TRUE(b.Attach(pack.LoadBitmap(c.id))) << c.id;
        EXPECT_EQ(b.GetPixel(c.x, c.y) == RGB(255, 0, 255), c.keyed) << c.id << " at " << c.x << "," << c.y;
    }
}

// The strips cut into 16 x 16 cells with their key colours: each cell a distinct mark, its corner the key and
// a mark drawn in it; the message box's icons are drawn on the box's face.
TEST(VelkorArt, StripsCutIntoDistinctMarks)
{
    AfxUiInit();
    CResourcePack pack;
    ASSERT_TRUE(pack.LoadFile(kLang + "/talqua.rc.txt"));
    struct Strip
    {
        UINT id;
        int cells;
        COLORREF key;
    };
    for (Strip s : {Strip{210, 4, RGB(0, 0, 0)}, Strip{205, 8, COLORREF(0xEDD4BE)}}) {
        CBitmap strip;
        ASSERT_TRUE(strip.Attach(pack.LoadBitmap(s.id))) << s.id;
        CImageList list;
        ASSERT_TRUE(list.Create(16, 16, ILC_COLOR24 | ILC_MASK, s.cells, s.cells));
        EXPECT_EQ(list.Add(&strip, s.key), 0) << s.id;
        EXPECT_EQ(list.GetImageCount(), s.cells) << s.id;
        std::set<std::vector<COLORREF>> distinct;
        for (int i = 0; i < s.cells; ++i) {
            std::vector<COLORREF> px;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    px.push_back(strip.GetPixel(i * 16 + x, y));
            EXPECT_EQ(px[0], s.key) << s.id << " cell " << i;
            EXPECT_GT(std::count_if(px.begin(), px.end(), [&](COLORREF c) { return c != s.key; }), 16)
                << s.id << " cell " << i;
            distinct.insert(px);
        }
        EXPECT_EQ(distinct.size(), size_t(s.cells)) << s.id;
    }
    std::set<std::vector<COLORREF>> boxes;
    for (UINT id : {214u, 215u, 216u, 217u}) {
        CBitmap b;
        ASSERT_TRUE(b.Attach(pack.LoadBitmap(id))) << id;
        EXPECT_EQ(b.GetPixel(0, 0), COLORREF(0xECEBE8)) << id;
        std::vector<COLORREF> px;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                px.push_back(b.GetPixel(x, y));
        boxes.insert(px);
    }
    EXPECT_EQ(boxes.size(), 4u);
}

// The program folder's own pictures are what the generator draws, byte for byte, and load from their files at their
// sizes: the pictures as bitmaps, the icons through the icon files' reader with their key's corners clear.
TEST(VelkorArt, ProgramFolderPicturesAreCommittedAndLoad)
{
    AfxUiInit();
    for (const velkor_art::Picture& p : velkor_art::ProgramPictures()) {
        SCOPED_TRACE(p.file);
        const std::string path = kProgram + "/" + p.file;
        std::vector<uint8_t> drawn = velkor_art::DrawPicture(p.file);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(ReadFile(path), drawn)
            << "differs from what velkor_art draws: run velkor_art resources/lang resources/program from the tree root";
        if (std::string(p.kind) == "ICON") {
            HICON icon = LoadIconFile(path.c_str());
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->cx, p.cx);
            EXPECT_EQ(icon->cy, p.cy);
            EXPECT_EQ(icon->bits[0] >> 24, 0u);                                    // clear corner
            EXPECT_EQ(icon->bits[size_t(p.cy / 2 * p.cx + p.cx / 2)] >> 24, 255u); // drawn middle
            DestroyIcon(icon);
            continue;
        }
        CBitmap b;
        ASSERT_TRUE(b.Attach(LoadBitmapFile(path.c_str())));
        EXPECT_EQ(b.GetBitmapDimension(), CSize(p.cx, p.cy));
    }
}

} // namespace velkor_art_cases
