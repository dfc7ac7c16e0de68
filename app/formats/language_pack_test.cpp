/*
 * Tests the language pack from end to end: the scramble rule checked byte by byte, a written pack
 * served first in the resource chain with no file appearing, and a table of missing or broken
 * packs that must each leave the chain as it was. The fixture gives each test its own program and
 * temporary folders. It points TMPDIR at the temporary one, so a stray temporary file would show
 * up in the folder listing. It also seeds the chain with one module holding strings 7 and 8, so a
 * lookup shows which pack answered.
 */
#include "app/formats/language_pack.h"

#include "platform/kernel/file_io.h"
#include "platform/ui/bmp.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> TextBytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Every file below a folder, for showing that loading a pack writes nothing.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.insert(e.path().string());
    return out;
}

// A program folder and a temporary folder of the test's own; the chain holds the program's own pack only.
class LanguagePack : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/langpack-XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directory(root / "bin");
        fs::create_directory(root / "tmp");
        // The old value and whether it was set are kept apart, so TearDown can tell an unset
        // TMPDIR from an empty one and restore exactly that.
        const char* old = std::getenv("TMPDIR");
        oldTmp = old ? old : "";
        hadTmp = old != nullptr;
        // The temporary folder lies below root, so anything the loader writes there is caught by
        // the Listing comparison.
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        auto own = std::make_shared<CResourcePack>();
        own->AddString(7, "the program's own");
        own->AddString(8, "only the program has it");
        // The chain is reached through Get() and outlives a test, so it is cleared here and in
        // TearDown to keep one test's modules out of the next.
        CResourceChain::Get().Clear();
        CResourceChain::Get().AddModule("Velkor", own);
    }
    void TearDown() override
    {
        CResourceChain::Get().Clear();
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(root);
    }
    std::string Folder() const { return (root / "bin").string(); }
    void WriteRaw(const std::vector<uint8_t>& bytes) const
    {
        // ASSERT_TRUE in a void helper returns only from this helper, not from the calling test.
        ASSERT_TRUE(WriteFileAtomic((root / "bin" / kLanguagePackFile).string(), bytes.data(), bytes.size()));
    }
    static std::vector<LanguagePackFile> SamplePack()
    {
        dib::CDib picture = CreateDib(3, 2, 24);
        // The pack text comes first, as the container requires. It gives string 7 a non-ASCII
        // value, so UTF-8 is exercised, and it names bitmap 153 by the second file's bare name.
        return {{"talqua.rc.txt", TextBytes("STRING 7 \"语言包\"\nBITMAP 153 \"strip.bmp\"\n")},
                {"strip.bmp", WriteBmp(picture)}};
    }
    fs::path root;
    std::string oldTmp;
    bool hadTmp = false;
};

} // namespace

TEST(LanguagePackScramble, EachByteIsComplementedAfterAddingItsPositionAndComesBack)
{
    // 700 bytes, so positions wrap past 255 twice.
    std::vector<uint8_t> plain(700);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> stored = plain;
    ScrambleLanguagePack(stored);
    // The stored form of a few bytes, past the 256th too, where the position wraps.
    for (const size_t i : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(300), size_t(699)})
        EXPECT_EQ(stored[i], uint8_t(~uint8_t(plain[i] + (i & 0xFF)))) << i;
    // Unscrambling: complement, then subtract the position's low eight bits.
    std::vector<uint8_t> back = stored;
    UnscrambleLanguagePack(back);
    EXPECT_EQ(back, plain);
    // Worked by hand for position 300, whose low eight bits are 44, without relying on
    // UnscrambleLanguagePack.
    EXPECT_EQ(uint8_t(uint8_t(~stored[300]) - uint8_t(300 & 0xFF)), plain[300]);
}

TEST_F(LanguagePack, ServedFromMemoryFirstInTheChainWithNothingWritten)
{
    ASSERT_TRUE(WriteLanguagePack((root / "bin" / kLanguagePackFile).string(), SamplePack()));
    // Taken after the write, so only what loading adds can differ.
    const std::set<std::string> before = Listing(root);

    const std::shared_ptr<CResourcePack> pack = UseLanguagePack(Folder());
    ASSERT_TRUE(pack);
    EXPECT_EQ(CResourceChain::Get().Module(kLanguagePackModule), pack);
    // The language pack goes ahead of the module already there, not behind it.
    EXPECT_EQ(CResourceChain::Get().Order(), (std::vector<std::string>{kLanguagePackModule, "Velkor"}));
    EXPECT_EQ(LoadStringId(7).str(), "语言包");                  // in both packs: the language pack's
    EXPECT_EQ(LoadStringId(8).str(), "only the program has it"); // behind it: the program's
    CBitmap strip;
    ASSERT_TRUE(strip.LoadBitmap(153));
    EXPECT_EQ(strip.GetBitmapDimension(), CSize(3, 2));
    EXPECT_EQ(Listing(root), before) << "nothing written, in the program folder or the temporary folder";
}

TEST_F(LanguagePack, AMissingOrBrokenPackLeavesTheChainAsItWas)
{
    // The container before scrambling; the "not scrambled" case stores it as is, so a correct
    // container that was not scrambled must be refused.
    std::vector<uint8_t> good = EncodeLanguagePack(SamplePack());
    auto scrambled = [](std::vector<uint8_t> b) {
        ScrambleLanguagePack(b);
        return b;
    };
    std::vector<uint8_t> otherMagic = good;
    // Scrambling works byte by byte, so the stored file differs from a good one only in its first
    // byte.
    otherMagic[0] ^= 1;
    const struct
    {
        const char* name;
        std::vector<uint8_t> file; // empty: no file
    } cases[] = {
        {"no file", {}},
        {"not scrambled", good},
        {"cut short", scrambled({good.begin(), good.end() - 1})},
        {"a byte more", scrambled([&] {
             auto b = good;
             b.push_back(0);
             return b;
         }())},
        {"another magic", scrambled(otherMagic)},
        {"a picture with a path",
         scrambled(EncodeLanguagePack({{"t.rc.txt", TextBytes("STRING 1 \"x\"\n")}, {"../strip.bmp", {1}}}))},
        {"a name twice", scrambled(EncodeLanguagePack({{"a", TextBytes("STRING 1 \"x\"\n")}, {"a", {1}}}))},
        {"no files", scrambled(EncodeLanguagePack({}))},
        {"a pack text that does not parse", scrambled(EncodeLanguagePack({{"t.rc.txt", TextBytes("STRING x\n")}}))},
    };
    for (const auto& c : cases) {
        fs::remove(root / "bin" / kLanguagePackFile);
        // An empty vector means no file: every case starts with the pack removed.
        if (!c.file.empty()) WriteRaw(c.file);
        EXPECT_FALSE(UseLanguagePack(Folder())) << c.name;
        // Only the fixture's module remains, so a refused pack is never left half added.
        EXPECT_EQ(CResourceChain::Get().Order(), std::vector<std::string>{"Velkor"}) << c.name;
        EXPECT_EQ(LoadStringId(7).str(), "the program's own") << c.name;
    }
}
