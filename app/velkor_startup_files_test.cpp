// The program's start over damaged start-up files: each file the start reads (the parameter pair, the configuration
// set, the usage pair, the language pack, the pictures) absent, empty, cut, damaged, huge, a folder, a pipe, a link to
// a device or unreadable. The program, started headless as ./run.sh starts it on a copy of the program folder, either
// starts, saying what it did, and ends in order, or refuses to start, saying why; it never hangs (every wait of the
// test has its limit), and whatever it could not read is still there byte for byte after it has ended (at its place,
// or moved aside under a dated name).
#include "app/core/velkor_app.h"
#include "app/testing/headless_velkor.h"
#include "common/job_records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Cases run this many at a time, each program on a folder and a profile of its own.
constexpr size_t kParallel = 4;
// Larger than any start-up file the program takes; made sparse, so it costs no disk.
constexpr off_t kHugeBytes = off_t(3) << 30;
// Files up to this size are compared byte for byte; larger ones by their identity, size and time.
constexpr uintmax_t kComparedBytes = 64u << 20;

enum class Damage { Absent, Zero, Cut, Damaged, Huge, Folder, Pipe, DeviceLink, Mode000 };
const std::pair<Damage, const char*> kDamages[] = {
    {Damage::Absent, "absent"},    {Damage::Zero, "zero"},
    {Damage::Cut, "cut"},          {Damage::Damaged, "damaged"},
    {Damage::Huge, "huge"},        {Damage::Folder, "folder"},
    {Damage::Pipe, "pipe"},        {Damage::DeviceLink, "link to a device"},
    {Damage::Mode000, "mode 000"},
};

enum class Group { ParamPair, ConfigSet, UsagePair, LanguagePack, Pictures };
struct GroupCase
{
    Group group;
    const char* name;
};
const GroupCase kGroups[] = {
    {Group::ParamPair, "parameter pair"},   {Group::ConfigSet, "configuration set"}, {Group::UsagePair, "usage pair"},
    {Group::LanguagePack, "language pack"}, {Group::Pictures, "pictures"},
};

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

// What stands under a name: its kind, identity, size, time and (for a file not too large) its bytes, or where a
// link leads. Equal prints: the entry was not replaced, written or moved elsewhere.
struct Print
{
    bool exists = false;
    mode_t type = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    std::string link;
    std::vector<uint8_t> bytes;
    bool operator==(const Print&) const = default;
};

Print PrintOf(const std::string& path)
{
    Print p;
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0) return p;
    p.exists = true;
    p.type = st.st_mode & S_IFMT;
    p.ino = st.st_ino;
    p.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    p.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        p.link = fs::read_symlink(path, ec).string();
    } else if (S_ISREG(st.st_mode) && uintmax_t(st.st_size) <= kComparedBytes) {
        // Read as the owner may (mode 000 is put back for the read, then restored).
        const mode_t mode = st.st_mode & 07777;
        ::chmod(path.c_str(), 0600);
        p.bytes = ReadBytes(path);
        ::chmod(path.c_str(), mode);
    }
    return p;
}

// A valid usage record holding counters and a first-use date of its own.
std::vector<uint8_t> UsageRecordBytes()
{
    tag_USAGE_BLOCK u{};
    u.dwArea0 = 12345;
    u.dwLength0 = 678;
    u.FirstUse.wYear = 2020;
    u.FirstUse.bMonth = 3;
    u.FirstUse.bDay = 4;
    u.dwCheck = UsageCheckWord(&u, offsetof(tag_USAGE_BLOCK, dwCheck));
    const auto* b = reinterpret_cast<const uint8_t*>(&u);
    return std::vector<uint8_t>(b, b + sizeof u);
}

