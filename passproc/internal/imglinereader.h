#pragma once
// One image line reader of the pass processor. It opens one layered image of a job, works out the print
// geometry (crop, copies down and across, margins, the ratio of image lines to print lines), keeps a ring of
// prepared lines per output channel and fills it from its own thread ahead of the pass pipeline. The pipeline
// calls HandOff before each pass and then LineAddress for each line of each channel.
//
// Threads: the reader thread is the producer (ring contents, write slot); the print thread is the consumer
// (HandOff, LineAddress, the first slot and first line). The held-line count, the missing-line count and the
// skip count are changed only under m_lock. The consumer waits on m_linesReady (set when the last missing line is
// stored, at the end and on an error) in bounded rounds so that it can see its stop flag; the producer waits on
// m_spaceFree while the ring is full (set when the consumer frees slots and by Close), so neither depends on a
// timed wait to make progress.
//
// One driver-backed image per process: the image data source keeps one driver-backed image open at a time, and a
// second driver-backed open goes on to direct reading only when a description without a driver has the
// extension, else it fails. So the second layered image of a job in a driver-backed format fails its reader's
// open, and an image held by another reader of the process (a preview, a running job) refuses a job's open.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/task_records.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "passproc/internal/strips.h"
#include "passproc/internal/zeroed_pages.h"
#include "passproc/whitedatasrc.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

class IReaderSource;

class CImgLineReader
{
  public:
    // The ring keeps at most this many channels; an open that would need more is refused.
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaskRows = 1024;
    // Kinds of LineAddress.
    static constexpr unsigned kColour = 0;
    static constexpr unsigned kWhite = 2;
    static constexpr unsigned kVarnish = 4;

    CImgLineReader();
    ~CImgLineReader();
    CImgLineReader(const CImgLineReader&) = delete;
    CImgLineReader& operator=(const CImgLineReader&) = delete;

    // Module set-up: the program folder for the image source and the mask files, and the encoder resolution.
    void Init(const char* programFolder);
    void SetSystemEncDPI(float dpi);
    CImgDataSrc& DataSource() { return m_source; }
    const CImgDataSrc& DataSource() const { return m_source; }

    // What the reader asks of its host (the pass processor): the free memory figure for the memory check (no
    // function: no check), and the message boxes.
    void SetFreeMemory(std::function<uint64_t()> freeMemory) { m_freeMemory = std::move(freeMemory); }
    void SetNotifier(std::function<void(const char* text, const char* caption)> notify)
    {
        m_notify = std::move(notify);
    }
    // Tests: the text drawing of the label (null: no text).
    void SetTextRasterForTest(TextRasterFactory factory) { m_textFactory = factory; }
    // Tests: read through this source (not null) instead of the image data source. Defined in the library's
    // test-only build alone (passproc/testing/reader_seam.cpp).
    void SetSourceForTest(std::unique_ptr<IReaderSource> source);

    // Settings, given before the open (defaults in brackets).
    void SetPrinterChannels(unsigned n) { m_nPrinterChannels = int(n); } // (4)
    void SetLayerChannels(int n) { m_nLayerChannels = n; }               // (0)
    void SetWhiteMode(int mode) { m_nWhiteMode = mode; }                 // 0..5 (0)
    void SetTwoWhitePlanes(int on) { m_bTwoWhitePlanes = on; }           // (0)
    void SetVarnishMode(int mode) { m_nVarnishMode = mode; }             // 0..3 (0)
    void SetLayered(int on) { m_bLayered = on; }                         // (1)
    void SetReverseRead(int on) { m_bReverseRead = on; }                 // (0)
    void SetScale15(int on) { m_bScale15 = on; }                         // (0)
    void SetWhiteShrinkMm(float mm) { m_fWhiteShrinkMm = mm; }           // (0)
    void SetShear(float factor) { m_fShear = factor; }                   // (0)
    void SetKeepOutsideBlank(int on) { m_bKeepOutsideBlank = on; }       // (0)
    void SetWhiteSelect(int xDivider, int repeat)                        // (1, 1)
    {
        m_nXDivider = xDivider;
        m_nWhiteRepeat = repeat;
    }
    // Ring length = n + 1 inches; returns it.
    unsigned SetRingInches(unsigned n)
    {
        m_nRingInches = int(n) + 1;
        return n + 1;
    }
    void SetMinLineBytes(unsigned n) { m_nMinLineBytes = int(n); } // (0)

