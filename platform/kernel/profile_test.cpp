/*
 * Exercises the read-write profile and the read-only INI reader against real files. It covers
 * where a profile's file lives by default, how strings, ints and binary round-trip, case-blind
 * names, names that are refused, and recovery from damaged, non-regular or oversized files. It
 * also checks that concurrent writers lose no key, whether they use separate objects or one shared
 * object. Each test works in its own ScratchDir so no file carries over between tests. WriteText
 * and ReadText go around both classes to plant or inspect the raw bytes. The location tests change
 * the environment only inside EnvScope blocks.
 */
#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kernel/testing/test_util.h"

using kernel_test::EnvScope;
using kernel_test::ScratchDir;

namespace {

// Writes the bytes exactly as given, in binary and truncating any earlier content, so a test can
// plant damaged or oversized text without going through the profile's own writer.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Reads the whole file in binary so a test can compare the exact bytes a write left, including
// bytes the profile itself never reads back.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Profile, DefaultLocationFollowsXdgConfigHome)
{
    {
        // An absolute XDG_CONFIG_HOME is the base, with the JQX folder below it and the profile
        // name plus ".ini" as the file.
        EnvScope xdg("XDG_CONFIG_HOME", "/cfg/x");
        EXPECT_EQ(CProfile("Velkor").Path(), "/cfg/x/JQX/Velkor.ini");
    }
    {
        EnvScope xdg("XDG_CONFIG_HOME", nullptr);
        EnvScope home("HOME", "/home/op");
        EXPECT_EQ(CProfile("VelkorCfg").Path(), "/home/op/.config/JQX/VelkorCfg.ini");
    }
    {
        // A relative XDG_CONFIG_HOME must be ignored; the path then falls back to HOME/.config,
        // just as when the variable is unset.
        EnvScope xdg("XDG_CONFIG_HOME", "relative/not/allowed");
        EnvScope home("HOME", "/home/op");
        EXPECT_EQ(CProfile("Velkor").Path(), "/home/op/.config/JQX/Velkor.ini");
    }
    // An explicit path is taken as it stands, whatever the environment holds.
    EXPECT_EQ(CProfile("Velkor", "/explicit/p.ini").Path(), "/explicit/p.ini");
}

TEST(Profile, MissingFileReadsDefaultsAndFirstWriteCreatesIt)
{
    ScratchDir dir;
    CProfile p("Velkor", dir / "JQX/Velkor.ini");
    EXPECT_EQ(p.GetInt("PRINTER", "RunFlag", 1), 1);
    EXPECT_EQ(p.GetString("PRINTER", "RIPPM", "DEFAULT"), "DEFAULT");
    std::vector<uint8_t> bin{9};
    // A failed GetBinary must leave the caller's vector untouched, so a default placed in it
    // beforehand survives.
    EXPECT_FALSE(p.GetBinary("RePrint", "TaskItem", bin));
    EXPECT_EQ(bin, std::vector<uint8_t>{9});
    // The first write must create the missing JQX folder as well as the file.
    ASSERT_TRUE(p.WriteInt("PRINTER", "RunFlag", 0));
    EXPECT_EQ(p.GetInt("PRINTER", "RunFlag", 1), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "JQX/Velkor.ini"));
}

TEST(Profile, ValuesRoundTrip)
{
    ScratchDir dir;
    CProfile p("Velkor", dir / "Velkor.ini");
    // Each string stresses something a plain line format could mangle: outer blanks, quotes, line
    // breaks, a tab, ';' and '=', bracket text, trailing backslashes and an embedded NUL. The
    // length 6 given for the last string keeps the NUL and the text after it.
    const std::string strings[] = {
        "",
        "DEFAULT",
        "C:\\",
        "打印机 Ümlaut",
        "  padded  ",
        "\"quoted\"",
        "line1\nline2\r\n",
        "tab\there",
        "semi;colon = x",
        "[not a section]",
        "back\\slash\\",
        std::string("nul\0in", 6),
    };
    int i = 0;
    for (const std::string& s : strings) {
        const std::string key = "S" + std::to_string(i++);
        ASSERT_TRUE(p.WriteString("Option", key, s));
        EXPECT_EQ(p.GetString("Option", key, "missing"), s) << key;
    }
    // The int extremes must round-trip; INT_MIN is spelled -2147483647 - 1 because the literal
    // 2147483648 does not fit in an int.
    for (int v : {0, 1, -1, 2147483647, -2147483647 - 1, 10000}) {
        ASSERT_TRUE(p.WriteInt("PRINTER", "LastTaskID", v));
        EXPECT_EQ(p.GetInt("PRINTER", "LastTaskID", 77), v);
    }
    std::vector<uint8_t> item(2312);
    for (size_t k = 0; k < item.size(); ++k)
        item[k] = static_cast<uint8_t>(k * 31 + 7);
    ASSERT_TRUE(p.WriteBinary("RePrint", "TaskItem", item.data(), item.size()));
    std::vector<uint8_t> back;
    ASSERT_TRUE(p.GetBinary("RePrint", "TaskItem", back));
    EXPECT_EQ(back, item);
    // Binary is stored as two hex digits per byte, so 2312 bytes give 4624 characters, and the
    // value also reads back as a plain string.
    EXPECT_EQ(p.GetString("RePrint", "TaskItem").size(), 4624u);
    const std::string hex = p.GetString("RePrint", "TaskItem");
    EXPECT_EQ(hex.substr(0, 4), "0726");
    EXPECT_EQ(hex.find_first_of("abcdef"), std::string::npos); // upper-case hex
    // Every earlier value is still there after the later writes.
    EXPECT_EQ(p.GetString("Option", "S3"), "打印机 Ümlaut");
}

