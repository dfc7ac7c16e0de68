#pragma once
// The image data source: opens a print file or a RIP's live job, recognises its format by extension and header,
// and hands out image lines plane by plane in the system's plane order.
//
// A source has no lock: one thread uses it at a time (CancelRecv may come from another thread). Each source
// keeps its own driver function table and start block; only one driver-backed image may be open in the process
// at a time (a driver module keeps one image), so a second driver-backed open goes the way a failed driver start
// goes: on to direct reading, when a description without a driver has the extension.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/image_records.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/igd.h"
#include "imagesrc/pellow/image_header.h"
#include "imagesrc/pellow/pellow_export.h"
#include "imagesrc/pellow/ripman.h"
#include "platform/kernel/library.h"

// The library's own streams, named here outside the exported part: they stay inside the library.
class CExBase;
class CPrintFileReader;

PELLOW_INTERFACE_BEGIN

// Open mode bits: an image entry's mode.
constexpr unsigned kOpenSourceMask = image_mode::kSourceMask; // 1 a file on disk, any other value the spool ring
constexpr unsigned kOpenFile = image_mode::kPrintFile;
constexpr unsigned kOpenBottomUp = image_mode::kBottomUp;

// Sees the image of a live job (one a RIP streams through the spool ring) as its reader takes the lines: a job
// that has no file can only be looked at this way. Called on the reader's thread, under a lock that
// CImgDataSrc::SetLiveLineWatch also takes: quick, and nothing that waits for the thread that sets the watch.
class CLiveLineWatch
{
  public:
    virtual ~CLiveLineWatch() = default;
    // A live job opened: its image information.
    virtual void LiveJobOpened(const tag_PRT_IMAGE_INFO& info) = 0;
    // One line of one plane in the system's plane order (nBytesPerLine bytes), as the file numbers its lines.
    virtual void LiveLineRead(int line, int plane, const unsigned char* data) = 0;
    virtual void LiveJobClosed() = 0;
};

class CImgDataSrc
{
  public:
    CImgDataSrc();
    ~CImgDataSrc();
    // A source owns its stream, driver and line buffer: it is never copied.
    CImgDataSrc(const CImgDataSrc&) = delete;
    CImgDataSrc& operator=(const CImgDataSrc&) = delete;

    // RIP folder = folder + "/Driver/RIP/"; the first call in the process reads the RIP descriptions.
    void Init(const char* folder);
    void Init(const wchar_t* folder);
    void SetSystemEncDPI(float dpi) { m_fEncDpi = dpi; }
    float GetSystemEncDPI() const { return m_fEncDpi; }

    // 1 opened, 0 refused (GetOpenError says why).
    int OpenImg(const char* path, unsigned mode);
    int OpenImg(const wchar_t* path, unsigned mode);
    tag_PRT_IMAGE_INFO* GetImageInfo() { return &m_info; }
    tag_RIPITEM* GetImageRipItem() { return m_pRipItem; }
    // One line of one plane (plane >= 0) or of all planes in turn (plane < 0); 1 delivered, 0 not.
    int GetLineData(unsigned char* dst, int line, int plane, int noFlip);
    int64_t GetDataSize();
    void Close();
    // Ends a spool read that waits for data (from any thread).
    void CancelRecv();
    static CRipManager* GetRipMan();
    // The name of the spool section the process's live jobs are read from (the system's own unless a test gave
    // its run one of its own).
    static std::string SpoolSectionName();
    // How long a live job's reader has been waiting for the RIP's data (0 while none waits), and the wait after
    // which it gives the job up.
    static uint64_t LiveJobWaitingMs();
    static uint32_t LiveJobStallLimitMs();
    // A live job's reader holds its sections for the program from its open on, past its close, so that no next RIP
    // resets the ring before the job has ended (its own RIP gone, say); the program lets them go once it has ended
    // the job (nothing when none is held).
    static void LetLiveJobGo();
    // The program ended the live job it read without printing it whole (stopped, failed): its RIP, which learns
    // from the ring whether the job printed, is told so, though every byte may have been read (the reader reads
    // ahead of the printing). Before the job is reported ended, so that a RIP that waits for that end reads it.
    static void LiveJobNotPrintedWhole();
    // The one watch of the process's live jobs (null: none); a job open when it is set is announced to it at once.
    static void SetLiveLineWatch(CLiveLineWatch* watch);
    int GetPellowLock() const { return (m_pStream || m_pLineBuf) ? 1 : 0; }

    EImageOpen GetOpenError() const { return m_openError; }
    const std::string& GetRipFolder() const { return m_strRipFolder; }
    bool IsDriverInUse() const { return m_bDriverInUse != 0; }

  private:
    int Fail(EImageOpen error);
    bool OpenThroughDriver(tag_RIPITEM* item, const char* path, unsigned mode);
    void CloseDriver();
    void ReleaseStream();
    void ZeroLine(unsigned char* dst, int plane) const;
    bool ReadLine(int line);
    void CopyOut(unsigned char* dst, int plane) const;
    size_t FilePlane(int plane) const;
    void PlanFileLines();
    bool ReadFileLine(unsigned char* dst, int line, int plane);
    // A missing line within the last inch: blank (the first one of an open logged). False elsewhere.
    bool BlankTailLine(unsigned char* dst, int line, int plane);

    tag_PRT_IMAGE_INFO m_info; // first member: GetImageInfo is the object's own address
    float m_fEncDpi = 720.0f;
    int m_nCachedLine = -1;
    bool m_bSaidBlankTail = false; // the first missing line printed blank is logged, once an open
    int m_bBottomUp = 0;
    int m_bDriverInUse = 0;
    bool m_bLive = false; // a live job open: its lines go to the live-line watch
    std::string m_strRipFolder;
    std::string m_strDriverPath;
    tag_RIPCOLORTABLE* m_pColorTable = nullptr;
    tag_RIPITEM* m_pRipItem = nullptr;
    CLibrary m_driver;
    unsigned char* m_pLineBuf = nullptr;
    uint32_t m_nLineBufSize = 0;
    CExBase* m_pStream = nullptr;
    // The stream when it is a print file on disk: lines go from the file straight into the caller's buffer.
    CPrintFileReader* m_pFileReader = nullptr;
    // Where each plane of a line lies in the file and in the caller's buffer, in file order (all planes).
    struct PlaneSpan
    {
        size_t fileOffset; // within the line in the file
        size_t dstOffset;  // within the caller's line
    };
    std::vector<PlaneSpan> m_lineLayout;

    // This source's own driver binding.
    tag_IGD_START_PARAM m_startParam;
    PFN_IGD_Start m_pfnStart = nullptr;
    PFN_IGD_GetImageInfo m_pfnGetImageInfo = nullptr;
    PFN_IGD_GetLineData m_pfnGetLineData = nullptr;
    PFN_IGD_Close m_pfnClose = nullptr;

    std::mutex m_streamLock; // guards the stream pointer against CancelRecv from another thread
    EImageOpen m_openError = EImageOpen::Ok;
};

// UTF-8 form of a wide string (the system's text is UTF-8 throughout).
std::string PellowNarrow(const wchar_t* text);

PELLOW_INTERFACE_END
