// The three managers of the media folder (print modes, layouts, media) against a folder of the test's own: the
// scan's order and ids, damaged files, and add, rename and delete, each accepted and refused.
#include "app/formats/layout_man.h"
#include "app/formats/medium_man.h"
#include "app/formats/prt_mode_man.h"
#include "common/checksum.h"
#include "platform/kernel/log.h"
#include "platform/kernel/testing/test_util.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The record's bytes as they sit in memory, the form the managers write, so files can be compared
// byte for byte.
std::vector<uint8_t> RecordBytes(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

void PutFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // trunc replaces any earlier content; write errors are not checked here.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> FileOf(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // A missing file gives an empty vector rather than an error.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// What the tests ask of each manager, in one shape. tag tells the records apart.
struct ModeKit
{
    using Man = CPrtModeMan;
    static constexpr const char* kExt = ".pmc";
    // Print mode names keep their case, so "ALPHA" may be added beside "Alpha"; the other two kits
    // set this false.
    static constexpr bool kCaseCounts = true;
    static constexpr bool kHasId = true;
    static std::vector<uint8_t> FileBytes(const std::string& name, uint32_t tag)
    {
        tag_PRTMODE_PARAM r{};
        // A record put on disk is marked in use, as the manager's own Add and Write leave it.
        r.bInUse = 1;
        r.nWhiteRepeat = tag;
        // At most 63 bytes are copied into the zeroed record, so the name stays terminated.
        std::strncpy(r.szName, name.c_str(), 63);
        // The sum is taken last, over the same span WriteSealsTheRecord checks, so every field set
        // above is covered.
        r.dwSum = CalcByteSum(&r, 760);
        return RecordBytes(&r, sizeof r);
    }
    static uint32_t TagAt(const Man& m, int i) { return m.GetAt(i)->nWhiteRepeat; }
    static std::string NameAt(const Man& m, int i) { return m.GetAt(i)->szName; }
    static uint32_t IdAt(const Man& m, int i) { return m.GetAt(i)->nId; }
    static bool Add(Man& m, const char* name, uint32_t tag)
    {
        tag_PRTMODE_PARAM r{};
        r.nWhiteRepeat = tag;
        return m.Add(r, name) != nullptr;
    }
    // An index outside the list stands for an unknown id.
    static bool Rename(Man& m, int i, const char* name) { return m.Rename(m.GetAt(i) ? m.GetAt(i)->nId : 999, name); }
    static bool Delete(Man& m, int i) { return m.Delete(m.GetAt(i) ? m.GetAt(i)->nId : 999); }
};

struct LayoutKit
{
    using Man = CPrtLayoutMan;
    static constexpr const char* kExt = ".lay";
    static constexpr bool kCaseCounts = false;
    static constexpr bool kHasId = false;
    // Layout files carry no name, so the name is ignored; the file name given to Put supplies it.
    static std::vector<uint8_t> FileBytes(const std::string&, uint32_t tag)
    {
        tag_PrtLayoutFile f{};
        // Two layers lie inside the 1..8 that LayoutFromBytes accepts.
        f.Data.nLayerCount = 2;
        f.Data.dwLayer[0] = tag;
        f.dwSum = CalcByteSum(&f.Data, 36);
        return RecordBytes(&f, sizeof f);
    }
    static uint32_t TagAt(const Man& m, int i) { return m.GetAt(i)->Data.dwLayer[0]; }
    static std::string NameAt(const Man& m, int i) { return m.GetAt(i)->szName; }
    // Layouts have no id; ARenameKeepsTheId skips them.
    static uint32_t IdAt(const Man&, int) { return 0; }
    static bool Add(Man& m, const char* name, uint32_t tag)
    {
        tag_LAYER_DATA d{};
        d.nLayerCount = 2;
        d.dwLayer[0] = tag;
        return m.Add(d, name) != nullptr;
    }
    // Layouts are addressed by index, unlike print modes, which ModeKit maps to ids.
    static bool Rename(Man& m, int i, const char* name) { return m.Rename(i, name); }
    static bool Delete(Man& m, int i) { return m.Delete(i); }
};

struct MediumKit
{
    using Man = CMediumMan;
    static constexpr const char* kExt = ".mat";
    static constexpr bool kCaseCounts = false;
    static constexpr bool kHasId = true;
    static std::vector<uint8_t> FileBytes(const std::string& name, uint32_t tag)
    {
        tag_Medium_Property r{};
        // The tag goes into both the id and the first calibration word, so the media id counter
        // test controls ids through it and TagAt reads it back.
        r.dwId = tag;
        r.dwCalib[0] = tag;
        std::strncpy(r.szName, name.c_str(), 31);
        r.dwSum = CalcByteSum(&r, 396);
        return RecordBytes(&r, sizeof r);
    }
    static uint32_t TagAt(const Man& m, int i) { return m.GetAt(i)->dwCalib[0]; }
    static std::string NameAt(const Man& m, int i) { return m.GetAt(i)->szName; }
    static uint32_t IdAt(const Man& m, int i) { return m.GetAt(i)->dwId; }
    static bool Add(Man& m, const char* name, uint32_t tag)
    {
        tag_Medium_Property r{};
        r.dwCalib[0] = tag;
        return m.Add(r, name) != nullptr;
    }
    static bool Rename(Man& m, int i, const char* name) { return m.Rename(i, name); }
    static bool Delete(Man& m, int i) { return m.Delete(i); }
};

template <class Kit> class MediaFolder : public ::testing::Test
{
  public:
    // The record file for name in the scratch folder, with the manager's extension.
    std::string Path(const std::string& name) const { return scratch.Path() + "/" + name + Kit::kExt; }
    // A record file named name (the extension as given, or the manager's).
    void Put(const std::string& name, uint32_t tag, const char* ext = Kit::kExt)
    {
        // The extension is taken as given, so a test can put files the scan must skip, or one
        // whose extension differs only in case.
        PutFile(scratch.Path() + "/" + name + ext, Kit::FileBytes(name, tag));
    }
    bool Load() { return man.Load(scratch.Path().c_str()); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < man.GetCount(); ++i)
            out.push_back(Kit::NameAt(man, i));
        return out;
    }
    // Each test gets its own scratch folder and a manager that starts empty.
    kernel_test::ScratchDir scratch;
    typename Kit::Man man;
};

