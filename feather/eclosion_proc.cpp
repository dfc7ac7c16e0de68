/*
 * Implements the feathering module behind the host interface. Init copies the record, frees any
 * earlier masks and builds masks A and B: wave types read them from template files under the host
 * folder, and the generated types halftone a grey image through the template library, with B as
 * A's complement. Process then decides for each pass which masks apply and ANDs mask rows into the
 * seam rows of every data block through ApplyBlock. The object owns both masks, and only Release,
 * Init and the failure paths free them. Process only reads the masks and does nothing while a mask
 * it needs is null.
 */
#include "feather/internal/eclosion_proc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/dib.h"
#include "feather/internal/grey_images.h"
#include "feather/internal/template_api.h"
#include "platform/kernel/file_io.h"

namespace feather {

// Takes VELKOR_HOME when it is set and not empty, otherwise the folder of the running executable,
// and trims trailing slashes. For example, "/opt/velkor//" gives "/opt/velkor", and an executable
// at "/app" leaves an empty folder, which comes back as "/".
std::string HostFolder()
{
    std::string folder;
    if (const char* home = std::getenv("VELKOR_HOME"); home && *home) {
        folder = home;
    } else {
        char buf[4096];
        // readlink writes no terminator, so only the n bytes it reports are used. One byte is kept
        // back so that a truncated path is never mistaken for a full one. A failure gives the
        // current folder ".".
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return ".";
        folder.assign(buf, size_t(n));
        const size_t slash = folder.rfind('/');
        folder.resize(slash == std::string::npos ? 0 : slash);
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? "/" : folder;
}

} // namespace feather

namespace {

// Non-negative remainder of a by m (m > 0).
int64_t Mod(int64_t a, int64_t m)
{
    // C++ % keeps the sign of a, so Mod(-3, 40) is 37, not -3; the row arithmetic in ApplyBlock
    // relies on that.
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

int StrideFor(int width, int bits)
{
    // Rows are padded to whole 4-byte words. 96 pixels at 1 bit give 12 bytes, and 144 pixels at 1
    // bit give (144 + 31) / 32 = 5 words, or 20 bytes, of which 2 are padding.
    return ((width * bits + 31) / 32) * 4;
}

// Reads exactly size bytes of a prepared mask file into dst. The file is only read, so an installation on a
// read-only disk works. What was read stays in dst when the file is short. What is no regular file is refused:
// a named pipe is not waited on, a device not taken as a mask.
bool ReadMaskFile(const std::string& path, uint8_t* dst, size_t size)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe with no writer. The fstat check below
    // then refuses the pipe anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t r = ::read(fd, dst + got, size - got);
        // A read interrupted by a signal is retried. A return of 0 means end of file and ends the
        // loop with got below size.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    ::close(fd);
    return got == size;
}

// Returns null instead of throwing when memory runs out, so callers test the pointer. The fill is
// the value that stays wherever a mask file is short.
std::unique_ptr<uint8_t[]> Allocate(size_t size, uint8_t fill)
{
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[size]);
    if (p) std::memset(p.get(), fill, size);
    return p;
}

// Releases the template library on every way out once it has said it is ready.
class TemplateSession
{
  public:
    // Calls jfnjifhwowo0 once, and calls jfnjifhwowo4 on destruction only when jfnjifhwowo0
    // returned nonzero.
    TemplateSession() : m_ready(jfnjifhwowo0() != 0) {}
    ~TemplateSession()
    {
        if (m_ready) jfnjifhwowo4();
    }
    TemplateSession(const TemplateSession&) = delete;
    TemplateSession& operator=(const TemplateSession&) = delete;
    bool Ready() const { return m_ready; }

  private:
    bool m_ready;
};

} // namespace

// A null record returns before anything changes. Otherwise the record is copied first, so
// IsEnabled reports it even when the build fails. The Release that follows is needed because
// BuildWave and BuildGenerated assign fresh masks. Types above 4 return 0 with the line count of
// the previous build untouched.
int CEclosionProc::Init(const tag_ECLOSION_PARAM* param)
{
    if (!param) return 0;
    m_param = *param;
    // Masks of an earlier Init are ours to free: a host that initialises again without Release would leak them.
    Release();
    if (m_param.step < 1) return 0; // every height below is a multiple of the step
    try {
        switch (m_param.maskType) {
        case 0:
            // Type 0 builds a fog at half the level, for example level 60 as 30.
            return BuildGenerated(m_param.level / 2, 0) ? 1 : 0;
        case 1:
            return BuildWave() ? 1 : 0;
        case 2:
        case 3:
        case 4:
            return BuildGenerated(m_param.level, m_param.maskType) ? 1 : 0;
        default:
            return 0;
        }
    } catch (const std::bad_alloc&) {
        Release();
        return 0;
    }
}