    // Opens the image of `image` for the job `mode` and prepares the ring; the 48-byte print geometry, or null
    // (the reason is logged). Tiling across and colour bars laid here clear their flags in mode.
    const tag_PRT_IMAGE_HEAD* Open(tag_IMGPROCMODE* mode, const tag_TASK_IMAGE* image);
    // Positions the reader at print line startLine and starts the reader thread; false when it cannot start.
    [[nodiscard]] bool Start(int startLine);
    // Makes print lines first .. first + count available: above 0 ready (or the lines there are after an early
    // end), 0 when *stop is set, -1 or -2 for lines already discarded, below -1 after a read error.
    int HandOff(int first, int count, const std::atomic<int>* stop, int divider);
    // Address of a prepared line, or null.
    uint8_t* LineAddress(int line, unsigned channel, unsigned kind, int odd, int divider, int offset);
    int RawLineIndex(int line, int divider, int offset) const;
    float LineScale() const { return float(m_dLineScale); }
    // Stops the thread (ending a waiting spool read) and releases the job.
    void Close();

    // Figures of the open job, for the processor and tests.
    int RingLength() const { return m_nRingLength; }
    int Reserve() const { return m_nReserve; }
    int Channels() const { return m_nChannels; }
    int LinesPerImageLine() const { return m_nLinesPerImageLine; }
    int WhiteIndex() const { return m_nWhiteIndex; }
    int VarnishIndex() const { return m_nVarnishIndex; }
    int SlotBytes() const { return m_nSlotBytes; }
    int ImageOffset() const { return m_nImageOffset; }
    bool Ended() const { return m_bEnd.load(); }
    int Error() const { return m_nError.load(); }
    // The two 1.5 masks of row r (null without the 1.5 path), each MaskRowBytes() long.
    const uint8_t* Mask15(int row, int which) const;
    int MaskRowBytes() const { return m_nMaskRowBytes; }

  private:
    void ResetGeometry();
    // The open in its steps; a step that refuses gives the reason, and FailOpen closes what was opened.
    struct OpenLayout
    {
        int lineBytes = 0, width = 0, height = 0;
        int unmarginedBytes = 0; // the line before the angled-head margins
        int imageBytes = 0;      // the image area (all copies across) before the strips and bars beside it
        int imageWidth = 0;      // its pixels
    };
    const tag_PRT_IMAGE_HEAD* FailOpen(const char* why);
    const char* TakeLineScale(const tag_IMGPROCMODE& mode);
    const char* PlaceSourceRect(const tag_IMGPROCMODE& mode, unsigned openMode, OpenLayout& o);
    void PlaceCopiesAndStrips(tag_IMGPROCMODE& mode, OpenLayout& o);
    void SettleLineSize(const tag_TASK_SETTINGS& s, OpenLayout& o);
    [[nodiscard]] bool RingFitsMemory(int ringInches, int lineBytes);
    const char* SetUpLineBuffers(int ringInches, int unmarginedBytes);
    bool SetUpRing();
    void FreeRing();
    void ReaderLoop();
    // One line into m_line[0] (C); false on a read failure inside the image.
    bool ProduceLine();
    bool ReadImageLine(uint8_t* dst, int line, int* fileLine);
    void StoreLine(int64_t produced);
    void CopyAcross(uint8_t* dst, const uint8_t* src);
    // Where the image area of a ring line is written: in place, or with the stretch into the scratch line, which
    // PlaceImageArea then stretches into the ring line.
    uint8_t* ImageArea(uint8_t* base);
    int ImageAreaRoom() const;
    void PlaceImageArea(uint8_t* base) const;
    void NarrowWhite(uint8_t* line, int bytes) const;
    void StoreLabelRow();
    void StripRow(uint8_t* base, int channel);
    static constexpr int kPhaseImage = 0;
    static constexpr int kPhaseTop = 1;
    static constexpr int kPhaseBottom = 2;

    CImgDataSrc m_source;
    CWhiteDataSrc m_white;
    std::unique_ptr<IReaderSource> m_pSource;
    std::string m_programFolder;
    std::function<uint64_t()> m_freeMemory;
    std::function<void(const char*, const char*)> m_notify;

    // Settings.
    int m_nPrinterChannels = 4;
    int m_nLayerChannels = 0;
    int m_nWhiteMode = 0;
    int m_bTwoWhitePlanes = 0;
    int m_nVarnishMode = 0;
    int m_bLayered = 1;
    int m_bReverseRead = 0;
    int m_bScale15 = 0;
    float m_fWhiteShrinkMm = 0;
    float m_fShear = 0;
    int m_bKeepOutsideBlank = 0;
    int m_nXDivider = 1;
    int m_nWhiteRepeat = 1;
    int m_nRingInches = 50;
    int m_nMinLineBytes = 0;