using Kits = ::testing::Types<ModeKit, LayoutKit, MediumKit>;
TYPED_TEST_SUITE(MediaFolder, Kits);

// Used to show that the scan matches the extension whatever its case.
std::string UpperExt(const char* ext)
{
    std::string e = ext;
    for (char& c : e)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

TYPED_TEST(MediaFolder, ScanTakesRegularFilesSortedByNameCaseAside)
{
    using Kit = TypeParam;
    const std::string upper = UpperExt(Kit::kExt);
    // bravo is stored with an upper-case extension. echo's ".txt", a folder and a symlink to
    // /dev/null, though both carry the extension, must all be left out.
    this->Put("delta", 4);
    this->Put("bravo", 3, upper.c_str());
    this->Put("Bravo", 2);
    this->Put("alpha", 1);
    this->Put("Charlie", 5);
    this->Put("echo", 6, ".txt");
    fs::create_directory(this->scratch.Path() + "/dir" + Kit::kExt);
    fs::create_symlink("/dev/null", this->scratch.Path() + "/null" + Kit::kExt);
    ASSERT_TRUE(this->Load());
    // Case aside "Bravo" and "bravo" are one name; byte order settles them.
    EXPECT_EQ(this->Names(), (std::vector<std::string>{"alpha", "Bravo", "bravo", "Charlie", "delta"}));
    std::vector<uint32_t> tags;
    for (int i = 0; i < this->man.GetCount(); ++i)
        tags.push_back(Kit::TagAt(this->man, i));
    // Tags in list order: alpha 1, Bravo 2, bravo 3, Charlie 5, delta 4. The order follows the
    // names, not the order the files were put.
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 2, 3, 5, 4}));
    // Five entries, so index 5 is one past the end.
    EXPECT_EQ(this->man.GetAt(5), nullptr);
    EXPECT_EQ(this->man.GetAt(-1), nullptr);
}

