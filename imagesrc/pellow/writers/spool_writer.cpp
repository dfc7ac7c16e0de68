#include "imagesrc/pellow/writers/spool_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"

namespace {
// How often a RIP waiting for its turn looks again.
constexpr int kTurnPollMs = 20;
// How often a RIP late with its done flag looks whether the reader has let the ring go.
constexpr int kLetGoPollMs = 1;
} // namespace

CSpoolWriter::CSpoolWriter(std::string sectionName) : m_name(std::move(sectionName)) {}

CSpoolWriter::~CSpoolWriter()
{
    Close();
}

bool CSpoolWriter::Create(uint32_t ringSize, int64_t totalLength)
{
    if (ringSize == 0 || ringSize > kSpoolRingMax) return false;
    if (!m_section.Create(m_name, kSpoolMapSize)) return false;
    tag_SPOOL_HEADER* h = Header();
    SpoolStore(h->dwWriterDone, 0u);
    SpoolStore(h->dwState, 0u);
    SpoolStore(h->dwRingOffset, 0u);
    SpoolStore(h->qwRead, int64_t{0});
    SpoolStore(h->qwWritten, uint64_t{0});
    SpoolStore(h->qwTotal, totalLength);
    SpoolStore(h->dwRingSize, ringSize);
    m_seenAttached = false;
    return true;
}

bool CSpoolWriter::Attach()
{
    m_seenAttached = false;
    return m_section.Open(m_name, kSpoolMapSize, true);
}

uint32_t CSpoolWriter::ReaderState() const
{
    return m_section.IsOpen() ? SpoolLoad(Header()->dwState) : 0;
}

bool CSpoolWriter::Write(const void* data, size_t n)
{
    if (!m_section.IsOpen()) return false;
    tag_SPOOL_HEADER* h = Header();
    uint8_t* ring = m_section.Data() + kSpoolHeaderSize;
    const uint32_t ringSize = SpoolLoad(h->dwRingSize);
    const auto* src = static_cast<const uint8_t*>(data);
    uint32_t wait = 0;
    while (n > 0) {
        const uint32_t state = SpoolLoad(h->dwState);
        if (state == kSpoolStateAttached) m_seenAttached = true;
        if (state > kSpoolStateAttached || (m_seenAttached && state != kSpoolStateAttached)) return false;
        const uint64_t written = SpoolLoad(h->qwWritten);
        const uint64_t read = static_cast<uint64_t>(SpoolLoad(h->qwRead));
        const uint64_t used = written - read;
        if (used >= ringSize) {
            Sleep(wait < 10 ? 0 : 1);
            ++wait;
            continue;
        }
        wait = 0;
        const uint32_t at = static_cast<uint32_t>(written % ringSize);
        const size_t room = std::min<uint64_t>(ringSize - used, ringSize - at);
        const size_t k = std::min(room, n);
        std::memcpy(ring + at, src, k);
        SpoolStore(h->qwWritten, written + k); // publishes the bytes above
        src += k;
        n -= k;
    }
    return true;
}

void CSpoolWriter::Finish()
{
    if (m_section.IsOpen()) SpoolStore(Header()->dwWriterDone, 1u);
}

void CSpoolWriter::Close()
{
    m_section.Close();
}

void CSpoolWriter::Remove()
{
    CSharedSection::Remove(m_name);
}

bool FeedFileThroughSpool(const std::string& sectionName, const std::string& path, size_t chunk, uint32_t pauseMs,
                          DoneFlag done)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    CSpoolWriter writer(sectionName);
    bool ok = writer.Attach();
    std::vector<uint8_t> buffer(std::max<size_t>(chunk, 1));
    bool first = true;
    while (ok) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        if (got == 0) break;
        if (!first && pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        first = false;
        ok = writer.Write(buffer.data(), got);
    }
    std::fclose(f);
    if (ok && done == DoneFlag::AfterReaderLetGo) {
        // Until the reader has read every byte and let the ring go, or ended the transfer (a state above 2, which
        // is also how this RIP's own side gives up on a job that will read no more).
        const tag_SPOOL_HEADER* h = writer.Header();
        for (;;) {
            const uint32_t state = SpoolLoad(h->dwState);
            if (state > kSpoolStateAttached) break;
            if (state != kSpoolStateAttached && SpoolLoad(h->qwRead) >= SpoolLoad(h->qwTotal)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kLetGoPollMs));
        }
    }
    if (ok) writer.Finish();
    return ok;
}

std::string CHandoverTurn::LockPath(const std::string& handoverName, const std::string& spoolName)
{
    return CInstanceLock::LockPath(SpoolTurnLockName(handoverName, spoolName) + CSharedSection::NameSuffix());
}

bool CHandoverTurn::Take(const std::string& handoverName, const std::string& spoolName, uint32_t waitMs)
{
    Release();
    const std::string path = LockPath(handoverName, spoolName);
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The program's hold on the sections while it reads (and ends) a live job: the turn is had only once the
    // program has let the previous job go.
    const std::string readerPath =
        CInstanceLock::LockPath(SpoolReaderLockName(handoverName, spoolName) + CSharedSection::NameSuffix());
    const int reader =
        readerPath.empty() ? -1 : ::open(readerPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (reader < 0 || flock(reader, LOCK_EX | LOCK_NB) == 0) {
                if (reader >= 0) ::close(reader); // only looked at: the program takes it when it reads the job
                m_fd = fd;
                return true;
            }
            // The program still reads a job: the turn is let go again at once, so that the program, when the RIP
            // of that job died, finds its turn free and gives the job up instead of waiting for its data.
            const int busy = errno;
            (void)flock(fd, LOCK_UN);
            errno = busy;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTurnPollMs));
    }
    if (reader >= 0) ::close(reader);
    ::close(fd);
    return false;
}

void CHandoverTurn::Release()
{
    if (m_fd < 0) return;
    ::close(m_fd); // frees the flock
    m_fd = -1;
}
