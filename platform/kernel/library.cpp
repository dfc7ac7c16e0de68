/*
 * Loads libraries with dlopen and starts programs with posix_spawn, and both paths are gated by
 * the same checks. The name must be bare and is looked up only in the given folder, with an empty
 * folder meaning ".". IsSafeModule must then accept the named folder, the real folder after links
 * are resolved, and the real file. Load tries PlatformFileName first and then the stem plus ".so".
 * The first candidate that is a regular file decides the outcome, so a refused or broken one ends
 * the search. SpawnProgram serves both StartProgram, which does not wait, and RunProgram, which
 * waits for the exit status.
 */
#include "platform/kernel/library.h"

#include <dlfcn.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "platform/kernel/log.h"
#include "platform/kernel/process.h"
#include "platform/kernel/system.h"

namespace {

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    // The size check comes first, so a name shorter than the suffix is false without reading
    // before its start. The tail is compared ignoring case: "x.DLL" matches ".dll".
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows links, so a link to a regular file counts as one.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Code runs with our rights, so it may come only from a file and folder that nobody else can change: owned by
// this user (or by root, for an installed program) and writable by neither group nor others.
bool IsSafeToLoad(const std::string& path, const char* what)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0) {
        Logf(LogLevel::Error, "kernel", "cannot check the %s %s", what, path.c_str());
        return false;
    }
    // Root's files are accepted as well as our own, so that installed programs can be loaded.
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        Logf(LogLevel::Error, "kernel", "refused to load code from %s: the %s belongs to another user (uid %lu)",
             path.c_str(), what, static_cast<unsigned long>(st.st_uid));
        return false;
    }
    // Only the write bits are tested: a sticky, world-writable folder such as 01777 is still
    // refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Logf(LogLevel::Error, "kernel", "refused to load code from %s: the %s is writable by others (mode %04o)",
             path.c_str(), what, static_cast<unsigned>(st.st_mode & 07777));
        return false;
    }
    return true;
}

// The module's real file and the folder it really lives in (a link may lead elsewhere), and the folder named.
bool IsSafeModule(const std::string& folder, const std::string& path)
{
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) {
        Logf(LogLevel::Error, "kernel", "cannot resolve %s", path.c_str());
        return false;
    }
    std::string file(real);
    const size_t slash = file.rfind('/');
    // realpath gives an absolute path, so a '/' is always found; when it is the first character
    // the file sits in the root, e.g. "/x.so" gives folder "/".
    const std::string realFolder = slash == 0 ? std::string("/") : file.substr(0, slash);
    // The && stops at the first refusal, so only one reason is logged: the named folder, then the
    // real folder, then the file.
    return IsSafeToLoad(folder, "folder") && IsSafeToLoad(realFolder, "folder") && IsSafeToLoad(file, "file");
}

// "X.dll" -> "X"; other names stay.
std::string Stem(const std::string& name)
{
    // 4 is the length of ".dll": "Tessik.dll" gives "Tessik", and "template.DLL" gives "template".
    if (EndsWithNoCase(name, ".dll")) return name.substr(0, name.size() - 4);
    return name;
}

} // namespace

CLibrary::~CLibrary()
{
    Unload();
}