TYPED_TEST(MediaFolder, AFolderWithoutFilesIsNoScan)
{
    this->Put("x", 1, ".txt");
    // Only a ".txt" file: nothing matches, yet Folder() still holds the path.
    EXPECT_FALSE(this->Load());
    EXPECT_EQ(this->man.GetCount(), 0);
    EXPECT_EQ(this->man.Folder(), this->scratch.Path());
}

TYPED_TEST(MediaFolder, ADamagedFileIsNotLoaded)
{
    using Kit = TypeParam;
    const std::vector<uint8_t> good = Kit::FileBytes("good", 1);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte changed",
         [&] {
             auto b = good;
             // One flipped bit that the sum check must catch.
             b[2] ^= 0x10;
             return b;
         }()},
        {"the sum changed",
         [&] {
             auto b = good;
             b.back() ^= 1;
             return b;
         }()},
        {"one byte more",
         [&] {
             // The record size must match exactly, so one byte more or one byte less is refused.
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"one byte less",
         [&] {
             auto b = good;
             b.pop_back();
             return b;
         }()},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so one case's bad file cannot reach the next.
        kernel_test::ScratchDir dir;
        PutFile(dir.Path() + "/good" + Kit::kExt, good);
        PutFile(dir.Path() + "/bad" + Kit::kExt, c.bytes);
        typename Kit::Man man;
        // The capture starts here, so only this Load's messages are counted.
        const CLogCapture log;
        // Load still succeeds because the good file loads; the bad one is dropped alone.
        ASSERT_TRUE(man.Load(dir.Path().c_str()));
        ASSERT_EQ(man.GetCount(), 1);
        EXPECT_EQ(Kit::NameAt(man, 0), "good");
        // The file left out is told by its path, once.
        const std::string bad = "/bad" + std::string(Kit::kExt);
        const std::vector<CLogCapture::Line> lines = log.Lines();
        // Exactly one line names the bad file, whichever check it fails.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const CLogCapture::Line& l) { return l.message.find(bad) != std::string::npos; }),
                  1);
    }
}

