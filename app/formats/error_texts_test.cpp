#include "app/formats/error_texts.h"

#include "platform/kernel/file_io.h"
#include "platform/ui/resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct EdlFolder
{
    std::filesystem::path path;
    EdlFolder()
    {
        char tmpl[] = "/tmp/errtexts-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~EdlFolder() { std::filesystem::remove_all(path); }
    std::string Write(const std::vector<uint8_t>& bytes) const
    {
        const std::string p = (path / "INFODES.edl").string();
        EXPECT_TRUE(WriteFileAtomic(p, bytes.data(), bytes.size()));
        return p;
    }
};

// The unknown-code text comes from the resource chain, as the program's language pack gives it.
class ErrorTexts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto pack = std::make_shared<CResourcePack>();
        pack->AddString(kUnknownErrorTextId, "未知错误（代码 %d）");
        CResourceChain::Get().AddModule("error-texts-test", pack, 0);
    }
    void TearDown() override { CResourceChain::Get().RemoveModule("error-texts-test"); }
    EdlFolder folder;
};

std::vector<uint8_t> Le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST_F(ErrorTexts, TheThreeLengthPrefixesReadBackInFileOrder)
{
    const std::vector<ErrorTextEntry> entries = {
        {7, std::string(254, 'a'), ""},                      // one-byte length (the largest)
        {8, std::string(255, 'b'), std::string(65533, 'c')}, // 16-bit lengths, smallest and largest
        {9, std::string(65534, 'd'), "tail"},                // 32-bit length: 0xFFFE would be the text marker
        {7, "second of code 7", "never found: the first of a code wins"},
    };
    const std::vector<uint8_t> bytes = EncodeErrorTexts(entries);
    // The forms as the archive writes them: 0xFE; 0xFF then u16; 0xFF, 0xFFFF then u32.
    EXPECT_EQ(bytes[12], 254);
    const size_t second = 12 + 256 + 4; // the first entry's two strings, then the second entry's code
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(second), bytes.begin() + long(second) + 3),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x00}));
    const size_t third = second + 3 + 255 + 3 + 65533 + 4;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(third), bytes.begin() + long(third) + 7),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}));

    CErrorTextMan man;
    ASSERT_TRUE(man.Load(folder.Write(bytes).c_str()));
    EXPECT_EQ(man.Count(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        CString text, details;
        EXPECT_TRUE(man.GetErrorText(entries[i].code, text, details));
        EXPECT_EQ(text.str(), entries[i].text) << i;
        EXPECT_EQ(details.str(), entries[i].details) << i;
    }
}

TEST_F(ErrorTexts, TheUnicodeMarkerPrecedesTheLengthAndTheTextBecomesUtf8)
{
    // By hand, as a wide-character program writes it: 0xFF, u16 0xFFFE, then the length in characters (again in
    // the archive's form), then UTF-16: "喷头" and a character beyond the basic plane (a surrogate pair).
    const std::vector<uint8_t> text = {0xFF, 0xFE, 0xFF, 4, 0xB7, 0x55, 0x34, 0x59, 0x3D, 0xD8, 0x00, 0xDE};
    // The marker, then a 16-bit length: 256 characters.
    std::vector<uint8_t> longText = {0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x01};
    for (int i = 0; i < 256; ++i)
        longText.insert(longText.end(), {'x', 0});
    const std::vector<uint8_t> file =
        Cat({Le32(kErrorTextMagic), Le32(2), Le32(1190), text, {0}, Le32(1191), {3, 'a', 'b', 'c'}, longText});
    CErrorTextMan man;
    ASSERT_TRUE(man.Load(folder.Write(file).c_str()));
    CString t, d;
    ASSERT_TRUE(man.GetErrorText(1190, t, d));
    EXPECT_EQ(t.str(), "喷头\xF0\x9F\x98\x80");
    EXPECT_EQ(d.str(), "");
    ASSERT_TRUE(man.GetErrorText(1191, t, d));
    EXPECT_EQ(t.str(), "abc");
    EXPECT_EQ(d.str(), std::string(256, 'x'));

    // The writer gives the same form for text that is not ASCII, and reads back what it wrote.
    const std::vector<uint8_t> written = EncodeErrorTexts({{1190, "喷头\xF0\x9F\x98\x80", ""}});
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 12, written.end() - 1), text);
}

