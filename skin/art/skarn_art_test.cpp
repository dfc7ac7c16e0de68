#include "skin/art/skarn_art.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

#include "platform/ui/gdi.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"
#include "skin/internal/skarn_resources.h"

// Named: the CI build compiles a program's test files as one, and its other files use the same short names.
namespace skarn_art_cases {

constexpr COLORREF kKey = RGB(255, 0, 255);

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountOfKey(const CBitmap& b)
{
    int n = 0;
    CSize s = b.GetBitmapDimension();
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x)
            n += b.GetPixel(x, y) == kKey;
    return n;
}

// The committed files are what the generator draws, byte for byte, and the pack text names them all.
TEST(SkarnArt, GeneratorWritesTheCommittedFiles)
{
    for (const skarn_art::Picture& p : skarn_art::Pictures()) {
        std::vector<uint8_t> drawn = skarn_art::DrawPicture(p.id);
        ASSERT_FALSE(drawn.empty()) << p.id;
        EXPECT_EQ(ReadFile(std::string(SKARN_RESOURCES) + "/" + p.file), drawn)
            << p.file << " differs from what skarn_art draws: run skarn_art resources/skin from the tree root";
    }
    std::vector<uint8_t> text = ReadFile(std::string(SKARN_RESOURCES) + "/skarn.rc.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), skarn_art::PackText());
}

// Every id in the library's own pack (the one built into it) at its size; key colour where the library draws
// with a key.
TEST(SkarnArt, PackHoldsEveryPictureAtItsSize)
{
    AfxUiInit();
    auto pack = SkarnResourcePack();
    struct Want
    {
        UINT id;
        int cx, cy;
        COLORREF corner; // colour of the top-left pixel
    };
    const Want wants[] = {
        {12148, 16, 16, kKey},
        {12147, 16, 16, kKey},
        {12149, 16, 16, kKey},
        {12166, 16, 16, kKey},
        {12165, 16, 16, kKey},
        {12164, 16, 16, kKey},
        {12169, 16, 16, kKey},
        {12168, 16, 16, kKey},
        {12167, 16, 16, kKey},
        {12159, 192, 16, kKey},
        {12171, 48, 16, RGB(255, 255, 255)},
    };
    for (const Want& w : wants) {
        CBitmap b;
        ASSERT_TRUE(b.Attach(pack->LoadBitmap(w.id))) << w.id;
        EXPECT_EQ(b.GetBitmapDimension(), CSize(w.cx, w.cy)) << w.id;
        EXPECT_EQ(b.GetPixel(0, 0), w.corner) << w.id;
        EXPECT_NE(b.GetPixel(8, 8), kKey) << w.id; // the (first) picture itself is not key
    }
    for (auto [id, cx, cy] : {std::tuple{12137u, 4, 4}, {12172u, 1, 21}, {1002u, 12, 8}, {1001u, 3, 8}}) {
        CBitmap b;
        ASSERT_TRUE(b.Attach(pack->LoadBitmap(id))) << id;
        EXPECT_EQ(b.GetBitmapDimension(), CSize(cx, cy)) << id;
        EXPECT_EQ(CountOfKey(b), 0) << id; // patterns are drawn whole
    }
    HCURSOR hand = pack->LoadCursor(12151);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->cx, 32);
    EXPECT_EQ(hand->cy, 32);
    EXPECT_EQ(hand->bits[0] >> 24, 0u); // transparent around the hand
    // The hot spot is the finger tip: the topmost drawn pixel.
    int topY = -1, topX = -1;
    for (int y = 0; y < 32 && topY < 0; ++y)
        for (int x = 0; x < 32; ++x)
            if (hand->bits[size_t(y * 32 + x)] >> 24) {
                topY = y;
                topX = x;
                break;
            }
    EXPECT_EQ(hand->hotY, topY);
    EXPECT_EQ(hand->hotX, topX);
}

// The mark strip cuts into 12 marks of 16 x 16, each with key corners and a distinct picture.
TEST(SkarnArt, MarkStripCutsIntoTwelveMarks)
{
    AfxUiInit();
    CBitmap strip;
    ASSERT_TRUE(strip.Attach(SkarnResourcePack()->LoadBitmap(12159)));
    CImageList list;
    ASSERT_TRUE(list.Create(16, 16, ILC_COLOR24 | ILC_MASK, 12, 0));
    EXPECT_EQ(list.Add(&strip, kKey), 0);
    EXPECT_EQ(list.GetImageCount(), 12);
    std::set<std::vector<COLORREF>> distinct;
    for (int i = 0; i < 12; ++i) {
        std::vector<COLORREF> px;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px.push_back(strip.GetPixel(i * 16 + x, y));
        EXPECT_EQ(px[0], kKey) << i;
        distinct.insert(px);
    }
    EXPECT_EQ(distinct.size(), 12u);
}

} // namespace skarn_art_cases