TEST(Profile, NamesAreCaseInsensitive)
{
    ScratchDir dir;
    CProfile p("Velkor", dir / "Velkor.ini");
    ASSERT_TRUE(p.WriteInt("PRINTER", "UiUnit", 2));
    EXPECT_EQ(p.GetInt("printer", "UIUNIT", 0), 2);
    ASSERT_TRUE(p.WriteInt("Printer", "uiunit", 3));
    EXPECT_EQ(p.GetInt("PRINTER", "UiUnit", 0), 3);
    const std::string text = ReadText(p.Path());
    // The second write spells the section "Printer", yet the file must still hold one section
    // under the spelling of the first write, with its value updated in place.
    EXPECT_EQ(text.find("[Printer]"), std::string::npos); // one section, written as first named
    EXPECT_EQ(text.find("uiunit"), std::string::npos);
    EXPECT_NE(text.find("UiUnit=3"), std::string::npos);
}

TEST(Profile, BadNamesAreRefusedAndChangeNothing)
{
    ScratchDir dir;
    CProfile p("Velkor", dir / "Velkor.ini");
    ASSERT_TRUE(p.WriteInt("PRINTER", "RunFlag", 1));
    const std::string before = ReadText(p.Path());
    // Each pair holds a name that could split, hide or misplace a line or section in the file: a
    // path separator, an empty name, ']', '=', a leading '[' or ';', or a line break.
    const std::pair<const char*, const char*> bad[] = {
        {"A/B", "k"}, {"A\\B", "k"},  {"..\\..", "k"}, {"", "k"},     {"Sec]", "k"},  {"Sec\n", "k"},
        {"Sec", ""},  {"Sec", "a=b"}, {"Sec", "[x"},   {"Sec", ";c"}, {"Sec", "k\n"},
    };
    for (const auto& [sec, key] : bad) {
        EXPECT_FALSE(p.WriteInt(sec, key, 5)) << sec << " / " << key;
        EXPECT_FALSE(p.WriteString(sec, key, "v")) << sec << " / " << key;
    }
    // Refused writes must leave the file's bytes exactly as they were.
    EXPECT_EQ(ReadText(p.Path()), before);
}

TEST(Profile, DamagedFileReadsDefaultsAndIsRewrittenCleanly)
{
    // The cases are binary junk with NULs (the length 24 keeps them), an unclosed header, a key
    // before any section, non-numeric and half-numeric values, a key line without '=', a value
    // without a key, odd or non-hex binary, and an empty file.
    const std::string damaged[] = {
        std::string("\x7f"
                    "ELF\0\0\x01\xff\xfe garbage \x80\x81\n\n\x00\x00",
                    24),
        "[PRINTER\nRunFlag=0\n",
        "RunFlag=0\n[PRINTER]\nRunFlag=abc\nLastTaskID=12x\nTaskItem=ABC\n",
        "[PRINTER]\nRunFlag\n=5\n[RePrint]\nTaskItem=ZZ\n",
        "",
    };
    for (const std::string& text : damaged) {
        ScratchDir dir;
        CProfile p("Velkor", dir / "Velkor.ini");
        WriteText(p.Path(), text);
        // The profile must answer the default for "abc" and "12x", whereas CIniReader::GetInt
        // reads a leading number (12abc gives 12 and abc gives 0). So a value the profile reads as
        // an int must be wholly numeric.
        EXPECT_EQ(p.GetInt("PRINTER", "RunFlag", 1), 1);
        EXPECT_EQ(p.GetInt("PRINTER", "LastTaskID", 0), 0);
        std::vector<uint8_t> bin{1, 2};
        EXPECT_FALSE(p.GetBinary("RePrint", "TaskItem", bin));
        EXPECT_EQ(bin, (std::vector<uint8_t>{1, 2}));
        ASSERT_TRUE(p.WriteInt("PRINTER", "LastTaskID", 7));
        EXPECT_EQ(p.GetInt("PRINTER", "LastTaskID", 0), 7);
        // A fresh CIniReader confirms that the rewritten file is well formed on disk, not merely
        // readable through the profile's own view.
        CIniReader check(p.Path());
        EXPECT_EQ(check.GetInt("PRINTER", "LastTaskID", 0), 7);
    }
}