TEST_F(ErrorTexts, AWrongMagicOrNoFileLoadsNothing)
{
    CErrorTextMan man;
    EXPECT_FALSE(man.Load((folder.path / "missing.edl").c_str()));
    std::vector<uint8_t> bytes = EncodeErrorTexts({{5, "a", "b"}});
    bytes[0] ^= 1;
    EXPECT_FALSE(man.Load(folder.Write(bytes).c_str()));
    EXPECT_FALSE(man.Load(folder.Write({0xBB, 0xAA, 0x54}).c_str()));
    EXPECT_EQ(man.Count(), 0u);
}

TEST_F(ErrorTexts, AFileCutInsideAnEntryKeepsTheEntriesReadWhole)
{
    const std::vector<ErrorTextEntry> entries = {{1, "one", "first"}, {2, "喷头", "second"}, {3, "three", ""}};
    const std::vector<uint8_t> whole = EncodeErrorTexts(entries);
    // Where each entry ends in the file: a cut before that keeps only the entries before it.
    std::vector<size_t> ends;
    for (size_t n = 1; n <= entries.size(); ++n)
        ends.push_back(EncodeErrorTexts({entries.begin(), entries.begin() + long(n)}).size());
    for (size_t cut = 8; cut < whole.size(); ++cut) {
        size_t kept = 0;
        while (kept < ends.size() && ends[kept] <= cut)
            ++kept;
        std::vector<ErrorTextEntry> read;
        EXPECT_EQ(DecodeErrorTexts(whole.data(), cut, read), ErrorTextParse::Truncated) << cut;
        EXPECT_EQ(read.size(), kept) << cut;
    }
    // Through the file: a cut inside the second entry's details.
    CErrorTextMan cutFile;
    EXPECT_FALSE(cutFile.Load(folder.Write({whole.begin(), whole.begin() + long(ends[1]) - 2}).c_str()));
    EXPECT_EQ(cutFile.Count(), 1u);
    CString text, details;
    EXPECT_TRUE(cutFile.GetErrorText(1, text, details));
    EXPECT_EQ(details.str(), "first");
    // A count that promises more than the file holds, and a length far beyond the bytes left.
    std::vector<uint8_t> bigCount = whole;
    bigCount[4] = 0xFF;
    bigCount[7] = 0xFF;
    CErrorTextMan man;
    EXPECT_FALSE(man.Load(folder.Write(bigCount).c_str()));
    EXPECT_EQ(man.Count(), 3u);
    const std::vector<uint8_t> hugeLength =
        Cat({Le32(kErrorTextMagic), Le32(1), Le32(4), {0xFF, 0xFF, 0xFF}, Le32(0xFFFFFFF0), {'x'}});
    CErrorTextMan other;
    EXPECT_FALSE(other.Load(folder.Write(hugeLength).c_str()));
    EXPECT_EQ(other.Count(), 0u);
}

TEST_F(ErrorTexts, AnUnlistedCodeGivesTheUnknownTextWithItsNumber)
{
    CErrorTextMan man;
    ASSERT_TRUE(man.Load(folder.Write(EncodeErrorTexts({{5, "a", "b"}})).c_str()));
    CString text("stale"), details("stale");
    EXPECT_FALSE(man.GetErrorText(117, text, details));
    EXPECT_EQ(text.str(), "未知错误（代码 117）");
    EXPECT_EQ(details.str(), "");
    CErrorTextMan none; // nothing loaded: every code is unknown
    EXPECT_FALSE(none.GetErrorText(5, text, details));
    EXPECT_EQ(text.str(), "未知错误（代码 5）");
}

TEST_F(ErrorTexts, ASecondLoadKeepsTheTextsOfTheFirst)
{
    CErrorTextMan man;
    const std::string path = folder.Write(EncodeErrorTexts({}));
    ASSERT_TRUE(man.Load(path.c_str())); // no entries is a good file too
    folder.Write(EncodeErrorTexts({{5, "a", "b"}}));
    EXPECT_TRUE(man.Load(path.c_str()));
    EXPECT_EQ(man.Count(), 0u);
}
