#include "imagesrc/pellow/internal/exstream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/instance.h"
#include "platform/kernel/log.h"

// ---------------------------------------------------------------------------------------------------------------
// Mapped file.

CExFile::~CExFile()
{
    Close(0);
}

int CExFile::Open(const char* path, int forward)
{
    Close(0);
    if (!path || !m_map.Open(path)) return 0;
    const uint64_t size = m_map.Size();
    if (size == 0) {
        m_map.Close();
        return 0;
    }
    const uint64_t first = std::min<uint64_t>(kViewSize, size);
    m_view = m_map.MapView(0, static_cast<size_t>(first));
    if (!m_view) {
        m_map.Close();
        return 0;
    }
    m_viewSize = first;
    m_viewStart = 0;
    m_fileSize = static_cast<int64_t>(size);
    m_forward = forward;
    m_path = path;
    m_position = 0;
    m_failures = 0;
    return 1;
}

int64_t CExFile::Seek(int64_t offset, int origin)
{
    switch (origin) {
    case 0:
        m_position = offset;
        break;
    case 1:
        m_position += offset;
        break;
    case 2:
        m_position = m_fileSize - offset;
        break;
    default:
        break;
    }
    return m_position;
}

bool CExFile::PlaceView()
{
    int64_t start;
    if (m_forward) {
        start = m_position;
    } else {
        start = m_position > static_cast<int64_t>(kBackwardLead) ? m_position - static_cast<int64_t>(kBackwardLead) : 0;
    }
    start -= start % static_cast<int64_t>(kViewGranularity);
    m_map.UnmapView();
    m_view = nullptr;
    m_viewSize = 0;
    ++m_remaps;
    if (start >= m_fileSize) return false;
    const uint64_t length = std::min<uint64_t>(kViewSize, static_cast<uint64_t>(m_fileSize - start));
    const uint8_t* view = m_map.MapView(static_cast<uint64_t>(start), static_cast<size_t>(length));
    if (!view) return false;
    m_view = view;
    m_viewStart = start;
    m_viewSize = length;
    return true;
}

int CExFile::Read(char* buffer, int length)
{
    if (!m_map.IsOpen() || length <= 0 || !buffer) return 0;
    // Nothing lies at or beyond the end: no view to place, no failure to count.
    if (m_position < 0 || m_position >= m_fileSize) return 0;
    // A new view only when the bytes asked for (up to the end of the file) leave this one: the last line of a
    // file ends exactly where its view ends and needs none.
    const int64_t viewEnd = m_viewStart + static_cast<int64_t>(m_viewSize);
    const int64_t wanted = std::min<int64_t>(m_fileSize - m_position, length);
    if (!m_view || m_position < m_viewStart || m_position + wanted > viewEnd) PlaceView();
    if (!m_view) {
        if (++m_failures < kReopenAfterFailures) return 0;
        // Every fifth failure since the open starts over on the same file.
        const std::string path = m_path;
        const int forward = m_forward;
        Close(3);
        Open(path.c_str(), forward);
        return 0;
    }
    const int64_t end = m_viewStart + static_cast<int64_t>(m_viewSize);
    const int64_t n = std::min<int64_t>(length, end - m_position);
    if (n > 0) {
        const uint8_t* src = m_view + (m_position - m_viewStart);
        if (!SafeCopyFromMapping(buffer, src, static_cast<size_t>(n))) {
            // The storage under the mapping went away (file truncated): later reads return 0.
            Close(3);
            return 0;
        }
        m_position += n;
        return static_cast<int>(n);
    }
    return 0;
}

void CExFile::Close(int /*code*/)
{
    m_map.Close();
    m_view = nullptr;
    m_viewSize = 0;
    m_viewStart = 0;
    m_fileSize = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Spool ring.

namespace {
std::atomic<uint32_t> g_stallLimitMs{CExSpool::kDefaultStallLimitMs};
// When a live job's reader began to wait for the RIP's data (RipNowMs); 0 while data flows or nobody reads.
std::atomic<uint64_t> g_waitingSince{0};

// The RIP is another process that runs in real time: its silence is measured in real time, whatever clock the
// program runs on (a simulated printer's clock may run many times as fast, and would give a RIP that renders
// slowly a fraction of the time it is granted).
uint64_t RipNowMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + 1;
}
std::mutex g_spoolNameLock;
std::string& SpoolNameSlot()
{
    static std::string name = kSpoolSectionName;
    return name;
}
std::string& HandoverNameSlot()
{
    static std::string name = kHandoverSectionName;
    return name;
}
// The reader's hold on the sections of the live job being read, until the program lets the job go; -1 for none.
int g_readerHoldFd = -1;

// The lock file of name for the sections (with the sections' suffix), opened; -1 when there is none.
int OpenLockFile(const std::string& name)
{
    const std::string path = CInstanceLock::LockPath(name + CSharedSection::NameSuffix());
    if (path.empty()) return -1;
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}
} // namespace

