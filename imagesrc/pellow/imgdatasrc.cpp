#include "imagesrc/pellow/imgdatasrc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "common/byte_order.h"
#include "imagesrc/pellow/format/print_header_format.h"
#include "imagesrc/pellow/internal/exstream.h"
#include "imagesrc/pellow/internal/print_file_reader.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

namespace {

// The process-wide registry of RIP descriptions, alive while the library is loaded.
CRipManager& RipManager()
{
    static CRipManager manager;
    return manager;
}

std::mutex g_initLock;
bool g_initialised = false;

// The source that holds the one driver-backed image of the process, or null.
std::atomic<const CImgDataSrc*> g_driverOwner{nullptr};

constexpr int kLineReadAttempts = 6; // the first read and five retries

// The live-line watch and the live job open now (at most one reads the ring at a time), under one lock.
struct LiveWatchState
{
    std::mutex lock;
    CLiveLineWatch* watch = nullptr;
    bool open = false;
    tag_PRT_IMAGE_INFO info{};
};
LiveWatchState& LiveWatch()
{
    static LiveWatchState state;
    return state;
}

} // namespace

void CImgDataSrc::SetLiveLineWatch(CLiveLineWatch* watch)
{
    LiveWatchState& w = LiveWatch();
    std::lock_guard<std::mutex> hold(w.lock);
    w.watch = watch;
    if (watch && w.open) watch->LiveJobOpened(w.info);
}

