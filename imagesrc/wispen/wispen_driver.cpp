#include "imagesrc/wispen/internal/wispen_driver.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "common/byte_order.h"

namespace {

// Reads exactly size bytes at offset unless the file ends first; the bytes read.
size_t ReadAt(int fd, void* buffer, size_t size, int64_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, size - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace

int32_t WispenBytesPerLine(int32_t width)
{
    if (width <= 0) return 0;
    return static_cast<int32_t>((static_cast<int64_t>(width) + 7) / 8);
}

int64_t WispenRecordSize(int32_t width, int32_t planes)
{
    const int64_t b = WispenBytesPerLine(width);
    if (b == 0 || planes < 1) return 0;
    const int64_t record = (b + kWispenPlanePrefix) * planes + kWispenRecordTrailer;
    // The host keeps a whole line of all planes in a buffer sized by a 32-bit count.
    if (record > INT32_MAX) return 0;
    return record;
}

CWispenDriver::~CWispenDriver()
{
    Close();
}

int CWispenDriver::Start(const tag_IGD_START_PARAM* block)
{
    if (IsOpen() || !block) return 0;
    // The path comes from the host's block: never read past its field.
    if (::memchr(block->szPath, 0, sizeof block->szPath) == nullptr || block->szPath[0] == 0) return 0;
    const int fd = ::open(block->szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const auto refuse = [this, fd] {
        m_line.clear();
        ::close(fd);
        return 0;
    };
    unsigned char header[kWispenHeaderSize];
    struct stat st = {};
    if (ReadAt(fd, header, sizeof header, 0) != sizeof header || header[0] != kWispenMagic0 ||
        header[1] != kWispenMagic1 || ::fstat(fd, &st) != 0)
        return refuse();
    const int32_t width = LoadLeI32(header + 2);
    const int32_t height = LoadLeI32(header + 6);
    const int32_t planes = header[14];
    const int64_t record = WispenRecordSize(width, planes);
    // A header that names no image, or a file too short to hold even its first line, serves nothing; the size
    // check also keeps a forged width from making us allocate more than the file could ever fill.
    if (record == 0 || height <= 0 || static_cast<int64_t>(st.st_size) < kWispenHeaderSize + record) return refuse();
    try {
        m_line.assign(static_cast<size_t>(record), 0);
    } catch (const std::bad_alloc&) {
        return refuse();
    }

    WispenImageProps props;
    props.width = width;
    props.height = height;
    props.planes = planes;
    if (m_prompt) {
        try {
            m_prompt(props);
        } catch (...) {
            // Nothing may leave the driver as an exception; an unanswerable question fails the open.
            return refuse();
        }
    }
    // No image has a resolution of zero or less; every reader would divide by it.
    if (props.xDpi <= 0 || props.yDpi <= 0) return refuse();

    std::memset(&m_info, 0, sizeof m_info);
    m_info.dwSignature = kSigRasterDriver;
    m_info.nXDpi = props.xDpi;
    m_info.nYDpi = props.yDpi;
    m_info.nBytesPerLine = WispenBytesPerLine(width);
    m_info.nHeight = height;
    m_info.nWidth = width;
    m_info.nPlanes = planes;
    // The format is one bit a pixel; this word has always said so, and readers take 0 bits a pixel as 1.
    m_info.dwExtra = 1;
    m_info.nBitsPerPixel = 0;
    m_recordSize = record;
    m_fd = fd;
    return 1;
}

int CWispenDriver::GetImageInfo(tag_PRT_IMAGE_INFO* info) const
{
    if (!info) return 0;
    std::memcpy(info, &m_info, sizeof *info);
    return 1;
}

bool CWispenDriver::ReadRecord(int line)
{
    const int64_t offset = kWispenHeaderSize + static_cast<int64_t>(line) * m_recordSize;
    // A record that ends early would hand out the previous line's bytes as this one's.
    return ReadAt(m_fd, m_line.data(), m_line.size(), offset) == m_line.size();
}

int CWispenDriver::GetLineData(unsigned char* dst, int line, int plane)
{
    if (!IsOpen() || !dst || line < 0 || line >= m_info.nHeight || plane >= m_info.nPlanes) return 0;
    if (!ReadRecord(line)) return 0;
    const size_t b = static_cast<size_t>(m_info.nBytesPerLine);
    const size_t stride = b + kWispenPlanePrefix;
    if (plane < 0) {
        for (int p = 0; p < m_info.nPlanes; ++p)
            std::memcpy(dst + static_cast<size_t>(p) * b,
                        m_line.data() + static_cast<size_t>(p) * stride + kWispenPlanePrefix, b);
    } else {
        std::memcpy(dst, m_line.data() + static_cast<size_t>(plane) * stride + kWispenPlanePrefix, b);
    }
    return 1;
}

void CWispenDriver::Close()
{
    if (!IsOpen()) return;
    m_line.clear();
    m_line.shrink_to_fit();
    m_recordSize = 0;
    ::close(m_fd);
    m_fd = -1;
}