TEST(Profile, ConcurrentWritersLoseNothing)
{
    // Two threads, each with its own profile object on the same file: the object's mutex does not cover the
    // other object, so only the file lock keeps their read-modify-write cycles apart (as between processes).
    ScratchDir dir;
    const std::string path = dir / "Velkor.ini";
    constexpr int kWrites = 60;
    auto writer = [&](const char* prefix) {
        CProfile p("Velkor", path);
        // Each thread writes 60 distinct keys; if one read-modify-write cycle overwrote another
        // thread's cycle, some key would be missing below.
        for (int i = 0; i < kWrites; ++i)
            if (!p.WriteInt("RePrint", prefix + std::to_string(i), i * 3)) return false;
        return true;
    };
    bool okA = false, okB = false, okC = false;
    CProfile shared("Velkor", path);
    std::thread a([&] { okA = writer("StepBP"); });
    std::thread b([&] { okB = writer("LastPass"); });
    // And a third thread on one object shared with this one.
    std::thread c([&] {
        okC = true;
        for (int i = 0; i < kWrites; ++i)
            okC = shared.WriteString("PRINTER", "K" + std::to_string(i), "v" + std::to_string(i)) && okC;
    });
    a.join();
    b.join();
    c.join();
    ASSERT_TRUE(okA && okB && okC);
    // A new reader checks the file itself rather than any profile object's view of it.
    CIniReader ini(path);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(ini.GetInt("RePrint", "StepBP" + std::to_string(i), -1), i * 3);
        EXPECT_EQ(ini.GetInt("RePrint", "LastPass" + std::to_string(i), -1), i * 3);
        EXPECT_EQ(ini.GetString("PRINTER", "K" + std::to_string(i)), "v" + std::to_string(i));
    }
    // No temporary files are left behind.
    int files = 0;
    // Only the file and its lock file may remain; any other entry would be a leftover from a
    // write.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        files += e.path().filename() != "Velkor.ini" && e.path().filename() != "Velkor.ini.lock";
    EXPECT_EQ(files, 0);
}

TEST(Profile, UnwritableLocationFailsWrites)
{
    ScratchDir dir;
    WriteText(dir / "file", "x");
    // dir/file is a regular file, so the folder file/sub can never be created: the write must
    // fail, and reads keep giving the default.
    CProfile p("Velkor", dir / "file/sub/Velkor.ini"); // a file where a folder must be
    EXPECT_FALSE(p.WriteInt("PRINTER", "RunFlag", 1));
    EXPECT_EQ(p.GetInt("PRINTER", "RunFlag", 4), 4);
}

