// Reads through a mapping are guarded rather than done with pread, so that callers holding a view and the reads
// share one set of pages: SafeCopyFromMapping installs a SIGBUS handler once (chaining to the one before it) and
// a per-thread sigsetjmp guard around the copy. A fault inside the guarded source range jumps back and the copy
// reports how far it got; any other SIGBUS goes on to the previous handler or the default action.
#include "platform/kernel/filemap.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/kernel/log.h"

namespace {

struct CopyGuard
{
    sigjmp_buf env;
    const uint8_t* lo = nullptr;
    const uint8_t* hi = nullptr;
};

thread_local CopyGuard* volatile t_guard = nullptr;
struct sigaction g_prevBus;
std::once_flag g_installOnce;

void BusHandler(int sig, siginfo_t* info, void* ctx)
{
    CopyGuard* guard = t_guard;
    if (guard) {
        const auto* addr = static_cast<const uint8_t*>(info->si_addr);
        if (addr >= guard->lo && addr < guard->hi) siglongjmp(guard->env, 1);
    }
    if (g_prevBus.sa_flags & SA_SIGINFO) {
        if (g_prevBus.sa_sigaction) {
            g_prevBus.sa_sigaction(sig, info, ctx);
            return;
        }
    } else if (g_prevBus.sa_handler != SIG_DFL && g_prevBus.sa_handler != SIG_IGN) {
        g_prevBus.sa_handler(sig);
        return;
    }
    // Not ours: let the fault happen again with the default action.
    signal(sig, SIG_DFL);
}

void InstallHandler()
{
    std::call_once(g_installOnce, [] {
        struct sigaction sa
        {
        };
        sa.sa_sigaction = BusHandler;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &g_prevBus);
    });
}

// Copies page by page of the source so that a fault leaves a whole number of copied pages behind.
size_t GuardedCopy(void* dst, const void* src, size_t n)
{
    if (n == 0) return 0;
    InstallHandler();
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    CopyGuard guard;
    guard.lo = static_cast<const uint8_t*>(src);
    guard.hi = guard.lo + n;
    volatile size_t done = 0;
    // The mask is not saved: the handler runs with nothing added to it (SA_NODEFER, empty sa_mask), so the jump
    // back leaves it as it was, and the copy saves a system call.
    if (sigsetjmp(guard.env, 0) == 0) {
        t_guard = &guard;
        while (done < n) {
            const auto addr = reinterpret_cast<uintptr_t>(guard.lo + done);
            const size_t chunk = std::min(n - done, page - addr % page);
            std::memcpy(static_cast<uint8_t*>(dst) + done, guard.lo + done, chunk);
            done = done + chunk;
        }
    }
    t_guard = nullptr;
    return done;
}

} // namespace

bool SafeCopyFromMapping(void* dst, const void* src, size_t n)
{
    return GuardedCopy(dst, src, n) == n;
}

bool SafeCopyPiecesFromMapping(const MappedPiece* pieces, size_t count, const void* lo, const void* hi)
{
    if (count == 0) return true;
    InstallHandler();
    CopyGuard guard;
    guard.lo = static_cast<const uint8_t*>(lo);
    guard.hi = static_cast<const uint8_t*>(hi);
    volatile bool ok = false;
    if (sigsetjmp(guard.env, 0) == 0) {
        t_guard = &guard;
        for (size_t i = 0; i < count; ++i)
            std::memcpy(pieces[i].dst, pieces[i].src, pieces[i].n);
        ok = true;
    }
    t_guard = nullptr;
    return ok;
}

CFileMapping::~CFileMapping()
{
    Close();
}

bool CFileMapping::Open(const std::string& path)
{
    Close();
    // O_NONBLOCK: a FIFO under a print file's name must not hang the open (it is refused below).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Logf(LogLevel::Warning, "kernel", "cannot open %s for mapping: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Logf(LogLevel::Warning, "kernel", "refused to map %s: not a regular file", path.c_str());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

void CFileMapping::Close()
{
    UnmapView();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_size = 0;
}

uint64_t CFileMapping::CurrentSize() const
{
    struct stat st
    {
    };
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

const uint8_t* CFileMapping::MapView(uint64_t offset, size_t length)
{
    UnmapView();
    if (m_fd < 0) return nullptr;
    const uint64_t size = CurrentSize();
    if (length == 0 && offset < size) length = static_cast<size_t>(size - offset);
    if (length == 0 || offset >= size || length > size - offset) return nullptr;
    const uint64_t base = offset - offset % kViewGranularity;
    const size_t mapLength = static_cast<size_t>(offset - base) + length;
    void* p = mmap(nullptr, mapLength, PROT_READ, MAP_SHARED, m_fd, static_cast<off_t>(base));
    if (p == MAP_FAILED) return nullptr;
    m_view = p;
    m_viewLength = mapLength;
    m_viewOffset = base;
    return static_cast<const uint8_t*>(p) + (offset - base);
}

void CFileMapping::UnmapView()
{
    if (m_view) {
        munmap(m_view, m_viewLength);
        m_view = nullptr;
        m_viewLength = 0;
        m_viewOffset = 0;
    }
}

size_t CFileMapping::Read(uint64_t offset, void* out, size_t length)
{
    if (m_fd < 0 || !out || length == 0) return 0;
    const uint64_t size = CurrentSize();
    if (offset >= size) return 0;
    length = static_cast<size_t>(std::min<uint64_t>(length, size - offset));

    if (m_view && offset >= m_viewOffset && offset + length <= m_viewOffset + m_viewLength) {
        const auto* src = static_cast<const uint8_t*>(m_view) + (offset - m_viewOffset);
        return GuardedCopy(out, src, length);
    }
    const uint64_t base = offset - offset % kViewGranularity;
    const size_t mapLength = static_cast<size_t>(offset - base) + length;
    void* p = mmap(nullptr, mapLength, PROT_READ, MAP_SHARED, m_fd, static_cast<off_t>(base));
    if (p == MAP_FAILED) return 0;
    const size_t done = GuardedCopy(out, static_cast<const uint8_t*>(p) + (offset - base), length);
    munmap(p, mapLength);
    return done;
}