// Puts the damage on path, whose good content is good. False with why.
bool Spoil(const std::string& path, const std::vector<uint8_t>& good, Damage damage, std::string& why)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::create_directories(fs::path(path).parent_path(), ec);
    bool ok = true;
    switch (damage) {
    case Damage::Absent:
        break;
    case Damage::Zero:
        ok = WriteBytes(path, {});
        break;
    case Damage::Cut:
        ok = WriteBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)));
        break;
    case Damage::Damaged: {
        std::vector<uint8_t> bytes = good;
        // The first bytes changed (where a file says what it is), so that no check the reader makes can pass.
        for (size_t i = 0; i < 64 && i < bytes.size(); ++i)
            bytes[i] ^= 0x5A;
        ok = WriteBytes(path, bytes);
        break;
    }
    case Damage::Huge:
        ok = WriteBytes(path, good) && ::truncate(path.c_str(), kHugeBytes) == 0;
        break;
    case Damage::Folder:
        ok = fs::create_directory(path, ec);
        break;
    case Damage::Pipe:
        ok = ::mkfifo(path.c_str(), 0644) == 0;
        break;
    case Damage::DeviceLink:
        ok = ::symlink("/dev/zero", path.c_str()) == 0;
        break;
    case Damage::Mode000:
        ok = WriteBytes(path, good) && ::chmod(path.c_str(), 0) == 0;
        break;
    }
    if (!ok) why = "cannot put the damage on " + path;
    return ok;
}

struct Outcome
{
    std::string name;
    std::string failure; // empty: as it must be
    std::string skipped; // why the case did not run
};