// Picks the wave size whose level matches feather::WaveLevel. It fills A with 0xFF and B with
// 0x00, then overwrites them from files named fileA or fileB, plus the bit depth, plus ".tb". At
// level 2 and 1 bit these are "2b1.tb" for A and "1b1.tb" for B. When a file is missing or short,
// the masks are kept with their fills and the build returns false.
bool CEclosionProc::BuildWave()
{
    struct WaveSize
    {
        int level, width, height;
        const char* fileA;
        const char* fileB;
    };
    static const WaveSize kSizes[] = {{2, 96, 16, "2b", "1b"}, {5, 144, 24, "4b", "3b"}, {8, 192, 32, "6b", "5b"}};
    const int waveLevel = feather::WaveLevel(m_param.level);
    const int bits = m_param.bitsPerPixel;
    if (bits != 1 && bits != 2 && bits != 4) return false;
    const WaveSize* size = nullptr;
    for (const WaveSize& s : kSizes)
        if (s.level == waveLevel) size = &s;
    m_width = size->width;
    m_height = size->height;
    m_stride = StrideFor(m_width, bits);
    const size_t bytes = size_t(m_height) * size_t(m_stride);
    m_maskA = Allocate(bytes, 0xFF);
    m_maskB = Allocate(bytes, 0x00);
    if (!m_maskA || !m_maskB) {
        Release();
        return false;
    }
    const std::string folder = feather::HostFolder() + "/Template/WAVE/";
    const std::string suffix = std::to_string(bits) + ".tb";
    // With &&, B's file is not read when A's read fails, so B then keeps its whole 0x00 fill.
    const bool read = ReadMaskFile(folder + size->fileA + suffix, m_maskA.get(), bytes) &&
                      ReadMaskFile(folder + size->fileB + suffix, m_maskB.get(), bytes);
    // The line count is set even when a read failed. It can exceed the mask height, for example 18
    // at step 3 over 16 rows, and ApplyBlock clamps it.
    m_featherLines = uint16_t(*feather::RoundWaveLines(m_height, m_param.step));
    return read;
}

// The height comes from feather::FeatherRows, for example 8 rows at level 50, overlap 40 and step
// 4. The width is 7200 pixels, or 25 tiles for the two-dimensional type. The bit depth selects the
// conversion. The library session opens only after depth and rows are checked, so a bad record
// never touches the library.
bool CEclosionProc::BuildGenerated(int effectiveLevel, int type)
{
    const int rows = *feather::FeatherRows(effectiveLevel, m_param.overlapRows, m_param.step);
    const int bits = m_param.bitsPerPixel;
    const int tile = feather::TileWidth(m_param.resolution, m_param.headWidthCode);
    m_width = type == 3 ? 25 * tile : 7200;
    m_height = rows;
    m_featherLines = uint16_t(rows);
    m_stride = StrideFor(m_width, bits);
    int (*convert)(unsigned char*, unsigned char*, int, int) = bits == 1   ? jfnjifhwowo1
                                                               : bits == 2 ? jfnjifhwowo2
                                                               : bits == 4 ? jfnjifhwowo3
                                                                           : nullptr;
    if (!convert || rows < 1) return false;
    TemplateSession session;
    if (!session.Ready()) return false;

    std::vector<uint8_t> grey;
    if (type == 3 || type == 4) {
        const std::vector<uint8_t> image =
            type == 3 ? feather::TwoDimensionalImage(tile, rows) : feather::ThreadImage(m_width, rows);
        // The file is for people looking at the masks; the mask itself comes from the bytes written, so that
        // another module writing the same name at the same moment cannot change it.
        const std::vector<uint8_t> file = dib::GreyBmpBytes(image.data(), m_width, rows);
        const std::string path = feather::HostFolder() + "/Template/IMG/" + (type == 3 ? "2d.bmp" : "thread.bmp");
        dib::CDib read;
        if (file.empty() || !WriteFileAtomic(path, file.data(), file.size()) || !dib::ReadBmp(file, read) ||
            !dib::ResampleGrey(read, m_width, rows, grey))
            return false;
    } else {
        grey = feather::FogImage(m_width, rows);
    }

    const size_t bytes = size_t(rows) * size_t(m_stride);
    m_maskA = Allocate(bytes, 0x00);
    m_maskB = Allocate(bytes, 0x00);
    // A conversion returning 0 counts as failure, and the mask already allocated is freed so that
    // Process sees null masks.
    if (!m_maskA || !m_maskB || convert(grey.data(), m_maskA.get(), m_width, rows) == 0) {
        Release(); // a mask that was not filled is no mask
        return false;
    }
    // B covers the whole buffer, padding bytes included, so every byte of B is the inverse of A.
    for (size_t i = 0; i < bytes; ++i)
        m_maskB[i] = uint8_t(~m_maskA[i]);
    return true;
}