    // Geometry.
    tag_PRT_IMAGE_HEAD m_geometry{};
    tag_PRT_IMAGE_INFO m_image{}; // the image as opened
    int m_nBitsPerPixel = 1;
    int m_nSourceHeight = 0;
    double m_dLineScale = 1.0;
    int m_nLinesPerImageLine = 1;
    bool m_b15Active = false;
    bool m_bCropped = false;
    int m_nRectFirst = 0;
    int m_nRectLines = 0;
    int64_t m_nRectBitOffset = 0; // the window's first pixel within a plane line, in bits
    int64_t m_nRectBits = 0;      // the window's pixels, in bits
    int m_nRectBytes = 0;         // the bytes the window's pixels take from a byte's start
    float m_fCopiesDown = 1;
    int m_nGapLines = 0;
    int m_nLinesPerCopy = 0;
    int64_t m_nTotalImageLines = 0; // image lines of all copies down (the fraction included)
    int m_nCopiesAcross = 1;
    int m_nCopyBytes = 0;
    int m_nAcrossGapBytes = 0;
    int m_nMarginBytes = 0;
    int m_nImageOffset = 0;
    int m_nLineBytes = 0;   // ring line bytes
    int m_nTotalHeight = 0; // image lines of the whole job (copies, gaps)
    int m_nShrinkPixels = 0;
    int m_nShrinkLines = 0;
    int m_nWhiteIndex = 0;
    int m_nVarnishIndex = 0;
    int m_nColourPlanes = 0;
    bool m_bInkLine = false;
    bool m_bWhite9 = false; // white from the image's white file, nine phases a line
    ColourBars m_bars;
    ScaleStrip m_strip;
    // The X stretch of the image area between the scale strips, which keep their size: the ring line holds the
    // image stretched, each pixel taken from the nearest one of the unstretched area.
    struct AreaStretch
    {
        bool on = false;
        int fromBytes = 0;            // the unstretched area
        int toPixels = 0;             // the stretched area
        std::vector<int32_t> source;  // per stretched pixel the unstretched pixel it shows
        std::vector<uint8_t> scratch; // the unstretched area of the line being stored
    } m_areaStretch;
    int m_nStripVariant = 0;
    int m_nPhase = 0;       // blank-line phase of the producer
    int m_nLinePhase = 0;   // phase of the line just made
    int m_nLinePending = 0; // blank lines pending when it was made
    LabelGeometry m_label;
    LabelBitmap m_labelBitmap;
    bool m_bLabelPhase = false;
    int m_nLabelRow = 0;
    tag_IMGPROCMODE m_mode{};
    TextRasterFactory m_textFactory = &MakeFontTextRaster;
    int m_nWorkYDpi = 0;

    // Buffers.
    std::vector<uint8_t> m_line[2];
    std::vector<uint8_t> m_whiteLine;
    std::vector<uint8_t> m_inkLine;
    std::vector<uint8_t> m_fullVarnish;
    std::unique_ptr<uint8_t[]> m_masks;
    int m_nMaskRowBytes = 0;
    std::vector<ZeroedPages> m_ring; // zero until written: every slot is stored whole before it is read
    std::vector<std::vector<uint8_t>> m_blank;
    int m_nChannels = 0;
    int m_nSlotBytes = 0;
    int m_nRingLength = 0;
    int m_nReserve = 1;

    // Production state (reader thread).
    int m_nCounter = 0;
    int64_t m_nProduced = 0; // image lines counted (C.7)
    int m_nPending = 0;      // blank lines still to give
    bool m_bLineReal = true;
    bool m_bLast = false; // the line just made is the job's last
    int m_nFileLine = -1;
    int m_nLineL = 0; // image line of the line just made
    int m_nWriteSlot = 0;

    // Ring state shared with the consumer (under m_lock).
    CCriticalSection m_lock;
    int m_nFirstSlot = 0;
    int m_nFirstLine = 0;
    int m_nCount = 0;
    int m_nMissing = 0;
    int m_nSkip = 0; // lines the producer makes and drops because the consumer has moved past them
    CEvent m_linesReady{false, false};
    CEvent m_spaceFree{false, false};
    CThread m_thread;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bEnd{true};
    std::atomic<int> m_nError{0};
};
