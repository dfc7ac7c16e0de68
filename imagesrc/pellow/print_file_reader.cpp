/*
 * Reads a print file into caller buffers in one of two ways, per 2 MB region: by pread/preadv, or
 * by copying out of one mapping of the whole file. Open records the size and one byte counter per
 * region. ReadPieces checks each piece against that size, then copies from the mapping only when
 * every region the pieces span has been read by call as many bytes as it holds; otherwise it adds
 * the pieces' bytes to the counters and reads by preadv. Read and Seek keep one position over
 * ReadPieces, and Open calls Close first so a reopen starts from empty counters.
 */
#include "imagesrc/pellow/internal/print_file_reader.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/kernel/filemap.h"
#include "platform/kernel/log.h"

CPrintFileReader::~CPrintFileReader()
{
    Close(0);
}

int CPrintFileReader::Open(const char* path, int /*forward*/)
{
    Close(0);
    if (!path) return 0;
    // O_NONBLOCK: a pipe under a print file's name must not hang the open (it is refused below).
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st
    {
    };
    // A pipe, a device or an empty file is refused, so m_size is positive whenever m_fd is open.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return 0;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    m_position = 0;
    // Rounded up: a 5 MB file gets 3 counters, the last region holding 1 MB.
    m_regionRead.assign(static_cast<size_t>((m_size + kRegionSize - 1) / kRegionSize), 0);
    // The reader walks forward; a larger read-ahead window keeps the first pass off the disk's latency.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 1;
}

void CPrintFileReader::Close(int /*code*/)
{
    if (m_map) {
        munmap(const_cast<uint8_t*>(m_map), static_cast<size_t>(m_size));
        m_map = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_size = 0;
    m_position = 0;
    m_mapRefused = false;
    m_regionRead.clear();
}

int64_t CPrintFileReader::Seek(int64_t offset, int origin)
{
    // Starting from the current position means an unknown origin, or an overflowing sum, leaves
    // the position as it was and returns it.
    int64_t target = m_position;
    bool overflow = false;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        overflow = __builtin_add_overflow(m_position, offset, &target);
        break;
    case 2:
        overflow = __builtin_sub_overflow(static_cast<int64_t>(m_size), offset, &target);
        break;
    default:
        break;
    }
    if (!overflow) m_position = target;
    return m_position;
}

int CPrintFileReader::Read(char* buffer, int length)
{
    if (m_fd < 0 || !buffer || length <= 0 || m_position < 0) return 0;
    const auto position = static_cast<uint64_t>(m_position);
    if (position >= m_size) return 0;
    // Clamped to what is left: at position 10 of a 12-byte file, a request for 100 bytes delivers
    // 2.
    const auto n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), m_size - position));
    const Piece piece{reinterpret_cast<unsigned char*>(buffer), position, n};
    if (!ReadPieces(&piece, 1)) return 0;
    m_position += static_cast<int64_t>(n);
    return static_cast<int>(n);
}

bool CPrintFileReader::ReadPieces(const Piece* pieces, size_t count)
{
    if (m_fd < 0 || !pieces) return false;
    if (count == 0) return true;
    uint64_t lo = UINT64_MAX, hi = 0;
    for (size_t i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        // n is compared with m_size - offset so that offset + n cannot wrap.
        if (!p.dst || p.offset > m_size || p.n > m_size - p.offset) return false;
        lo = std::min(lo, p.offset);
        hi = std::max(hi, p.offset + p.n);
    }
    if (hi <= lo) return true; // nothing but empty pieces
    // Only the whole span [lo, hi) decides: if it touches any region not yet read, every piece
    // goes by call, even those in regions read before.
    if (IsReadBefore(lo, hi) && !m_mapRefused && EnsureMapping()) return ReadFromMapping(pieces, count);
    for (size_t i = 0; i < count; ++i) {
        uint64_t at = pieces[i].offset;
        const uint64_t end = at + pieces[i].n;
        while (at < end) {
            const auto r = static_cast<size_t>(at / kRegionSize);
            const uint64_t stop = std::min<uint64_t>(end, (r + 1) * kRegionSize);
            // Bytes are added, not distinct ranges, and capped at the region's size: reading the
            // same 1 MB twice fills a 2 MB region. A 1.5 MB piece at 1 MB adds 1 MB to region 0
            // and 0.5 MB to region 1.
            m_regionRead[r] = static_cast<uint32_t>(std::min<uint64_t>(RegionBytes(r), m_regionRead[r] + (stop - at)));
            at = stop;
        }
    }
    return ReadByCall(pieces, count);
}