std::string CExSpool::DefaultSectionName()
{
    std::lock_guard<std::mutex> lock(g_spoolNameLock);
    return SpoolNameSlot();
}

void CExSpool::SetDefaultSectionName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_spoolNameLock);
    SpoolNameSlot() = name.empty() ? std::string(kSpoolSectionName) : name;
}

void CExSpool::SetStallLimitMs(uint32_t ms)
{
    g_stallLimitMs.store(ms ? ms : kDefaultStallLimitMs, std::memory_order_relaxed);
}

void CExSpool::SetHandoverSectionName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_spoolNameLock);
    HandoverNameSlot() = name.empty() ? std::string(kHandoverSectionName) : name;
}

void CExSpool::LetTurnGo()
{
    std::lock_guard<std::mutex> lock(g_spoolNameLock);
    if (g_readerHoldFd >= 0) ::close(g_readerHoldFd); // frees the flock
    g_readerHoldFd = -1;
}

void CExSpool::SayJobNotPrintedWhole()
{
    std::lock_guard<std::mutex> lock(g_spoolNameLock);
    // Held from the job's open on: the ring is still this job's, no next RIP has made it anew.
    if (g_readerHoldFd < 0) return;
    CSharedSection section;
    if (!section.Open(SpoolNameSlot(), kSpoolHeaderSize, true) || section.Size() < kSpoolHeaderSize) return;
    SpoolStore(reinterpret_cast<tag_SPOOL_HEADER*>(section.Data())->dwState, kSpoolStateClosed);
}

uint32_t CExSpool::StallLimitMs()
{
    return g_stallLimitMs.load(std::memory_order_relaxed);
}

uint64_t CExSpool::WaitingForWriterMs()
{
    const uint64_t since = g_waitingSince.load(std::memory_order_relaxed);
    const uint64_t now = RipNowMs();
    return since != 0 && now > since ? now - since : 0;
}

CExSpool::CExSpool(std::string sectionName) : m_name(std::move(sectionName)) {}

CExSpool::~CExSpool()
{
    CSingleLock lock(m_lock);
    if (m_view) {
        SpoolStore(m_view->dwState, kSpoolStateDestroyed);
        Detach();
    }
}

void CExSpool::Detach()
{
    if (m_turnFd >= 0) ::close(m_turnFd);
    m_turnFd = -1;
    m_turnHeld = false;
    m_view = nullptr;
    m_ring = nullptr;
    m_section.Close();
}

int CExSpool::Open(const char* /*path*/, int /*forward*/)
{
    CSingleLock lock(m_lock);
    if (m_view) return 1;
    if (!m_section.Open(m_name, kSpoolMapSize, true) || m_section.Size() < kSpoolMapSize) {
        m_section.Close();
        return 0;
    }
    m_view = reinterpret_cast<tag_SPOOL_HEADER*>(m_section.Data());
    m_ring = m_section.Data() + kSpoolHeaderSize;
    SpoolStore(m_view->dwState, kSpoolStateAttached);
    m_position = 0;
    m_stalled.store(false, std::memory_order_release);
    WatchTurn();
    return 1;
}

void CExSpool::WatchTurn()
{
    std::string handover;
    {
        std::lock_guard<std::mutex> lock(g_spoolNameLock);
        handover = HandoverNameSlot();
        // The ring is the program's until it has ended this job (LetTurnGo): the next RIP waits for it.
        if (g_readerHoldFd < 0) {
            const int fd = OpenLockFile(SpoolReaderLockName(handover, m_name));
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
                g_readerHoldFd = fd;
            else if (fd >= 0)
                ::close(fd);
        }
    }
    // A RIP that hands over holds its turn at the sections (a lock the kernel frees when it dies) until its job has
    // ended. When it holds it now, its letting it go before its job is all in the ring says that it is gone. A RIP
    // that takes no turn is not watched: its silence ends the job after the stall limit.
    const int fd = OpenLockFile(SpoolTurnLockName(handover, m_name));
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        (void)flock(fd, LOCK_UN); // nobody holds it: no RIP to watch
        ::close(fd);
        return;
    }
    m_turnFd = fd;
    m_turnHeld = false;
}

