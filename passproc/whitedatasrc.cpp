/*
 * Reads the white-layer side file of an image one line at a time. Open works out the file's path,
 * its line size and its count of whole lines, and keeps the descriptor open. ReadLine turns a line
 * number into a file offset, reversing the number for bottom-up images, and reads the line with
 * pread. Close gives the descriptor back. Open always calls Close first, so one object can be
 * opened again and again.
 */
#include "passproc/whitedatasrc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "imagesrc/pellow/imgdatasrc.h"
#include "passproc/internal/passlog.h"

CWhiteDataSrc::~CWhiteDataSrc()
{
    Close();
}

bool CWhiteDataSrc::Open(const char* imagePath, unsigned bytesPerLine, unsigned mode)
{
    Close();
    // The upper bound keeps bytesPerLine * kSubLines within int, so m_nLineBytes below cannot
    // overflow.
    if (!imagePath || bytesPerLine == 0 || bytesPerLine > 0x7FFFFFFFu / kSubLines) {
        PassLog(LogLevel::Warning, "white file: no image path or a line size of %u bytes", bytesPerLine);
        return false;
    }
    m_path = std::string(imagePath) + white_file::kSuffix;
    m_nLineBytes = int(bytesPerLine) * kSubLines;
    m_bBottomUp = (mode & kOpenBottomUp) != 0;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        PassLog(LogLevel::Warning, "white file %s not opened: %s", m_path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kHeaderBytes) {
        PassLog(LogLevel::Warning, "white file %s is not a regular file with a header", m_path.c_str());
        ::close(fd);
        return false;
    }
    // The header does not count as line data: a file cut inside its last line has one line less.
    const int64_t lines = (int64_t(st.st_size) - kHeaderBytes) / m_nLineBytes;
    // Clamped so a file of more lines than an int holds still opens, giving only its first
    // 0x7FFFFFFF lines.
    m_nLines = lines > 0x7FFFFFFF ? 0x7FFFFFFF : int(lines);
    m_fd = fd;
    return true;
}

bool CWhiteDataSrc::ReadLine(uint8_t* dst, int line)
{
    if (m_fd < 0 || !dst) return false;
    // The flip comes before the range check, so both out-of-range cases are refused: with 500
    // lines, asked 0 gives 499, and asked 500 gives -1.
    if (m_bBottomUp) line = m_nLines - line - 1;
    if (line < 0 || line >= m_nLines) return false;
    // Computed in off_t so that a line number times the line size cannot overflow int.
    const off_t at = off_t(kHeaderBytes) + off_t(line) * off_t(m_nLineBytes);
    size_t done = 0;
    // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped; a
    // return of 0 means the end of the file was reached first.
    while (done < size_t(m_nLineBytes)) {
        const ssize_t n = ::pread(m_fd, dst + done, size_t(m_nLineBytes) - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            PassLog(LogLevel::Warning, "white file %s: line %d cut short", m_path.c_str(), line);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void CWhiteDataSrc::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // With no lines left, ReadLine refuses every line until the next successful Open.
    m_nLines = 0;
}