// One case: the group's files spoiled in a copy of the program folder, the program started, then the checks.
Outcome RunCase(const GroupCase& g, Damage damage, const char* damageName, int index)
{
    Outcome out;
    out.name = std::string(g.name) + ", " + damageName;
    CHeadlessVelkor v("velkor_startup_files_" + std::to_string(index));
    std::string why;
    if (!v.Prepare(kProgramSpeed, why)) {
        out.failure = why;
        return out;
    }
    const std::string usage = v.env.at("XDG_DATA_HOME") + "/JQX/RURUVID.dat";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files; // path, good content
    switch (g.group) {
    case Group::ParamPair:
        for (const char* name : {"sysparam.cfg", "sysparam.cfg.dat"})
            files.push_back({v.home + "/" + name, ReadBytes(v.home + "/" + name)});
        break;
    case Group::ConfigSet:
        files.push_back({v.home + "/PCS.pcm", ReadBytes(v.home + "/PCS.pcm")});
        break;
    case Group::UsagePair:
        ::mkdir((v.env.at("XDG_DATA_HOME") + "/JQX").c_str(), 0700);
        for (const std::string& path : {usage, usage + ".bak"})
            files.push_back({path, UsageRecordBytes()});
        break;
    case Group::LanguagePack:
        files.push_back({v.home + "/Talqua.pack", ReadBytes(v.home + "/Talqua.pack")});
        break;
    case Group::Pictures: {
        const std::vector<uint8_t> logo = ReadBytes(v.home + "/OEM/MLogo.bmp");
        for (const char* name : {"OEM/MLogo.bmp", "WFACE/MTAB-Veska.BMP", "WFACE/MsgHelper.ico"})
            files.push_back({v.home + "/" + name, ReadBytes(v.home + "/" + name)});
        files.push_back({v.home + "/oem/logo.jsg", logo});
        break;
    }
    }
    for (auto& [path, good] : files) {
        if (good.empty()) {
            out.failure = path + ": no good content to start from";
            return out;
        }
        if (!Spoil(path, good, damage, why)) {
            out.failure = why;
            return out;
        }
    }
    // Mode 000 means something only where it keeps the program out: a user that reads it anyway (root) has a
    // readable file, which this table does not test.
    if (damage == Damage::Mode000 && ::access(files[0].first.c_str(), R_OK) == 0) {
        out.skipped = "this user reads a file of mode 000";
        return out;
    }
    std::map<std::string, Print> before;
    for (const auto& [path, good] : files)
        before[path] = PrintOf(path);

    if (!v.Start({}, why)) {
        out.failure = why;
        return out;
    }
    std::string failure;
    const bool refuses = g.group == Group::LanguagePack;
    if (refuses) {
        // The start is refused, saying which pack it looked for where.
        const std::optional<int> status = v.fixture.WaitForExit(kProgramTimeoutMs);
        const std::string log = v.fixture.ProgramLog();
        if (status != std::optional<int>(1))
            failure += "exit status " + (status ? std::to_string(*status) : std::string("none (hangs)")) + "; ";
        if (log.find("the start is refused: The language pack Talqua.pack is missing or cannot be read. It was "
                     "looked for as " +
                     v.home + "/Talqua.pack") == std::string::npos)
            failure += "the log does not say why the start was refused; ";
    } else {
        if (!v.fixture.WaitForLog(kProgramStarted, kProgramTimeoutMs)) failure += "the start-up does not end; ";
        if (::kill(v.fixture.ProgramPid(), SIGTERM) != 0) failure += "no program to stop; ";
        const std::optional<int> status = v.fixture.WaitForExit(kProgramTimeoutMs);
        if (status != std::optional<int>(0))
            failure += "exit status " + (status ? std::to_string(*status) : std::string("none (hangs)")) + "; ";
        // What the program says it did.
        const std::string log = v.fixture.ProgramLog();
        std::vector<std::string> said;
        if (g.group == Group::ParamPair) {
            said.push_back(damage == Damage::Absent ? "and its mirror: no good parameter block"
                                                    : "and its mirror could not be read: they are kept as they are");
            if (damage != Damage::Absent) {
                said.push_back("exit: the parameter files are left as they are");
                said.push_back("step done: the parameter file left as it is (not read at start)");
            }
        }
        if (g.group == Group::ConfigSet)
            said.push_back("the configuration set was not read: the parameter files are not written until the "
                           "operator saves");
        if (g.group == Group::UsagePair && damage != Damage::Absent)
            said.push_back("The usage file could not be read: its counters start again from zero. The file was kept "
                           "as ");
        for (const std::string& s : said)
            if (log.find(s) == std::string::npos) failure += "the log does not say \"" + s + "\"; ";
    }
    // Nothing the program could not read is written over: each entry is at its place as it was, or (the usage
    // pair) moved aside whole under a dated name.
    for (const auto& [path, print] : before) {
        if (!print.exists) continue;
        if (PrintOf(path) == print) continue;
        bool aside = false;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(path).parent_path(), ec))
            if (e.path().filename().string().starts_with(fs::path(path).filename().string() + ".damaged-") &&
                PrintOf(e.path().string()) == print)
                aside = true;
        if (!aside) failure += path + " was changed; ";
    }
    if (!failure.empty()) out.failure = failure + "\n" + v.fixture.ProgramLog();
    return out;
}

TEST(VelkorStartupFiles, EachStartupFileDamagedStartsOrRefusesAndNothingUnreadIsOverwritten)
{
    if (!std::getenv("VELKOR_HOME")) GTEST_SKIP() << "VELKOR_HOME does not name the program folder";
    std::vector<std::function<Outcome()>> cases;
    int index = 0;
    for (const GroupCase& g : kGroups)
        for (const auto& [damage, name] : kDamages)
            cases.push_back([g, damage = damage, name = name, i = index++] { return RunCase(g, damage, name, i); });
    size_t skipped = 0;
    for (size_t first = 0; first < cases.size(); first += kParallel) {
        std::vector<std::future<Outcome>> running;
        for (size_t i = first; i < std::min(cases.size(), first + kParallel); ++i)
            running.push_back(std::async(std::launch::async, cases[i]));
        for (std::future<Outcome>& f : running) {
            const Outcome o = f.get();
            if (!o.skipped.empty()) {
                std::printf("skipped: %s (%s)\n", o.name.c_str(), o.skipped.c_str());
                ++skipped;
            }
            EXPECT_TRUE(o.failure.empty()) << o.name << ": " << o.failure;
        }
    }
    EXPECT_LT(skipped, cases.size());
}

} // namespace