bool CExSpool::RipGone()
{
    if (m_turnFd < 0 || m_turnHeld) return false;
    if (flock(m_turnFd, LOCK_EX | LOCK_NB) != 0) return false; // the RIP still holds its turn
    // Ours while this stream is open. The RIP may have finished its job and gone just before: then nothing is lost.
    m_turnHeld = true;
    tag_SPOOL_HEADER* h = m_view;
    if (SpoolLoad(h->dwWriterDone) != 0) return false;
    const uint32_t pending =
        static_cast<uint32_t>(SpoolLoad(h->qwWritten)) - static_cast<uint32_t>(SpoolLoad(h->qwRead));
    return pending == 0 || pending > 0x7FFFFFFFu;
}

void CExSpool::AttachMemory(uint8_t* view)
{
    CSingleLock lock(m_lock);
    m_section.Close();
    m_view = reinterpret_cast<tag_SPOOL_HEADER*>(view);
    m_ring = view ? view + kSpoolHeaderSize : nullptr;
    if (m_view) SpoolStore(m_view->dwState, kSpoolStateAttached);
    m_position = 0;
    m_stalled.store(false, std::memory_order_release);
}

bool CExSpool::ReadToTheEnd() const
{
    if (!m_view || Stalled() || !WriterDone()) return false;
    return static_cast<uint32_t>(SpoolLoad(m_view->qwWritten)) == static_cast<uint32_t>(SpoolLoad(m_view->qwRead));
}

int64_t CExSpool::GetLength()
{
    return m_view ? SpoolLoad(m_view->qwTotal) : 0;
}

int CExSpool::Read(char* buffer, int length)
{
    if (!m_view || !m_ring || !buffer || length <= 0 || Stalled()) return 0;
    tag_SPOOL_HEADER* h = m_view;
    int delivered = 0;
    uint32_t w = 0;
    uint64_t waitingSince = 0; // when the current wait without data began; 0 while data flows
    while (length > 0) {
        // The header comes from another process: check it on every pass before touching the ring. The counters
        // are taken modulo 2^32 (the ring never holds more than 4 MB) and all arithmetic on them is unsigned, so
        // that any value the other side leaves there is harmless.
        const uint32_t ringSize = SpoolLoad(h->dwRingSize);
        const uint32_t offset = SpoolLoad(h->dwRingOffset);
        if (ringSize == 0 || ringSize > kSpoolRingMax || offset >= ringSize) break;
        const uint32_t written = static_cast<uint32_t>(SpoolLoad(h->qwWritten));
        const uint32_t read = static_cast<uint32_t>(SpoolLoad(h->qwRead));
        const uint32_t pending = written - read;
        // A difference past half the counter range is a writer behind the reader: nothing to read yet.
        const uint32_t available = pending <= 0x7FFFFFFFu ? pending : 0;
        if (available > ringSize) break; // more than the ring holds: the counters are not a ring's
        if (available > 0) {
            const uint32_t run = ringSize - offset;
            const uint32_t n = std::min({run, available, static_cast<uint32_t>(length)});
            std::memcpy(buffer + delivered, m_ring + offset, n);
            const uint64_t readNow = static_cast<uint64_t>(SpoolLoad(h->qwRead)) + n;
            SpoolStore(h->qwRead, static_cast<int64_t>(readNow));
            SpoolStore(h->dwRingOffset, (offset + n) % ringSize);
            length -= static_cast<int>(n);
            delivered += static_cast<int>(n);
            w = 0;
            if (waitingSince != 0) g_waitingSince.store(0, std::memory_order_relaxed);
            waitingSince = 0;
            continue;
        }
        if (SpoolLoad(h->dwWriterDone) != 0) {
            // The writer may have stored its last bytes between our look at the counter and at the done word:
            // look once more before giving up, so the tail of a job is never lost.
            const uint32_t writtenNow = static_cast<uint32_t>(SpoolLoad(h->qwWritten));
            const uint32_t left = writtenNow - static_cast<uint32_t>(SpoolLoad(h->qwRead));
            if (left != 0 && left <= 0x7FFFFFFFu) continue;
            break;
        }
        const uint64_t now = RipNowMs();
        if (waitingSince == 0) {
            waitingSince = now;
            g_waitingSince.store(waitingSince, std::memory_order_relaxed);
        } else if (now - waitingSince >= StallLimitMs()) {
            // The RIP stopped writing without ending the job (it died or hangs): give the job up for good.
            m_stalled.store(true, std::memory_order_release);
            Logf(LogLevel::Warning, "pellow",
                 "live job: no data from the RIP for %llu ms after %lld bytes; job given up",
                 static_cast<unsigned long long>(now - waitingSince), static_cast<long long>(m_position + delivered));
            break;
        }
        // A timed wait rather than a sleep: a cancel ends it at once, and under a virtual clock the writer, which
        // runs in real time in another process, still gets a real moment to write.
        m_wake.Wait(10 * w + 1);
        if (w < 20) ++w;
        bool gone = false;
        {
            CSingleLock lock(m_lock);
            if (!m_view || SpoolLoad(m_view->dwState) > kSpoolStateAttached) break;
            gone = RipGone();
        }
        if (Cancelled()) break;
        if (gone) {
            // The RIP let its turn go (it died or quit) before its job was all in the ring: no more data comes.
            m_stalled.store(true, std::memory_order_release);
            Logf(LogLevel::Warning, "pellow",
                 "live job: the RIP that streamed it is gone (its turn at the sections ended before its job was all "
                 "in the ring) after %lld bytes; job given up",
                 static_cast<long long>(m_position + delivered));
            break;
        }
    }
    if (waitingSince != 0) g_waitingSince.store(0, std::memory_order_relaxed);
    m_position += delivered;
    return delivered;
}