// The exchange leaves other without a handle, so its destructor closes nothing.
CLibrary::CLibrary(CLibrary&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

CLibrary& CLibrary::operator=(CLibrary&& other) noexcept
{
    // Without this guard, a self-move would close the handle it is about to keep.
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

bool CLibrary::IsBareFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // The search string is built with length 3 so that it holds the NUL character; a name with an
    // embedded NUL is refused.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    // Any "..", even inside a name such as "x..dll", is refused, not just ".." as a whole path
    // part.
    return name.find("..") == std::string::npos;
}

std::string CLibrary::PlatformFileName(const std::string& name)
{
    if (EndsWithNoCase(name, ".so")) return name;
    const std::string stem = Stem(name);
    // "libqux.dll" has the stem "libqux", which already starts with "lib", so it gives
    // "libqux.so"; "plain" gives "libplain.so".
    if (stem.rfind("lib", 0) == 0) return stem + ".so";
    return "lib" + stem + ".so";
}

bool CLibrary::Present(const std::string& folder, const std::string& name)
{
    if (!IsBareFileName(name)) return false;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    // Uses the same two candidates as Load but checks neither ownership nor mode, so true does not
    // promise that Load succeeds.
    return IsRegularFile(JoinPath(dir, PlatformFileName(name))) || IsRegularFile(JoinPath(dir, Stem(name) + ".so"));
}

bool CLibrary::Load(const std::string& folder, const std::string& name)
{
    Unload();
    if (!IsBareFileName(name)) {
        Log(LogLevel::Error, "kernel", "refused library name \"" + name + "\": not a bare file name");
        return false;
    }
    // Always a path with a '/', so that dlopen never searches the system's library path for it.
    const std::string dir = folder.empty() ? std::string(".") : folder;
    // "Other.dll" gives "libOther.so", then "Other.so"; for "libfoo.so" both entries are the same
    // file.
    std::string candidates[2] = {PlatformFileName(name), Stem(name) + ".so"};
    for (const std::string& file : candidates) {
        const std::string path = JoinPath(dir, file);
        if (!IsRegularFile(path)) continue;
        // An unsafe first candidate ends the search: the second one is not tried in its place.
        if (!IsSafeModule(dir, path)) return false;
        // Clearing any earlier error first means the dlerror below reports this dlopen's failure.
        dlerror();
        // RTLD_NOW resolves every symbol now, so a missing one fails here rather than at the first
        // call. RTLD_LOCAL keeps the library's symbols out of the lookup of libraries loaded
        // later.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) return true;
        const char* err = dlerror();
        Log(LogLevel::Error, "kernel", "cannot load " + path + (err ? std::string(": ") + err : std::string()));
        return false;
    }
    Log(LogLevel::Error, "kernel", "library \"" + name + "\" not found in " + dir);
    return false;
}

void CLibrary::Unload()
{
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* CLibrary::GetProc(const char* symbol) const
{
    if (!m_handle || !symbol) return nullptr;
    return dlsym(m_handle, symbol);
}

namespace {

// Starts the program as StartProgram says; its process id, or -1 when it was refused or could not start (logged).
pid_t SpawnProgram(const std::string& folder, const std::string& name, const std::vector<std::string>& args)
{
    if (!CLibrary::IsBareFileName(name)) {
        Log(LogLevel::Error, "kernel", "refused program name \"" + name + "\": not a bare file name");
        return -1;
    }
    const std::string dir = folder.empty() ? std::string(".") : folder;
    const std::string path = JoinPath(dir, name);
    if (!IsRegularFile(path) || access(path.c_str(), X_OK) != 0) {
        Log(LogLevel::Info, "kernel", "no program " + path + " to start");
        return -1;
    }
    if (!IsSafeModule(dir, path)) return -1;
    std::vector<std::string> words;
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into words, which must stay unchanged until posix_spawn has copied the
    // arguments.
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The program's signal mask is not the started program's: a program that blocks its stop signals for a thread
    // of its own would otherwise hand that block on.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // The child gets this process's current environment. r is an error number, not errno.
    const int r = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (r != 0) {
        Logf(LogLevel::Error, "kernel", "cannot start %s (error %d)", path.c_str(), r);
        return -1;
    }
    Logf(LogLevel::Info, "kernel", "started %s (process %d)", path.c_str(), static_cast<int>(pid));
    return pid;
}

} // namespace

bool StartProgram(const std::string& folder, const std::string& name, const std::vector<std::string>& args)
{
    // A pid above zero means started; this does not wait, so the program may still be running, or
    // may already have failed, when true is returned.
    return SpawnProgram(folder, name, args) > 0;
}

int RunProgram(const std::string& folder, const std::string& name, const std::vector<std::string>& args)
{
    const pid_t pid = SpawnProgram(folder, name, args);
    if (pid <= 0) return -1;
    int status = 0;
    // Waiting is retried when a signal interrupts it, so that a signal handler running in this
    // process does not make the result -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A program killed by a signal gives -1, the same as one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