TEST(IniReader, PrivateProfileRules)
{
    CIniReader ini;
    // The text checks these rules: lines are trimmed, and ';' starts a comment only at the start
    // of a line. Of two keys differing only in case, the first wins. Integers parse a leading
    // prefix, including 0x hex, and surrounding double quotes are removed from a value.
    ini.LoadText("; full-line comment\n"
                 "  [Head]  \n"
                 "  Name =  Big Printer  \n"
                 "Width=1200 ; not a comment\n"
                 "Count=12abc\n"
                 "Bad=abc\n"
                 "Hex=0x1F\n"
                 "Neg=-5\n"
                 "Quoted=\" spaced \"\n"
                 "Ratio=0.75\n"
                 "name=second wins nothing\n"
                 ";Hidden=1\n"
                 "[empty]\n"
                 "noequals\n");
    EXPECT_EQ(ini.GetString("head", "NAME"), "Big Printer");
    EXPECT_EQ(ini.GetString("Head", "Width"), "1200 ; not a comment");
    EXPECT_EQ(ini.GetInt("Head", "Width", 0), 1200);
    EXPECT_EQ(ini.GetInt("Head", "Count", 0), 12);
    EXPECT_EQ(ini.GetInt("Head", "Bad", 9), 0);
    EXPECT_EQ(ini.GetInt("Head", "Hex", 0), 31);
    EXPECT_EQ(ini.GetInt("Head", "Neg", 0), -5);
    EXPECT_EQ(ini.GetString("Head", "Quoted"), " spaced ");
    EXPECT_DOUBLE_EQ(ini.GetDouble("Head", "Ratio", 0), 0.75);
    // GetDouble on non-numeric text gives the fallback 2.5, unlike GetInt, which gives 0 for
    // "abc".
    EXPECT_DOUBLE_EQ(ini.GetDouble("Head", "Name", 2.5), 2.5);
    EXPECT_EQ(ini.GetString("Head", "Hidden", "def"), "def");
    EXPECT_EQ(ini.GetInt("Head", "Missing", 33), 33);
    EXPECT_EQ(ini.GetInt("Nowhere", "Name", 44), 44);
    EXPECT_TRUE(ini.HasSection("EMPTY"));
    EXPECT_TRUE(ini.Keys("empty").empty());
    EXPECT_FALSE(ini.HasSection("Nowhere"));
    // Eight keys: Name, Width, Count, Bad, Hex, Neg, Quoted and Ratio; the second "name" and the
    // commented Hidden add none.
    EXPECT_EQ(ini.Keys("HEAD").size(), 8u);
}

// Malformed lines are skipped as ever and listed with their number and why; the values read stay the same.
TEST(IniReader, MalformedLinesAreListedWithWhy)
{
    CIniReader ini;
    ini.LoadText("orphan=1\n"
                 "[A]\n"
                 "  Key=2  \n"
                 "no equals sign\n"
                 "=no key\n"
                 "; comment\n"
                 "\n"
                 "[Broken\n"
                 "Lost=3\n"
                 "[B]\n"
                 "Kept=4\n");
    EXPECT_EQ(ini.GetInt("A", "Key", 0), 2);
    EXPECT_EQ(ini.GetInt("B", "Kept", 0), 4);
    // Keys under an unclosed header are dropped, not filed under the previous section; the count
    // of 1 for A confirms this.
    EXPECT_EQ(ini.GetInt("Broken", "Lost", 9), 9);
    EXPECT_EQ(ini.Keys("A").size(), 1u);
    std::vector<std::tuple<int, std::string, std::string>> got;
    for (const CIniReader::SkippedLine& l : ini.SkippedLines())
        got.emplace_back(l.number, l.text, l.why);
    // Line numbers start at 1 and count blank and comment lines, which are themselves never
    // listed.
    EXPECT_EQ(got, (std::vector<std::tuple<int, std::string, std::string>>{
                       {1, "orphan=1", "a key outside any readable section"},
                       {4, "no equals sign", "neither a section name nor a key with '='"},
                       {5, "=no key", "a value without a key"},
                       {8, "[Broken", "a section name without its closing bracket; its keys are skipped too"},
                       {9, "Lost=3", "a key outside any readable section"},
                   }));
    // Each read lists its own text's lines only.
    ini.LoadText("[A]\nKey=1\n");
    EXPECT_TRUE(ini.SkippedLines().empty());
}

TEST(IniReader, MissingFileAnswersDefaults)
{
    ScratchDir dir;
    CIniReader ini;
    // Load reports a missing file as false, and the reader then answers every read with its
    // fallback.
    EXPECT_FALSE(ini.Load(dir / "none.ini"));
    EXPECT_EQ(ini.GetString("A", "B", "def"), "def");
    EXPECT_EQ(ini.GetInt("A", "B", -3), -3);
    ini.LoadText("[A]\nB=1\n");
    EXPECT_FALSE(ini.Load(dir / "none.ini")); // a failed load forgets what was there
    EXPECT_EQ(ini.GetInt("A", "B", -3), -3);
}

