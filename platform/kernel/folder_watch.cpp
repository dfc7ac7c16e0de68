/*
 * Watches folders with inotify on a background thread and gathers the changes into a list that the
 * owner takes. The thread polls the inotify descriptor and an eventfd, and Read turns each event,
 * under the lock, into a FolderChange of kind Written, Growing, Gone or Lost. Put keeps one
 * waiting entry per folder and name, and the owner is notified only for the first change since the
 * last Take. A file created or modified but not yet closed stays in grew with the time it last
 * grew; while any such file exists, poll wakes every kQuietLookMs and ReportQuiet reports the ones
 * quiet for quietMs as Written. The destructor writes to the eventfd to end the thread and joins
 * it.
 */
#include "platform/kernel/folder_watch.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

namespace {

constexpr const char* kLogModule = "kernel";
// IN_ONLYDIR makes inotify_add_watch fail for anything but a folder.
constexpr uint32_t kEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// While a file grows without being closed, the thread looks this often (real time) whether it has gone quiet.
constexpr int kQuietLookMs = 50;

} // namespace

namespace {

// The watch's state and thread, inside the library (the class around it is exported).
struct FolderWatchState
{
    // Called on the watch thread, outside the lock, at most once between two calls to Take,
    // because Put returns true only while notified is false.
    std::function<void()> notify;
    uint32_t quietMs = 0;
    // Stays -1 when inotify_init1 failed; Add then refuses every folder.
    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread thread;

    // Everything below under the lock. Lock order: this lock alone; notify runs outside it.
    mutable std::mutex lock;
    std::map<int, std::string> folderOf;  // watch descriptor -> folder
    std::vector<FolderChange> waiting;    // not yet taken
    // Folder and file names cannot contain NUL, so splitting at the first '\0' gives back both
    // parts.
    std::map<std::string, uint64_t> grew; // folder + '\0' + name -> clock time it last grew, while open
    // Set once the owner has been told and cleared by Take; while it is set, further changes are
    // only queued.
    bool notified = false;

    void Run();
    void Read();
    // Adds a change under the lock; true when the owner is to be told.
    bool Put(FolderChange change);
    bool ReportQuiet();
};

} // namespace

struct CFolderWatch::State : FolderWatchState
{
};

bool FolderWatchState::Put(FolderChange change)
{
    const std::string key = change.folder + '\0' + change.name;
    // A Growing change refreshes the time; any other kind ends the tracking, so a file closed
    // after writing is not reported a second time as quiet.
    if (change.kind == FolderChangeKind::Growing)
        grew[key] = GetTickCount64();
    else
        grew.erase(key);
    // One entry per name: the latest kind replaces an earlier one not yet taken.
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
        if (it->folder == change.folder && it->name == change.name) {
            // The old entry is removed and the new one appended, so the list follows the order of
            // each name's latest change.
            waiting.erase(it);
            break;
        }
    waiting.push_back(std::move(change));
    if (notified) return false;
    notified = true;
    return true;
}

bool FolderWatchState::ReportQuiet()
{
    std::lock_guard<std::mutex> hold(lock);
    const uint64_t now = GetTickCount64();
    bool tell = false;
    for (auto it = grew.begin(); it != grew.end();) {
        // Unsigned difference of clock times; e.g. with quietMs 500, a file that grew at 1000
        // stays at 1400 and is reported at 1550.
        if (now - it->second < quietMs) {
            ++it;
            continue;
        }
        const size_t cut = it->first.find('\0');
        FolderChange change{it->first.substr(0, cut), it->first.substr(cut + 1), FolderChangeKind::Written, false};
        // Erased before Put, because Put's own erase of this key would otherwise invalidate it.
        it = grew.erase(it);
        tell = Put(std::move(change)) || tell;
    }
    return tell;
}

void FolderWatchState::Read()
{
    // inotify events vary in length (header plus len bytes of padded name), so the loop steps by
    // both; alignas keeps the casts valid.
    alignas(inotify_event) char buffer[16384];
    const ssize_t n = read(inotifyFd, buffer, sizeof buffer);
    // The descriptor is non-blocking: nothing to read gives -1 and is ignored.
    if (n <= 0) return;
    bool tell = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            // An overflow event carries no watch descriptor, so it is handled before the lookup.
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder is to be looked at whole again (an empty name, written).
                for (const auto& [wd, name] : folderOf)
                    tell = Put(FolderChange{name, std::string(), FolderChangeKind::Written, true}) || tell;
                continue;
            }
            auto folder = folderOf.find(e->wd);
            if (folder == folderOf.end()) continue;
            // The kernel sends IN_IGNORED once a watch is gone, and the descriptor number may
            // later be given out again.
            if (e->mask & IN_IGNORED) {
                folderOf.erase(folder);
                continue;
            }
            // The name is padded with NULs, so the string stops at the first one.
            FolderChange change{folder->second, e->len ? std::string(e->name) : std::string(),
                                FolderChangeKind::Written, (e->mask & IN_ISDIR) != 0};
            // Events on the folder itself are checked first, so they win over any other bit in the
            // same mask.
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                change.name.clear();
                change.kind = FolderChangeKind::Lost;
            } else if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
                change.kind = FolderChangeKind::Gone;
            } else if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                change.kind = FolderChangeKind::Written;
            } else if (e->mask & (IN_CREATE | IN_MODIFY)) {
                // A folder made is whole at once; a file is being written until closed or quiet.
                change.kind = change.isFolder ? FolderChangeKind::Written : FolderChangeKind::Growing;
            } else {
                continue;
            }
            tell = Put(std::move(change)) || tell;
        }
    }
    // Called after the lock is released, as the lock order requires.
    if (tell && notify) notify();
}