TYPED_TEST(MediaFolder, AddRenameAndDeleteAcceptedAndRefused)
{
    using Kit = TypeParam;
    // Decides the expected outcome for names that differ from existing ones only in case.
    const bool caseCounts = Kit::kCaseCounts;
    enum class Op { Add, Rename, Delete };
    const struct
    {
        // Every case starts from Alpha (tag 1) and Beta (tag 2), and Add uses tag 3. Names holding
        // a slash or backslash, "." or "..", an empty name and a name with a tab are refused by
        // every manager.
        Op op;
        int index;
        const char* name;
        bool ok;
        std::vector<std::string> names; // the list afterwards
    } cases[] = {
        {Op::Add, 0, "Gamma", true, {"Alpha", "Beta", "Gamma"}},
        {Op::Add, 0, "Alpha", false, {"Alpha", "Beta"}},
        {Op::Add, 0, "ALPHA", caseCounts,
         caseCounts ? std::vector<std::string>{"Alpha", "Beta", "ALPHA"} : std::vector<std::string>{"Alpha", "Beta"}},
        {Op::Add, 0, "a/b", false, {"Alpha", "Beta"}},
        {Op::Add, 0, "a\\b", false, {"Alpha", "Beta"}},
        {Op::Add, 0, "..", false, {"Alpha", "Beta"}},
        {Op::Add, 0, ".", false, {"Alpha", "Beta"}},
        {Op::Add, 0, "", false, {"Alpha", "Beta"}},
        {Op::Add, 0, "tab\tin", false, {"Alpha", "Beta"}},
        {Op::Rename, 0, "Gamma", true, {"Gamma", "Beta"}},
        {Op::Rename, 0, "Beta", false, {"Alpha", "Beta"}},
        {Op::Rename, 0, "BETA", caseCounts,
         caseCounts ? std::vector<std::string>{"BETA", "Beta"} : std::vector<std::string>{"Alpha", "Beta"}},
        {Op::Rename, 2, "Gamma", false, {"Alpha", "Beta"}},
        {Op::Rename, -1, "Gamma", false, {"Alpha", "Beta"}},
        {Op::Rename, 0, "../Gamma", false, {"Alpha", "Beta"}},
        {Op::Rename, 0, "..", false, {"Alpha", "Beta"}},
        {Op::Rename, 0, "", false, {"Alpha", "Beta"}},
        {Op::Delete, 1, nullptr, true, {"Alpha"}},
        {Op::Delete, 2, nullptr, false, {"Alpha", "Beta"}},
        {Op::Delete, -1, nullptr, false, {"Alpha", "Beta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.op) << " " << c.index << " " << (c.name ? c.name : "-"));
        kernel_test::ScratchDir dir;
        // Work happens in a subfolder, so the test can check that nothing was written beside it in
        // dir.
        const std::string sub = dir.Path() + "/Medium";
        fs::create_directory(sub);
        PutFile(sub + "/Alpha" + Kit::kExt, Kit::FileBytes("Alpha", 1));
        PutFile(sub + "/Beta" + Kit::kExt, Kit::FileBytes("Beta", 2));
        typename Kit::Man man;
        ASSERT_TRUE(man.Load(sub.c_str()));
        bool ok = false;
        switch (c.op) {
        case Op::Add:
            ok = Kit::Add(man, c.name, 3);
            break;
        case Op::Rename:
            ok = Kit::Rename(man, c.index, c.name);
            break;
        case Op::Delete:
            ok = Kit::Delete(man, c.index);
            break;
        }
        EXPECT_EQ(ok, c.ok);
        std::vector<std::string> names;
        for (int i = 0; i < man.GetCount(); ++i)
            names.push_back(Kit::NameAt(man, i));
        EXPECT_EQ(names, c.names);
        // The folder holds exactly one file a record, each as the manager holds it; nothing outside it.
        std::vector<std::string> files, expected;
        for (const auto& e : fs::directory_iterator(sub))
            files.push_back(e.path().filename().string());
        for (const std::string& n : c.names)
            expected.push_back(n + Kit::kExt);
        // Both lists are sorted because directory_iterator gives no set order.
        std::sort(files.begin(), files.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
        // dir holds only the Medium subfolder, so no case, "../Gamma" among them, wrote a file
        // above it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 1);
        // A fresh manager reloads the folder. Each record's tag must equal the first manager's tag
        // at the same name's index in c.names, which matches its list order since names == c.names
        // was checked above.
        typename Kit::Man again;
        ASSERT_TRUE(again.Load(sub.c_str()));
        for (int i = 0; i < again.GetCount(); ++i) {
            const std::string name = Kit::NameAt(again, i);
            const auto it = std::find(c.names.begin(), c.names.end(), name);
            ASSERT_NE(it, c.names.end()) << name;
            EXPECT_EQ(Kit::TagAt(again, i), Kit::TagAt(man, static_cast<int>(it - c.names.begin()))) << name;
        }
    }
}

// A program folder installed without its media folder: the first record added makes it, and the next scan reads it.
TYPED_TEST(MediaFolder, AMissingFolderIsMadeAtTheFirstAdd)
{
    using Kit = TypeParam;
    const std::string folder = this->scratch.Path() + "/Medium";
    // Load fails on the missing folder but keeps its path, and the Add below creates the folder to
    // write the first record.
    ASSERT_FALSE(this->man.Load(folder.c_str()));
    ASSERT_TRUE(Kit::Add(this->man, "Std4", 7));
    EXPECT_TRUE(fs::is_regular_file(folder + "/Std4" + Kit::kExt));
    typename Kit::Man again;
    ASSERT_TRUE(again.Load(folder.c_str()));
    EXPECT_EQ(Kit::NameAt(again, 0), "Std4");
    EXPECT_EQ(Kit::TagAt(again, 0), 7u);
    // A file in the folder's place: nothing is written and the add is refused.
    const std::string blocked = this->scratch.Path() + "/Blocked";
    {
        // A regular file named Blocked, in the place where the folder would be.
        std::ofstream(blocked) << "x";
    }
    typename Kit::Man none;
    (void)none.Load(blocked.c_str());
    // No folder can be made over a regular file, so the add is refused and the list stays empty.
    EXPECT_FALSE(Kit::Add(none, "Std4", 7));
    EXPECT_EQ(none.GetCount(), 0);
}

TYPED_TEST(MediaFolder, ARenameWhoseWriteFailsLeavesTheRecordAndTheOldFile)
{
    using Kit = TypeParam;
    this->Put("Alpha", 1);
    ASSERT_TRUE(this->Load());
    const std::vector<uint8_t> before = FileOf(this->Path("Alpha"));
    // A folder under the new file's name: the write cannot put a file there.
    fs::create_directory(this->Path("Omega"));
    // The failed rename leaves the name, the old file's bytes and the blocking folder as they
    // were.
    EXPECT_FALSE(Kit::Rename(this->man, 0, "Omega"));
    EXPECT_EQ(Kit::NameAt(this->man, 0), "Alpha");
    EXPECT_EQ(FileOf(this->Path("Alpha")), before);
    EXPECT_TRUE(fs::is_directory(this->Path("Omega")));
    // A rename to a free name then succeeds and removes the old file, so the earlier failure left
    // the manager usable.
    EXPECT_TRUE(Kit::Rename(this->man, 0, "Beta"));
    EXPECT_FALSE(fs::exists(this->Path("Alpha")));
    EXPECT_TRUE(fs::exists(this->Path("Beta")));
}

TYPED_TEST(MediaFolder, ARenameKeepsTheId)
{
    using Kit = TypeParam;
    // Skipped at run time, since layouts have no id to keep.
    if (!Kit::kHasId) GTEST_SKIP() << "layouts have no id";
    this->Put("Alpha", 7);
    this->Put("Beta", 4);
    ASSERT_TRUE(this->Load());
    const uint32_t id = Kit::IdAt(this->man, 1);
    // Aardvark would sort first, yet the entry stays at index 1 until the next Load, still holding
    // its id.
    ASSERT_TRUE(Kit::Rename(this->man, 1, "Aardvark"));
    EXPECT_EQ(Kit::IdAt(this->man, 1), id);
    EXPECT_EQ(Kit::NameAt(this->man, 1), "Aardvark");
}

TEST(PrintModes, IdsFollowTheScanAndTheNextIdFollowsThem)
{
    kernel_test::ScratchDir dir;
    // Written as b, a, c, but ids follow the sorted scan: a gets 0, b gets 1 and c gets 2.
    for (const char* n : {"b", "a", "c"})
        PutFile(dir.Path() + "/" + n + ".pmc", ModeKit::FileBytes(n, 0));
    CPrtModeMan man;
    ASSERT_TRUE(man.Load(dir.Path().c_str()));
    EXPECT_EQ(man.FindById(0)->szName, std::string("a"));
    EXPECT_EQ(man.FindById(2)->szName, std::string("c"));
    EXPECT_EQ(man.FindById(3), nullptr);
    // Deleting id 1 leaves ids 0 and 2, and the next mode gets 3 rather than the freed 1.
    ASSERT_TRUE(man.Delete(1));
    tag_PRTMODE_PARAM* added = man.Add(tag_PRTMODE_PARAM{}, "d");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->nId, 3u);
    // Add marks the record in use even though the template left the field 0.
    EXPECT_EQ(added->bInUse, 1u);
    // The file holds exactly the record as the manager keeps it in memory, id and sum included.
    EXPECT_EQ(FileOf(dir.Path() + "/d.pmc"), RecordBytes(added, sizeof *added));
    // Print mode names are compared with case, so "D" does not find "d".
    EXPECT_EQ(man.FindByName("D"), nullptr);
    EXPECT_EQ(man.FindByName("d"), added);
}

TEST(PrintModes, WriteSealsTheRecordAndWritesItWhole)
{
    kernel_test::ScratchDir dir;
    PutFile(dir.Path() + "/Fast.pmc", ModeKit::FileBytes("Fast", 1));
    CPrtModeMan man;
    ASSERT_TRUE(man.Load(dir.Path().c_str()));
    tag_PRTMODE_PARAM* rec = man.GetAt(0);
    rec->nFixedPass = 6;
    // A field changed and bInUse cleared: Write must set bInUse again and recompute the sum before
    // writing.
    rec->bInUse = 0;
    ASSERT_TRUE(man.Write(rec));
    EXPECT_EQ(rec->bInUse, 1u);
    EXPECT_EQ(rec->dwSum, CalcByteSum(rec, 760));
    EXPECT_EQ(FileOf(dir.Path() + "/Fast.pmc"), RecordBytes(rec, sizeof *rec));
    // Write with a name saves a copy under that name; a name with a path is refused, and no file
    // appears above the folder.
    ASSERT_TRUE(man.Write(rec, "Copy"));
    EXPECT_EQ(FileOf(dir.Path() + "/Copy.pmc"), RecordBytes(rec, sizeof *rec));
    EXPECT_FALSE(man.Write(rec, "../Escape"));
    EXPECT_FALSE(fs::exists(dir.Path() + "/../Escape.pmc"));
    // A name longer than the field keeps is cut, and its last byte stays zero.
    const std::string longName(70, 'n');
    tag_PRTMODE_PARAM* added = man.Add(tag_PRTMODE_PARAM{}, longName.c_str());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(std::string(added->szName), longName.substr(0, 63));
    // The file takes the cut name as well.
    EXPECT_TRUE(fs::exists(dir.Path() + "/" + longName.substr(0, 63) + ".pmc"));
}

TEST(Layouts, NameLengthAndLayerCountDecideWhatLoads)
{
    kernel_test::ScratchDir dir;
    const auto put = [&](const std::string& name, uint32_t count) {
        tag_PrtLayoutFile f{};
        f.Data.nLayerCount = count;
        f.dwSum = CalcByteSum(&f.Data, 36);
        PutFile(dir.Path() + "/" + name + ".lay", RecordBytes(&f, sizeof f));
    };
    // 31 a's fit and 32 b's do not; counts 0 and 9 lie outside 1..8; the empty name leaves only
    // ".lay". So only the 31-character name, eight and one load, in sorted order.
    put(std::string(31, 'a'), 1);
    put(std::string(32, 'b'), 1);
    put("none", 0);
    put("one", 1);
    put("eight", 8);
    put("nine", 9);
    put("", 2);
    CPrtLayoutMan man;
    ASSERT_TRUE(man.Load(dir.Path().c_str()));
    std::vector<std::string> names;
    for (int i = 0; i < man.GetCount(); ++i)
        names.push_back(man.GetAt(i)->szName);
    EXPECT_EQ(names, (std::vector<std::string>{std::string(31, 'a'), "eight", "one"}));
    tag_LAYER_DATA d{};
    d.nLayerCount = 1;
    // 31 characters is the longest name Add accepts.
    EXPECT_NE(man.Add(d, std::string(31, 'c').c_str()), nullptr);
    // A longer name would be written and never loaded again: refused before anything is written.
    EXPECT_EQ(man.Add(d, std::string(32, 'd').c_str()), nullptr);
    EXPECT_FALSE(fs::exists(dir.Path() + "/" + std::string(32, 'd') + ".lay"));
    // Rename applies the same length limit.
    EXPECT_FALSE(man.Rename(0, std::string(32, 'e').c_str()));
    // SaveLayout only writes the file; the list is left as it is.
    EXPECT_TRUE(man.SaveLayout(d, "plain"));
    EXPECT_FALSE(man.SaveLayout(d, "a/b"));
}

TEST(Media, TheIdCounterTakesTheLargestIdRead)
{
    kernel_test::ScratchDir dir;
    // a carries id 7 and b id 3, and b is read last, so the counter takes the largest id read, not
    // the last one.
    PutFile(dir.Path() + "/a.mat", MediumKit::FileBytes("a", 7));
    PutFile(dir.Path() + "/b.mat", MediumKit::FileBytes("b", 3));
    CMediumMan man;
    ASSERT_TRUE(man.Load(dir.Path().c_str()));
    EXPECT_EQ(man.IdCounter(), 7u);
    tag_Medium_Property* added = man.Add(tag_Medium_Property{}, "c");
    ASSERT_NE(added, nullptr);
    // The new medium gets the counter plus one: 7 + 1 = 8.
    EXPECT_EQ(added->dwId, 8u);
    EXPECT_EQ(FileOf(dir.Path() + "/c.mat"), RecordBytes(added, sizeof *added));
    // Media names are compared without case, so "C" finds "c".
    EXPECT_EQ(man.FindByName("C"), added);
}

} // namespace