int64_t CExSpool::Seek(int64_t offset, int origin)
{
    int64_t target;
    if (origin == 1) {
        // The offset comes from a driver: a distance past the counter's range means "as far as the job goes".
        if (__builtin_add_overflow(m_position, offset, &target)) target = offset > 0 ? INT64_MAX : m_position;
    } else if (origin == 2) {
        return m_position;
    } else {
        target = offset;
    }
    if (target <= m_position) return m_position;
    int64_t distance = target - m_position;
    std::vector<char> scratch(static_cast<size_t>(std::min(distance, kSkipChunk)));
    while (distance > 0) {
        const int chunk = static_cast<int>(std::min<int64_t>(distance, kSkipChunk));
        const int got = Read(scratch.data(), chunk);
        if (got <= 0) break;
        distance -= got;
        if (got < chunk) break;
    }
    return m_position;
}

void CExSpool::Close(int code)
{
    CSingleLock lock(m_lock);
    if (!m_view) return;
    // Done also when every byte of the job's declared length was read, whether or not the RIP has set its done
    // flag yet: a RIP sets it after its last write, and the job may end here in between. Which of the two last steps
    // came first must not decide whether the RIP learns that its job was read whole.
    const int64_t total = SpoolLoad(m_view->qwTotal);
    const bool readWhole = total > 0 && SpoolLoad(m_view->qwRead) >= total;
    const uint32_t state =
        SpoolLoad(m_view->dwWriterDone) != 0 || readWhole ? kSpoolStateDone : static_cast<uint32_t>(code);
    SpoolStore(m_view->dwState, state);
    Detach();
}

// ---------------------------------------------------------------------------------------------------------------
// Host stream callbacks: one stream per process, used by the one driver-backed image open at a time.

namespace {
// The lock guards the pointer only; reads run outside it so that a cancel can reach a waiting spool read.
std::mutex g_callbackLock;
std::shared_ptr<CExBase> g_callbackStream;

std::shared_ptr<CExBase> CallbackStream()
{
    std::lock_guard<std::mutex> lock(g_callbackLock);
    return g_callbackStream;
}
} // namespace

int ExStreamOpen(const char* path, unsigned mode)
{
    std::shared_ptr<CExBase> stream;
    if (image_mode::IsPrintFile(mode))
        stream = std::make_shared<CExFile>();
    else
        stream = std::make_shared<CExSpool>();
    const int result = stream->Open(path, 0);
    std::shared_ptr<CExBase> old;
    {
        std::lock_guard<std::mutex> lock(g_callbackLock);
        old = std::move(g_callbackStream);
        g_callbackStream = std::move(stream);
    }
    if (old) old->Close(0);
    return result;
}

int ExStreamRead(char* buffer, unsigned length)
{
    const auto stream = CallbackStream();
    if (!stream) return 0;
    return stream->Read(buffer, static_cast<int>(std::min<unsigned>(length, 0x7FFFFFFFu)));
}

int64_t ExStreamSeek(int64_t offset, int origin)
{
    const auto stream = CallbackStream();
    return stream ? stream->Seek(offset, origin) : 0;
}

void ExStreamClose()
{
    std::shared_ptr<CExBase> old;
    {
        std::lock_guard<std::mutex> lock(g_callbackLock);
        old = std::move(g_callbackStream);
    }
    if (old) old->Close(0);
}

void ExStreamCancel(uint32_t value)
{
    if (const auto stream = CallbackStream()) stream->SetCancel(value);
}