void FolderWatchState::Run()
{
    for (;;) {
        bool growing = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            growing = !grew.empty();
        }
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // With nothing growing, poll waits without a timeout; otherwise it wakes every
        // kQuietLookMs to look for quiet files.
        const int r = poll(fds, 2, growing ? kQuietLookMs : -1);
        if (r < 0 && errno != EINTR) {
            Logf(LogLevel::Error, kLogModule, "folder watch: poll failed: %s", std::strerror(errno));
            return;
        }
        // The wake descriptor is checked first, so the destructor ends the loop even while events
        // are still pending.
        if (fds[1].revents & POLLIN) return;
        if (fds[0].revents & POLLIN) Read();
        // growing was read before poll; ReportQuiet looks at the entries again under its own lock.
        if (growing && ReportQuiet() && notify) notify();
    }
}

CFolderWatch::CFolderWatch(std::function<void()> notify, uint32_t quietMs) : m_state(std::make_unique<State>())
{
    m_state->notify = std::move(notify);
    m_state->quietMs = quietMs;
    m_state->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_state->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_state->inotifyFd < 0 || m_state->wakeFd < 0) {
        Logf(LogLevel::Warning, kLogModule, "folder watch: the kernel gives no file events: %s", std::strerror(errno));
        return;
    }
    // The thread gets a raw pointer to the state; this holds because the destructor joins the
    // thread before m_state goes away.
    m_state->thread = std::thread([s = m_state.get()] { s->Run(); });
}

CFolderWatch::~CFolderWatch()
{
    if (m_state->thread.joinable()) {
        const uint64_t one = 1;
        (void)!write(m_state->wakeFd, &one, sizeof one);
        m_state->thread.join();
    }
    if (m_state->inotifyFd >= 0) close(m_state->inotifyFd);
    if (m_state->wakeFd >= 0) close(m_state->wakeFd);
}

bool CFolderWatch::Add(const std::string& folder)
{
    if (m_state->inotifyFd < 0 || folder.empty()) return false;
    std::lock_guard<std::mutex> hold(m_state->lock);
    // A folder already followed under this name counts as success, with no second watch.
    for (const auto& [wd, name] : m_state->folderOf)
        if (name == folder) return true;
    const int wd = inotify_add_watch(m_state->inotifyFd, folder.c_str(), kEvents);
    if (wd < 0) {
        Logf(LogLevel::Warning, kLogModule, "folder watch: cannot follow %s: %s", folder.c_str(), std::strerror(errno));
        return false;
    }
    // One folder reached by two names shares the kernel's watch: the later name is the one reported.
    m_state->folderOf[wd] = folder;
    return true;
}

void CFolderWatch::Remove(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    for (auto it = m_state->folderOf.begin(); it != m_state->folderOf.end();) {
        if (it->second != folder) {
            ++it;
            continue;
        }
        (void)inotify_rm_watch(m_state->inotifyFd, it->first);
        it = m_state->folderOf.erase(it);
    }
    std::erase_if(m_state->waiting, [&](const FolderChange& c) { return c.folder == folder; });
    // The compare checks the whole folder part of the key, so removing "/a" leaves the entries of
    // "/ab".
    std::erase_if(m_state->grew, [&](const auto& g) { return g.first.compare(0, g.first.find('\0'), folder) == 0; });
}

void CFolderWatch::RemoveAll()
{
    // The names are copied first, because Remove takes the lock itself and std::mutex is not
    // recursive.
    std::vector<std::string> folders;
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        for (const auto& [wd, name] : m_state->folderOf)
            folders.push_back(name);
    }
    for (const std::string& folder : folders)
        Remove(folder);
}

std::vector<FolderChange> CFolderWatch::Take()
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    std::vector<FolderChange> taken;
    taken.swap(m_state->waiting);
    // Cleared together with the swap, so the next change after this Take notifies again.
    m_state->notified = false;
    return taken;
}