// A pass within the first step passes has no earlier pass to share its seam and gets no A. A pass
// within the last step passes has no later one and gets no B. With step 4 and 10 passes, passes 0
// to 3 take B only and 6 to 9 take A only. With the cycle flag, the same rule runs on the position
// inside a cycle of passTotal / cycleDivisor passes. For example, 12 / 2 gives cycles of 6, where
// pass 10 sits at position 4 and takes A only.
int CEclosionProc::Process(unsigned passIndex, int cycleFlag, int cycleDivisor, int passTotal, int blockCount,
                           unsigned char* data, int rowsPerBlock, int bytesPerRow, int rowInterleave, int)
{
    if (m_param.enable == 0 || blockCount <= 0) return 1;
    const int64_t step = m_param.step;
    if (step < 1) return 1;
    const int64_t p = passIndex;
    bool useA = true, useB = true;
    if (cycleFlag) {
        if (cycleDivisor < 1) return 1;
        const int64_t cycle = passTotal / cycleDivisor;
        if (cycle < 1) return 1;
        const int64_t q = p % cycle;
        if (q < step)
            useA = false;
        else if (q >= cycle - step)
            useB = false;
    } else {
        if (p < step)
            useA = false;
        else if (p >= int64_t(passTotal) - step)
            useB = false;
    }
    // A mask that is needed but null, after a failed or released build, leaves the data as it is
    // instead of half applying.
    if ((useA && !m_maskA) || (useB && !m_maskB)) return 1;
    if (!data || rowsPerBlock <= 0 || bytesPerRow <= 0) return 1;
    for (int b = 0; b < blockCount; ++b) {
        ApplyBlock(passIndex, useA, useB, data, rowsPerBlock, bytesPerRow, rowInterleave);
        // Blocks lie back to back, so each one starts rowsPerBlock × bytesPerRow bytes after the
        // previous one.
        data += size_t(rowsPerBlock) * size_t(bytesPerRow);
    }
    return 1;
}

// Applies up to L mask rows of A from row s downward, and L rows of B ending t + m rows above the
// block's end, each data row taken as (row × interleave) mod D. With D 40, L 16 and no offsets, A
// covers rows 0 to 15 and B covers rows 24 to 39. A mask taller than the block applies nothing.
void CEclosionProc::ApplyBlock(unsigned passIndex, bool useA, bool useB, uint8_t* block, int rows, int bytesPerRow,
                               int interleave) const
{
    const int bits = m_param.bitsPerPixel;
    if (bits != 1 && bits != 2 && bits != 4) return;
    const int half = m_featherLines / 2;
    if (half <= 0) return;
    // The rounded wave line count may pass the mask height: only rows the mask has are used.
    const int64_t L = std::min<int64_t>(2 * half, m_height);
    const int64_t D = rows;
    if (L > D) return;
    const int64_t S = m_param.step;
    // This is the row length without padding, so the horizontal wrap never reads padding bytes. At
    // 96 pixels and 1 bit it is 12 bytes.
    const int64_t maskRowBytes = int64_t(m_width) * bits / 8;
    if (maskRowBytes <= 0) return;
    // The phase shifts the mask sideways per pass. At pass 5, step 4, width 96 and 1 bit it is 1 ×
    // 24 × 1 / 8 = 3 bytes, so data byte 0 takes mask byte 3 and data byte 9 takes mask byte 0.
    const int64_t phase = (int64_t(passIndex) % S) * (m_width / S) * bits / 8;
    const int64_t M = m_param.rowMultiplier;
    const int64_t s = M * m_param.leadingOffset;
    const int64_t t = M * m_param.trailingOffset;
    // Only the trailing shift is reduced modulo the step; the two offsets are used whole.
    const int64_t m = (M * m_param.trailingShift) % S;
    const int64_t f = Mod(interleave, D);
    auto andRow = [&](int64_t dataRow, const uint8_t* mask) {
        uint8_t* row = block + size_t(dataRow) * size_t(bytesPerRow);
        for (int64_t j = 0; j < bytesPerRow; ++j)
            row[j] &= mask[(j + phase) % maskRowBytes];
    };
    if (useA)
        for (int64_t i = 0; i < L; ++i)
            andRow(Mod(Mod(s + i, D) * f, D), m_maskA.get() + size_t(i) * size_t(m_stride));
    if (useB)
        for (int64_t i = 0; i < L; ++i)
            andRow(Mod(Mod(i - m - t - L + D, D) * f, D), m_maskB.get() + size_t(i) * size_t(m_stride));
}

int CEclosionProc::IsEnabled()
{
    return int(m_param.enable);
}

uint16_t CEclosionProc::GetFeatherLines()
{
    return m_featherLines;
}

// Returns 1 also when the masks are already null, so a second call changes nothing.
int CEclosionProc::Release()
{
    m_maskA.reset();
    m_maskB.reset();
    return 1;
}
