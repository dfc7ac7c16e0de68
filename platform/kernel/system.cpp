#include "platform/kernel/system.h"

#include "platform/kernel/log.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

int GetProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

MemoryStatus GetMemoryStatus()
{
    MemoryStatus st;
    std::ifstream in("/proc/meminfo");
    std::string line;
    uint64_t freeKb = 0;
    bool haveAvail = false;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        uint64_t kb = 0;
        if (!(ls >> key >> kb)) continue;
        if (key == "MemTotal:")
            st.totalPhys = kb * 1024;
        else if (key == "MemAvailable:") {
            st.availPhys = kb * 1024;
            haveAvail = true;
        } else if (key == "MemFree:")
            freeKb = kb;
    }
    if (!haveAvail) st.availPhys = freeKb * 1024; // kernels before 3.14
    if (st.availPhys > st.totalPhys) st.availPhys = st.totalPhys;
    if (st.totalPhys > 0) st.memoryLoad = static_cast<uint32_t>((st.totalPhys - st.availPhys) * 100 / st.totalPhys);
    return st;
}

namespace {

std::string StripTrailingSlash(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::mutex g_folderMutex;
std::string g_folderOverride; // guarded by g_folderMutex

std::string ExecutableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return StripTrailingSlash(exe.parent_path().string());
}

// The private temporary folder; removed at exit by the process that made it (not by forked children).
std::once_flag g_tempOnce;
std::string g_tempFolder;
pid_t g_tempOwner = 0;
// The run's mark inside its folder, locked for the life of the process (kept open, never closed).
int g_tempMarkFd = -1;

constexpr const char kTempPrefix[] = "velkor-";
constexpr size_t kTempRandomChars = 6;
// The mark of a live run: a file of this name in the folder, which the run holds locked (flock) while it lives.
constexpr const char kRunMark[] = ".run";

// "velkor-XXXXXX" as mkdtemp makes it: the prefix and six letters or digits.
bool IsTempFolderName(const char* name)
{
    const size_t prefix = sizeof kTempPrefix - 1;
    if (std::strncmp(name, kTempPrefix, prefix) != 0 || std::strlen(name) != prefix + kTempRandomChars) return false;
    for (size_t i = prefix; name[i] != '\0'; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Marks folder as a live run's: the mark is made under another name, locked, given the pid, then renamed into
// place, so that no sweep ever finds the mark of a live run unlocked. The lock lasts as long as the process (or a
// forked child of it) lives; the kernel drops it when the last one dies, however it dies.
int MarkRunFolder(const std::string& folder)
{
    const std::string fresh = folder + "/" + kRunMark + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()) ||
        ::rename(fresh.c_str(), (folder + "/" + kRunMark).c_str()) != 0) {
        ::close(fd);
        ::unlink(fresh.c_str());
        return -1;
    }
    return fd;
}

void RemoveTempFolder()
{
    if (g_tempFolder.empty() || getpid() != g_tempOwner) return;
    std::error_code ec;
    std::filesystem::remove_all(g_tempFolder, ec);
}

std::string MakeTempFolder(const std::string& base)
{
    if (base.empty() || base[0] != '/') return {};
    // The folders earlier runs of this user left behind when they were killed (no exit handler ran).
    RemoveStaleTempFolders(base);
    std::string pattern = StripTrailingSlash(base) + "/" + kTempPrefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    // mkdtemp makes it 0700 already; say so again whatever the umask.
    chmod(pattern.c_str(), 0700);
    g_tempMarkFd = MarkRunFolder(pattern);
    if (g_tempMarkFd < 0)
        Logf(LogLevel::Warning, "file", "%s: not marked as a live run's (%s); a later run will not remove it",
             pattern.c_str(), std::strerror(errno));
    return pattern;
}

} // namespace

std::string GetProgramFolder()
{
    {
        std::lock_guard lk(g_folderMutex);
        if (!g_folderOverride.empty()) return g_folderOverride;
    }
    if (const char* home = getenv("VELKOR_HOME"); home && *home) return StripTrailingSlash(home);
    return ExecutableFolder();
}