uint32_t CPrintFileReader::RegionBytes(size_t region) const
{
    // The last region may be short: it is read once when its own bytes have been read.
    return static_cast<uint32_t>(std::min<uint64_t>(kRegionSize, m_size - region * kRegionSize));
}

bool CPrintFileReader::IsReadBefore(uint64_t lo, uint64_t hi) const
{
    if (m_fd < 0 || hi <= lo || hi > m_size) return false;
    for (auto r = static_cast<size_t>(lo / kRegionSize); r <= static_cast<size_t>((hi - 1) / kRegionSize); ++r)
        if (m_regionRead[r] < RegionBytes(r)) return false;
    return true;
}

bool CPrintFileReader::EnsureMapping()
{
    if (m_map) return true;
    void* p = mmap(nullptr, static_cast<size_t>(m_size), PROT_READ, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED) {
        // No room in the address space for the whole file: reading by call serves every line as well.
        m_mapRefused = true;
        Logf(LogLevel::Info, "pellow", "print file of %llu bytes read without a mapping (errno %d)",
             static_cast<unsigned long long>(m_size), errno);
        return false;
    }
    m_map = static_cast<const uint8_t*>(p);
    return true;
}

bool CPrintFileReader::ReadFromMapping(const Piece* pieces, size_t count)
{
    ++m_mappedReads;
    m_scratch.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_scratch[i] = MappedPiece{pieces[i].dst, m_map + pieces[i].offset, pieces[i].n};
    // The copy is bounded by the mapping and runs under the SIGBUS guard, so a file cut shorter
    // than its size at open gives false, not a signal.
    return SafeCopyPiecesFromMapping(m_scratch.data(), count, m_map, m_map + m_size);
}

bool CPrintFileReader::ReadByCall(const Piece* pieces, size_t count)
{
    ++m_callReads;
    // Pieces that follow each other in the file go in one preadv; a short read goes on where it stopped.
    iovec iov[64];
    size_t i = 0;
    while (i < count) {
        size_t k = 0;
        uint64_t offset = pieces[i].offset;
        uint64_t end = offset;
        // A gap between pieces, or 64 gathered pieces, ends the group and starts another preadv.
        while (i < count && k < std::size(iov) && pieces[i].offset == end) {
            iov[k++] = iovec{pieces[i].dst, pieces[i].n};
            end += pieces[i].n;
            ++i;
        }
        iovec* v = iov;
        size_t left = k;
        while (left > 0) {
            const ssize_t got =
                preadv(m_fd, v, static_cast<int>(std::min<size_t>(left, IOV_MAX)), static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false; // an error, or the file ends early (cut under the reader)
            offset += static_cast<uint64_t>(got);
            auto rest = static_cast<size_t>(got);
            // Drops the buffers a partial read filled and moves into the next: two 4 KB pieces
            // with 6 KB read leave the second starting 2 KB in, with 2 KB left and offset moved on
            // by 6 KB.
            while (left > 0 && rest >= v->iov_len) {
                rest -= v->iov_len;
                ++v;
                --left;
            }
            if (left > 0) {
                v->iov_base = static_cast<uint8_t*>(v->iov_base) + rest;
                v->iov_len -= rest;
            }
        }
    }
    return true;
}