TEST(Profile, WithoutAConfigurationFolderThePrivateCacheFolderHoldsIt)
{
    ScratchDir dir;
    {
        EnvScope cache("XDG_CACHE_HOME", (dir / "cache").c_str());
        // With an empty configuration folder, the path goes under XDG_CACHE_HOME/velkor, and that
        // folder is created with owner-only permissions.
        const std::string path = CProfile::DefaultPath("Velkor", "");
        EXPECT_EQ(path, dir / "cache/velkor/JQX/Velkor.ini");
        EXPECT_EQ(std::filesystem::status(dir / "cache/velkor").permissions(), std::filesystem::perms::owner_all);
        CProfile p("Velkor", path);
        ASSERT_TRUE(p.WriteInt("PRINTER", "RunFlag", 3));
        EXPECT_EQ(p.GetInt("PRINTER", "RunFlag", 0), 3);
        // A non-empty second argument becomes the base, with no cache folder involved.
        EXPECT_EQ(CProfile::DefaultPath("Velkor", "/cfg"), "/cfg/JQX/Velkor.ini");
    }
    {
        // A link planted under the private folder's name is not followed: then there is no file for the profile.
        std::filesystem::create_directories(dir / "elsewhere");
        std::filesystem::create_directories(dir / "planted");
        std::filesystem::create_symlink(dir / "elsewhere", dir / "planted/velkor");
        EnvScope cache("XDG_CACHE_HOME", (dir / "planted").c_str());
        // When the private folder's name is a symlink, the result is an empty path, and nothing is
        // created in the link's target.
        EXPECT_EQ(CProfile::DefaultPath("Velkor", ""), "");
        EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
    }
}

TEST(Profile, WhatIsNoRegularFileOrTooLargeReadsDefaultsAndIsNotReplaced)
{
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0600), 0); // nobody ever writes to it
    // Reading through this link would never reach an end, so only a refusal lets the test finish.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
    std::filesystem::create_directory(dir / "folder.ini");
    // The header is 20 bytes, so this file is 2^20 + 20 bytes, just over the limit that full.ini
    // sits at.
    WriteText(dir / "large.ini", "[PRINTER]\nRunFlag=5\n" + std::string(size_t{1} << 20, ';'));
    for (const char* name : {"pipe.ini", "zero.ini", "folder.ini", "large.ini"}) {
        SCOPED_TRACE(name);
        CIniReader ini;
        // Text loaded first shows that a failed Load also drops what the reader already held.
        ini.LoadText("[PRINTER]\nRunFlag=2\n");
        EXPECT_FALSE(ini.Load(dir / name));
        EXPECT_EQ(ini.GetInt("PRINTER", "RunFlag", 9), 9);
        CProfile p("Velkor", dir / name);
        EXPECT_EQ(p.GetInt("PRINTER", "RunFlag", 9), 9);
        // Because every write is refused, the checks below can find each object unreplaced: the
        // pipe, the link and the large file keep their size.
        EXPECT_FALSE(p.WriteInt("PRINTER", "RunFlag", 1));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "zero.ini"));
    EXPECT_EQ(std::filesystem::file_size(dir / "large.ini"), (size_t{1} << 20) + 20);
    // At the limit the file is still read.
    WriteText(dir / "full.ini", "[PRINTER]\nRunFlag=5\n" + std::string((size_t{1} << 20) - 20, ';'));
    EXPECT_EQ(CProfile("Velkor", dir / "full.ini").GetInt("PRINTER", "RunFlag", 9), 5);
}

TEST(Profile, KeysWrittenTogetherAreNeverSeenApart)
{
    ScratchDir dir;
    CProfile writer("Velkor", dir / "Velkor.ini");
    ASSERT_TRUE(writer.WriteInts("PRINTER", {{"Step", 0}, {"Pass", 0}}));
    std::atomic<bool> done{false};
    int mixed = 0, reads = 0;
    std::thread reader([&] {
        while (!done) {
            CIniReader ini(dir / "Velkor.ini");
            // The fallbacks differ (-1 and -2), so a read that finds neither key, for example an
            // absent or truncated file, also counts as mixed.
            mixed += ini.GetInt("PRINTER", "Step", -1) != ini.GetInt("PRINTER", "Pass", -2);
            ++reads;
        }
    });
    for (int i = 1; i <= 100; ++i)
        ASSERT_TRUE(writer.WriteInts("PRINTER", {{"Step", i}, {"Pass", i}}));
    done = true;
    reader.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_EQ(writer.GetInt("PRINTER", "Step", 0), 100);
    EXPECT_EQ(writer.GetInt("PRINTER", "Pass", 0), 100);
    // A refused name fails the whole write: no key of it is written.
    EXPECT_FALSE(writer.WriteInts("PRINTER", {{"Step", 7}, {"Bad=Key", 7}}));
    EXPECT_EQ(writer.GetInt("PRINTER", "Step", 0), 100);
}