void SetProgramFolder(const std::string& folder)
{
    std::lock_guard lk(g_folderMutex);
    g_folderOverride = folder.empty() ? std::string() : StripTrailingSlash(folder);
}

int RemoveStaleTempFolders(const std::string& base)
{
    if (base.empty() || base[0] != '/') return 0;
    const std::string folder = StripTrailingSlash(base);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(dir)) {
        if (!IsTempFolderName(e->d_name)) continue;
        const std::string path = folder + "/" + e->d_name;
        // Only a real folder (no link) of this user, whose run marked it and holds its mark no more.
        struct stat st
        {
        };
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        const int fd = ::open((path + "/" + kRunMark).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue; // no mark: an older run's, or not a run's at all
        struct stat mark
        {
        };
        if (fstat(fd, &mark) == 0 && S_ISREG(mark.st_mode) && mark.st_uid == geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale.push_back(path);
        // The lock taken goes with the descriptor; the folder's name is unique, no new run takes it meanwhile.
        ::close(fd);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& path : stale) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (ec) {
            Logf(LogLevel::Warning, "file", "%s, left by an earlier run, could not be removed: %s", path.c_str(),
                 ec.message().c_str());
            continue;
        }
        ++removed;
    }
    // At debug level: a process's first use of its folder may come while a caller captures what it logs.
    if (removed > 0)
        Logf(LogLevel::Debug, "file", "%d temporary folder(s) left in %s by earlier runs removed", removed,
             folder.c_str());
    return removed;
}

std::string GetPrivateTempFolder()
{
    std::call_once(g_tempOnce, [] {
        const char* tmpdir = getenv("TMPDIR");
        std::string folder = MakeTempFolder(tmpdir ? tmpdir : "");
        if (folder.empty()) folder = MakeTempFolder("/tmp");
        if (folder.empty()) return;
        g_tempFolder = folder;
        g_tempOwner = getpid();
        std::atexit(RemoveTempFolder);
    });
    return g_tempFolder;
}

std::string GetUserFolder(UserFolder kind)
{
    const char* variable = kind == UserFolder::Config  ? "XDG_CONFIG_HOME"
                           : kind == UserFolder::State ? "XDG_STATE_HOME"
                           : kind == UserFolder::Data  ? "XDG_DATA_HOME"
                                                       : "XDG_CACHE_HOME";
    if (const char* set = getenv(variable); set && set[0] == '/') return StripTrailingSlash(set);
    std::string home;
    if (const char* h = getenv("HOME"); h && h[0] == '/')
        home = h;
    else if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        home = pw->pw_dir;
    if (home.empty()) return {};
    home = StripTrailingSlash(home);
    if (home == "/") home.clear();
    switch (kind) {
    case UserFolder::Config:
        return home + "/.config";
    case UserFolder::State:
        return home + "/.local/state";
    case UserFolder::Data:
        return home + "/.local/share";
    case UserFolder::Cache:
        break;
    }
    return home + "/.cache";
}

bool EnsurePrivateFolder(const std::string& folder)
{
    if (folder.empty() || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) return false;
    struct stat st
    {
    };
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

std::string GetPrivateCacheFolder()
{
    const std::string cache = GetUserFolder(UserFolder::Cache);
    if (cache.empty()) return {};
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
    const std::string folder = cache + "/velkor";
    return EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string GetPrivateRuntimeFolder()
{
    if (const char* run = getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
        const std::string dir = std::string(run) + "/velkor";
        if (EnsurePrivateFolder(dir)) return dir;
    }
    return GetPrivateCacheFolder();
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    if (folder.empty()) return n;
    size_t start = 0;
    while (start < n.size() && n[start] == '/')
        ++start;
    std::string out = folder;
    if (out.back() != '/') out += '/';
    out.append(n, start, std::string::npos);
    return out;
}