std::string PellowNarrow(const wchar_t* text)
{
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto c = static_cast<uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

CImgDataSrc::CImgDataSrc()
{
    std::memset(&m_info, 0, sizeof m_info);
    std::memset(&m_startParam, 0, sizeof m_startParam);
    m_startParam.nVersion = kIgdVersion;
    m_startParam.pfnOpen = &ExStreamOpen;
    m_startParam.pfnRead = &ExStreamRead;
    m_startParam.pfnSeek = &ExStreamSeek;
    m_startParam.pfnClose = &ExStreamClose;
}

CImgDataSrc::~CImgDataSrc()
{
    if (m_pRipItem || m_pStream || m_pLineBuf || m_bDriverInUse) Close();
}

CRipManager* CImgDataSrc::GetRipMan()
{
    return &RipManager();
}

std::string CImgDataSrc::SpoolSectionName()
{
    return CExSpool::DefaultSectionName();
}

uint64_t CImgDataSrc::LiveJobWaitingMs()
{
    return CExSpool::WaitingForWriterMs();
}

uint32_t CImgDataSrc::LiveJobStallLimitMs()
{
    return CExSpool::StallLimitMs();
}

void CImgDataSrc::LetLiveJobGo()
{
    CExSpool::LetTurnGo();
}

void CImgDataSrc::LiveJobNotPrintedWhole()
{
    CExSpool::SayJobNotPrintedWhole();
}

void CImgDataSrc::Init(const char* folder)
{
    m_strRipFolder = JoinPath(folder ? folder : "", "Driver/RIP/");
    std::lock_guard<std::mutex> lock(g_initLock);
    if (!g_initialised) {
        RipManager().EnumAllRiptype(m_strRipFolder.c_str());
        g_initialised = true;
    }
}

void CImgDataSrc::Init(const wchar_t* folder)
{
    Init(PellowNarrow(folder).c_str());
}

int CImgDataSrc::OpenImg(const wchar_t* path, unsigned mode)
{
    return OpenImg(PellowNarrow(path).c_str(), mode);
}

int CImgDataSrc::Fail(EImageOpen error)
{
    m_openError = error;
    return 0;
}

bool CImgDataSrc::OpenThroughDriver(tag_RIPITEM* item, const char* path, unsigned mode)
{
    // A driver comes from a description the operator may have imported: a bare file name in the RIP folder only.
    const std::string name = item->szDriver;
    if (!CLibrary::IsBareFileName(name)) {
        Logf(LogLevel::Warning, "pellow",
             "RIP description %.*s refused: its driver \"%s\" is not a bare file name in %s",
             int(strnlen(item->szName, sizeof item->szName)), item->szName, name.c_str(), m_strRipFolder.c_str());
        return false;
    }
    const size_t pathLength = std::strlen(path);
    if (pathLength >= kIgdPathChars) {
        Logf(LogLevel::Warning, "pellow", "%s not opened through a driver: the path is longer than %zu characters",
             path, size_t(kIgdPathChars) - 1);
        return false; // a cut path would name another file
    }
    const CImgDataSrc* expected = nullptr;
    if (!g_driverOwner.compare_exchange_strong(expected, this))
        return false; // another source's image is open through a driver
    m_strDriverPath = JoinPath(m_strRipFolder, name);
    if (m_driver.Load(m_strRipFolder, name)) {
        m_pfnStart = m_driver.GetProcAs<PFN_IGD_Start>(kIgdStartName);
        m_pfnGetImageInfo = m_driver.GetProcAs<PFN_IGD_GetImageInfo>(kIgdGetImageInfoName);
        m_pfnGetLineData = m_driver.GetProcAs<PFN_IGD_GetLineData>(kIgdGetLineDataName);
        m_pfnClose = m_driver.GetProcAs<PFN_IGD_Close>(kIgdCloseName);
        if (m_pfnStart && m_pfnGetImageInfo && m_pfnGetLineData && m_pfnClose) {
            std::memset(m_startParam.szPath, 0, sizeof m_startParam.szPath);
            std::memcpy(m_startParam.szPath, path, pathLength);
            m_startParam.dwMode = mode;
            if (m_pfnStart(&m_startParam)) {
                if (m_pfnGetImageInfo(&m_info)) {
                    m_bDriverInUse = 1;
                    return true;
                }
                m_pfnClose(); // started: let it close what it opened before it goes
            }
        }
    }
    CloseDriver();
    return false;
}

void CImgDataSrc::CloseDriver()
{
    if (m_bDriverInUse && m_pfnClose) m_pfnClose();
    if (g_driverOwner.load() == this) {
        ExStreamClose(); // a driver that left its callback stream open
        g_driverOwner.store(nullptr);
    }
    m_pfnStart = nullptr;
    m_pfnGetImageInfo = nullptr;
    m_pfnGetLineData = nullptr;
    m_pfnClose = nullptr;
    m_driver.Unload();
    m_bDriverInUse = 0;
}

void CImgDataSrc::ReleaseStream()
{
    CExBase* stream;
    {
        std::lock_guard<std::mutex> lock(m_streamLock);
        stream = m_pStream;
        m_pStream = nullptr;
    }
    m_pFileReader = nullptr;
    if (stream) {
        stream->Close(0);
        delete stream;
    }
}

int CImgDataSrc::OpenImg(const char* path, unsigned mode)
{
    m_openError = EImageOpen::Ok;
    if (!path) return Fail(EImageOpen::StreamFailed);
    const char* dot = std::strrchr(path, '.');
    const char* ext = dot ? dot + 1 : path;

    if (m_pLineBuf || m_pStream || m_bDriverInUse) return Fail(EImageOpen::AlreadyOpen);
    if ((mode & kOpenSourceMask) == 0 && (mode & kOpenBottomUp)) return Fail(EImageOpen::BadMode);
    m_bBottomUp = (mode & kOpenBottomUp) ? 1 : 0;
    m_nCachedLine = -1;
    m_bSaidBlankTail = false;
    CRipManager& rip = RipManager();

    tag_RIPITEM* item = rip.GetRipItemDrvByExtName(ext);
    if (item && OpenThroughDriver(item, path, mode)) {
        // A driver's image passes the same checks as a header read here; a driver that reports no bit depth
        // means one bit a pixel.
        if (m_info.nBitsPerPixel == 0) m_info.nBitsPerPixel = 1;
    } else {
        item = nullptr;
        CExBase* stream = nullptr;
        CPrintFileReader* file = nullptr;
        if ((mode & kOpenSourceMask) != kOpenFile) {
            stream = new (std::nothrow) CExSpool();
        } else if (rip.GetRipItemNoDrvByExtName(ext)) {
            stream = file = new (std::nothrow) CPrintFileReader();
        } else {
            return Fail(EImageOpen::NoDescription);
        }
        if (!stream) return Fail(EImageOpen::NoMemory);
        if (!stream->Open(path, m_bBottomUp ? 0 : 1)) {
            delete stream;
            return Fail(EImageOpen::StreamFailed);
        }
        {
            std::lock_guard<std::mutex> lock(m_streamLock);
            m_pStream = stream;
        }
        m_pFileReader = file;
        uint8_t header[kRipMaxHeaderSize] = {};
        if (stream->Read(reinterpret_cast<char*>(header), 4) < 4) {
            ReleaseStream();
            return Fail(EImageOpen::ShortHeader);
        }
        const uint32_t sig = LoadLeU32(header);
        if (rip.IsExistSignautre(sig))
            item = rip.GetRipItemBySignature(sig);
        else if (const PrintHeaderFormat* format = HeaderFormatByFirstWord(sig))
            item = rip.GetRipItemBySignature(format->signature);
        if (!item) item = rip.GetRipItemBySignature(sig);
        if (!item) {
            ReleaseStream();
            return Fail(EImageOpen::NoDescription);
        }
        const uint32_t headerSize = item->dwHeaderSize;
        if (headerSize < 4 || headerSize > kRipMaxHeaderSize) {
            ReleaseStream();
            return Fail(EImageOpen::BadHeaderSize);
        }
        const int rest = static_cast<int>(headerSize) - 4;
        if (rest > 0 && stream->Read(reinterpret_cast<char*>(header) + 4, rest) < rest) {
            ReleaseStream();
            return Fail(EImageOpen::ShortHeader);
        }
        FillImageInfoFromHeader(header, headerSize, &m_info);
    }

    // Every value is checked before anything is computed from it.
    EImageOpen error = CheckImageInfo(m_info);
    if (error == EImageOpen::Ok) {
        if (!m_bDriverInUse) DeriveBitsPerPixel(&m_info);
        SnapXResolution(m_fEncDpi, &m_info);
        m_pColorTable = rip.GetItemColorTable(item, static_cast<unsigned>(m_info.nPlanes));
        if (m_pColorTable)
            error = CheckPlaneTable(m_pColorTable, m_info.nPlanes);
        else if (m_info.dwSignature != kSigAdjustFile)
            error = EImageOpen::NoPlaneTable;
        if (error == EImageOpen::Ok) {
            const int64_t size = static_cast<int64_t>(m_info.nBytesPerLine) * m_info.nPlanes;
            m_pLineBuf = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
            if (m_pLineBuf) {
                m_nLineBufSize = static_cast<uint32_t>(size);
                m_pRipItem = item;
                if (m_pFileReader) PlanFileLines();
                m_bLive = dynamic_cast<CExSpool*>(m_pStream) != nullptr;
                if (m_bLive) {
                    LiveWatchState& w = LiveWatch();
                    std::lock_guard<std::mutex> hold(w.lock);
                    w.open = true;
                    w.info = m_info;
                    if (w.watch) w.watch->LiveJobOpened(m_info);
                }
                return 1;
            }
            error = EImageOpen::NoMemory;
        }
    }
    m_pColorTable = nullptr;
    if (m_bDriverInUse)
        CloseDriver();
    else
        ReleaseStream();
    return Fail(error);
}

void CImgDataSrc::ZeroLine(unsigned char* dst, int plane) const
{
    const size_t bytes = static_cast<size_t>(m_info.nBytesPerLine) * (plane < 0 ? m_info.nPlanes : 1);
    std::memset(dst, 0, bytes);
}

bool CImgDataSrc::ReadLine(int line)
{
    const int64_t lineBytes = static_cast<int64_t>(m_nLineBufSize);
    const int64_t offset = static_cast<int64_t>(m_pRipItem->dwHeaderSize) + static_cast<int64_t>(line) * lineBytes;
    // Whatever an attempt leaves in the buffer is no line's data until a whole read succeeds.
    m_nCachedLine = -1;
    for (int attempt = 0; attempt < kLineReadAttempts; ++attempt) {
        // A stream that cannot move back (the spool) lands elsewhere: that attempt fails.
        if (m_pStream->Seek(offset, 0) != offset) continue;
        if (m_pStream->Read(reinterpret_cast<char*>(m_pLineBuf), static_cast<int>(lineBytes)) == lineBytes) {
            m_nCachedLine = line;
            if (m_bLive) {
                LiveWatchState& w = LiveWatch();
                std::lock_guard<std::mutex> hold(w.lock);
                if (w.watch)
                    for (int c = 0; c < m_info.nPlanes; ++c)
                        w.watch->LiveLineRead(line, c,
                                              m_pLineBuf + FilePlane(c) * static_cast<size_t>(m_info.nBytesPerLine));
            }
            return true;
        }
    }
    return false;
}

size_t CImgDataSrc::FilePlane(int plane) const
{
    return m_pColorTable ? static_cast<size_t>(m_pColorTable->dwEntry[plane]) : static_cast<size_t>(plane);
}

void CImgDataSrc::CopyOut(unsigned char* dst, int plane) const
{
    const size_t bpl = static_cast<size_t>(m_info.nBytesPerLine);
    auto filePlane = [&](int c) { return FilePlane(c); };
    if (plane < 0) {
        for (int c = 0; c < m_info.nPlanes; ++c)
            std::memcpy(dst + static_cast<size_t>(c) * bpl, m_pLineBuf + filePlane(c) * bpl, bpl);
    } else if (plane < m_info.nPlanes) {
        std::memcpy(dst, m_pLineBuf + filePlane(plane) * bpl, bpl);
    } else {
        std::memset(dst, 0, bpl);
    }
}

void CImgDataSrc::PlanFileLines()
{
    // Plane c of the caller's line is file plane dwEntry[c]; walking the file forward lets one preadv or one
    // guarded copy carry the whole line.
    const size_t bpl = static_cast<size_t>(m_info.nBytesPerLine);
    const auto planes = static_cast<size_t>(m_info.nPlanes);
    m_lineLayout.clear();
    for (size_t c = 0; c < planes; ++c)
        m_lineLayout.push_back({FilePlane(static_cast<int>(c)) * bpl, c * bpl});
    std::stable_sort(m_lineLayout.begin(), m_lineLayout.end(),
                     [](const PlaneSpan& a, const PlaneSpan& b) { return a.fileOffset < b.fileOffset; });
}

bool CImgDataSrc::ReadFileLine(unsigned char* dst, int line, int plane)
{
    const uint64_t lineBytes = m_nLineBufSize;
    const uint64_t start = static_cast<uint64_t>(m_pRipItem->dwHeaderSize) + static_cast<uint64_t>(line) * lineBytes;
    // A line is there only when all of it is, whichever plane is asked for.
    if (start + lineBytes > static_cast<uint64_t>(m_pFileReader->GetLength())) return false;
    const size_t bpl = static_cast<size_t>(m_info.nBytesPerLine);
    CPrintFileReader::Piece pieces[kMaxImagePlanes];
    size_t count = 0;
    if (plane < 0) {
        for (const PlaneSpan& span : m_lineLayout)
            pieces[count++] = {dst + span.dstOffset, start + span.fileOffset, bpl};
    } else if (line == m_nCachedLine) {
        CopyOut(dst, plane);
        return true;
    } else if (!m_pFileReader->IsReadBefore(start, start + lineBytes)) {
        // A first pass asks for the planes of a line one after another: the whole line in one call, the other
        // planes then come from the line buffer.
        m_nCachedLine = -1;
        pieces[count++] = {m_pLineBuf, start, static_cast<size_t>(lineBytes)};
        for (int attempt = 0; attempt < kLineReadAttempts; ++attempt)
            if (m_pFileReader->ReadPieces(pieces, count)) {
                m_nCachedLine = line;
                CopyOut(dst, plane);
                return true;
            }
        return false;
    } else {
        pieces[count++] = {dst, start + FilePlane(plane) * bpl, bpl};
    }
    for (int attempt = 0; attempt < kLineReadAttempts; ++attempt)
        if (m_pFileReader->ReadPieces(pieces, count)) return true;
    return false;
}

bool CImgDataSrc::BlankTailLine(unsigned char* dst, int line, int plane)
{
    // Within the last inch a missing line reads as blank; anywhere else it is a failure. A live job's line is
    // missing only once its RIP has said the job is all in the ring and the stream has read all of it: before that
    // it is a line not streamed yet, and a read that gave up on it (the RIP stalled, the job was cancelled) is a
    // failure, never a blank line, also when the RIP streams the line and ends the job after the stream gave up.
    if (m_info.nHeight - line >= m_info.nYDpi) return false;
    if (const auto* spool = dynamic_cast<const CExSpool*>(m_pStream); spool && !spool->ReadToTheEnd()) return false;
    if (!m_bSaidBlankTail) {
        m_bSaidBlankTail = true;
        Logf(LogLevel::Warning, "pellow",
             "print file cut short within its last inch: line %d of %d is missing and prints blank, as do the "
             "missing lines after it",
             line, m_info.nHeight);
    }
    ZeroLine(dst, plane);
    return true;
}

int CImgDataSrc::GetLineData(unsigned char* dst, int line, int plane, int noFlip)
{
    if (!dst) return 0;
    if (m_bBottomUp && !noFlip) line = m_info.nHeight - 1 - line;
    if (line < 0) return 0;
    if (m_bDriverInUse) return m_pfnGetLineData ? m_pfnGetLineData(dst, line, plane) : 0;
    if (!m_pRipItem || !m_pStream || !m_pLineBuf) return 0;
    if (line >= m_info.nHeight) {
        ZeroLine(dst, plane);
        return 1;
    }
    if (m_pFileReader && plane < m_info.nPlanes) {
        if (ReadFileLine(dst, line, plane)) return 1;
        // Whatever a failed read left in dst is no line's data: a blank line or a failure, as below.
        return BlankTailLine(dst, line, plane) ? 1 : 0;
    }
    if (line != m_nCachedLine && !ReadLine(line)) return BlankTailLine(dst, line, plane) ? 1 : 0;
    CopyOut(dst, plane);
    return 1;
}

int64_t CImgDataSrc::GetDataSize()
{
    if (m_pStream && m_pRipItem) return m_pStream->GetLength() - static_cast<int64_t>(m_pRipItem->dwHeaderSize);
    return static_cast<int64_t>(m_info.nPlanes) * m_info.nBytesPerLine * m_info.nHeight;
}

void CImgDataSrc::Close()
{
    if (m_bLive) {
        m_bLive = false;
        LiveWatchState& w = LiveWatch();
        std::lock_guard<std::mutex> hold(w.lock);
        w.open = false;
        if (w.watch) w.watch->LiveJobClosed();
    }
    if (m_bDriverInUse)
        CloseDriver();
    else
        ReleaseStream();
    delete[] m_pLineBuf;
    m_pLineBuf = nullptr;
    m_nLineBufSize = 0;
    m_pColorTable = nullptr;
    m_pRipItem = nullptr;
    m_nCachedLine = -1;
}

void CImgDataSrc::CancelRecv()
{
    {
        std::lock_guard<std::mutex> lock(m_streamLock);
        if (m_pStream) m_pStream->SetCancel(1);
    }
    // A driver reading the spool through the host callbacks waits in the callback stream.
    if (g_driverOwner.load() == this) ExStreamCancel(1);
}
