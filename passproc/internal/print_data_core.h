#pragma once
// The pass processor's core, behind CPrintDataProc (passproc/printdataproc.h), which holds one and passes its calls
// on. It holds the processor's parts and wires them: the image readers, the converter pool, the job's masks, the
// ink tables, the pass buffers and kept passes, the print position, the mask extension and the stage counters. Its
// own are the job's settings and geometry, the pass descriptor and the steps of the job start and the pass
// pipeline, which all of them share. The library's own tests, benchmarks and tools use it directly (through the
// test-only static build of the library: nothing of it leaves libTrelba.so).
//
// Threads: from InitModule to destruction one converter thread (below three processors) or two run at the
// highest priority. They meet the print thread only through the per-slot state words (0 idle, 1 handed over,
// 2 converted, 3 taken back) and four auto-reset events of this object.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/image_records.h"
#include "common/job_records.h"
#include "common/print_param.h"
#include "passproc/internal/converter_pool.h"
#include "passproc/internal/feather_settings.h"
#include "passproc/internal/geometry.h"
#include "passproc/internal/imglinereader.h"
#include "passproc/internal/ink_tables.h"
#include "passproc/internal/job_masks.h"
#include "passproc/internal/job_settings.h"
#include "passproc/internal/kept_passes.h"
#include "passproc/internal/mask_extension.h"
#include "passproc/internal/pass_buffers.h"
#include "passproc/internal/pass_line.h"
#include "passproc/internal/pass_random.h"
#include "passproc/internal/print_position.h"
#include "passproc/internal/screens.h"
#include "passproc/internal/stage_times.h"
#include "passproc/internal/zeroed_pages.h"
#include "passproc/printdataproc.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

namespace convert {
struct ConvertPass;
struct PlacementEntry;
class UsedColumnRange;
} // namespace convert

class CPrintDataCore
{
  public:
    static constexpr int kReaders = 4;
    static constexpr int kMaxSlots = CConverterPool::kMaxSlots;

    CPrintDataCore();
    ~CPrintDataCore();
    CPrintDataCore(const CPrintDataCore&) = delete;
    CPrintDataCore& operator=(const CPrintDataCore&) = delete;

    // Module set-up with the program folder; the second argument is not used.
    void InitModule(void* programFolder, unsigned reserved);

    // Null keeps the pointer set before and gives 0; else the block is kept by pointer (never copied) and its
    // encoder resolution passed to the four readers: 1.
    int SetPrintParam(tag_PRINT_PARAM* param);
    // The write-data callback, called with user as its first argument.
    void SetWriteDataCallBack(WriteDataCallBack fn, void* user)
    {
        m_writeData = fn;
        m_writeUser = user;
    }
    // Called with each pass buffer before it is released (the buffers a job start makes from then on): the
    // write-data callback's owner ends a board write still reading from it.
    void SetBufferReleaseGuard(BufferReleaseGuard guard) { m_passBuffers.SetReleaseGuard(guard); }
    void SetStartPassCallBack(StartPassCallBack fn, void* user)
    {
        m_startPass = fn;
        m_startPassUser = user;
    }
    // Layer enables; with all three 0 the job prints no data.
    void EnableColor(int white, int colour, int varnish);
    void EnableDoublePrt(int on) { m_bDoublePrint = on; }
    // Vertical jet offset: the next job start adds rows × pass count to the zero lines.
    void SetImgYJetOffset(int rows) { m_nYJetOffset = rows; }
    // May come from any thread: the reader hand-off sees it and the next pass preparation gives 0.
    void AbortPrintProc() { m_bAbort.store(1, std::memory_order_release); }

    int IsHighDPIScan(float dpi);
    int GetZeroLines() const { return m_geo.zeroLines; }
    int GetCurrentValidjets() const { return m_geo.jetsUsed - m_geo.featherJets; }
    int GetMicroJetLength() const;
    int GetFirstDataLine() const;

    // The message-box sink; see PassNotifier.
    void SetNotifier(PassNotifier notifier) { m_notifier = notifier; }
    void Notify(const char* text, const char* caption) const;

    // Seams for tests and tools (the kernel's queries cannot be overridden): the converter thread count used by
    // the next InitModule (0 or unset: by the processor count), and the free memory figure that the readers'
    // memory check and the geometry read (unset: the system's available physical memory).
    void SetConverterCountOverride(int threads) { m_converterOverride = threads; }
    int ConverterCount() const { return m_pool.Threads(); }
    void SetFreeMemoryOverride(std::optional<uint64_t> bytes) { m_freeMemoryOverride = bytes; }
    uint64_t FreeMemory() const;
    CPassRandom& Random() { return m_random; }
    // The conversion slots and converter threads, read-only.
    const CConverterPool& Converters() const { return m_pool; }
    // Reader i reads the job's image through this source (not null) instead of the image data source. Defined in
    // the library's test-only build alone (passproc/testing/reader_seam.cpp).
    void SetImageSource(int reader, std::unique_ptr<IReaderSource> source);
    const CImgLineReader& Reader(int i) const { return m_readers[size_t(i)]; }

    // ---- Read-only views of the job's parts ----
    const tag_PRINT_PARAM* PrintParam() const { return m_pParam; }
    const JobSettings& Settings() const { return m_job; }
    const JobGeometry& Geometry() const { return m_geo; }
    const CKeptPasses& KeptPasses() const { return m_kept; }
    bool HasPassBuffers() const { return m_passBuffers.Has(); }
    // The layer enables and switches as set, and whether an abort was asked; the print position change.
    using Switches = CPrintDataProc::Switches;
    Switches GetSwitches() const;
    using Position = CPrintDataProc::Position;
    Position GetPosition() const;
    // The varnish mask's phase of the pass prepared last (-1 before the first).
    int VarnishPhase() const { return m_nLastPhase; }
    size_t ColourBarMaskBytes() const { return m_colourBarMask.size(); }

    // Bit-count tables, the ink-use estimate, drop weights, drop reduction and over-jet; the dot masks are built
    // at the module set-up, the weights and levels at the job start.
    CInkTables& InkTables() { return m_ink; }
    const CInkTables& InkTables() const { return m_ink; }

    // The dot pattern file, read whole; 1 loaded, 0 not (the record is then unchanged).
    int LoadNetDotFormFile(const char* path, tag_NetDotData* out);
    const tag_NetDotData& NetDot() const { return m_netDot; }

    bool HasMaskExtension() const { return m_maskExtension.Bound(); }

    // ---- Geometry and channel census ----
    // Head offsets refreshed during a job: 1 when every offset is in range (also without a job), else 0; an
    // offset out of range is not taken.
    int UpdateParam(int notUsed);
    // The image line under nozzle 0 of a pass divided by the pass count: the driver's distance to the image start.
    float GetFPDDisToZero(int pass);
    // Job-start check before the census: a pass count, head-group count, nozzle-line count or jet rate of 0
    // would divide by zero everywhere after it. False (and the reason logged) refuses the job.
    [[nodiscard]] bool CheckConfigDivisors() const;
    // Channel census: 1 when at least one nozzle line maps to a valid channel.
    int CalCVPDMask();
    static constexpr int kInkMaskFailed = CPrintDataProc::kInkMaskFailed;
    // The masks of the job, read-only.
    const CJobMasks& Masks() const { return m_masks; }
    // Job-start results of this block's checks (the driver shows a job-start result n as n - 10): the print mask
    // the ink-volume factor asks for could not be built; the printer configuration has a zero divisor.
    static constexpr int kStartMaskFailed = CPrintDataProc::kStartMaskFailed;
    static constexpr int kStartBadConfig = CPrintDataProc::kStartBadConfig;
    // Head-area image unit in lines, asked by the pass-line rule in head-area divider mode: the head-area control
    // sets it (its GetReLines); unset the unit counts as 0.
    void SetHeadAreaReLines(std::function<int()> fn) { m_headAreaReLines = std::move(fn); }

    // ---- Job start, pass pipeline and print position change ----
    // Job start: the total passes of the job (> 0), 0 while a job is started, or a negative code (the driver shows
    // a result n as n - 10). A replay start returns the kept job's total passes and copies its mode over `mode`.
    static constexpr int kStartNoImage = CPrintDataProc::kStartNoImage; // the first image cannot be opened
    static constexpr int kStartReverseRead =
        CPrintDataProc::kStartReverseRead; // reverse reading of an image that is not a plain file
    static constexpr int kStartImagesDiffer =
        CPrintDataProc::kStartImagesDiffer; // a further image cannot be opened or has other resolutions
    static constexpr int kStartBitsPerPixel = CPrintDataProc::kStartBitsPerPixel;
    static constexpr int kStartOddPassesHalved = CPrintDataProc::kStartOddPassesHalved;
    int StartPrintProc(unsigned startPass, tag_IMGPROCMODE* mode);
    // Sends the pass prepared by the previous call, prepares `pass` and hands out the sent pass's descriptor:
    // the previous preparation's result, kPassRefused when the write callback refused (repeat the call), 0 past
    // the end or aborted, kPassNoBuffer when a kept pass's buffer could not be allocated.
    static constexpr int kPassRefused = CPrintDataProc::kPassRefused;
    static constexpr int kPassNoBuffer = CPrintDataProc::kPassNoBuffer;
    int ProcessPass(unsigned pass, tag_PASSIMG_DES** out);
    int StopPrintProc();
    // One image line of bytes-per-line bytes for a head row of the given kind, or null when that layer is off or
    // the image is not one of the job's.
    unsigned char* GetLineData(int line, int colourIndex, unsigned rowFlags, int repeatPhase, int stacked, int image);
    // Operator shifts (mm) of the two images of a double print and a centre correction; jumpMode moves at once.
    void ChangeImgPrtPos(float shift1, float shift2, float shiftCentre, int jumpMode);
    int IsYImgAdjusting() const { return m_position.Adjusting() ? 1 : 0; }
    // The slope magnitude of the position change (lines): the driver's X offset correction follows it.
    int GetSlopeLines() const { return m_position.Slope(); }

    // Stage counters for the benchmarks.
    using StageTimes = ::StageTimes;
    void EnableStageTimes(bool on) { m_stages.Enable(on); }
    void ResetStageTimes() { m_stages.Reset(); }
    const StageTimes& GetStageTimes() const { return m_stages.Times(); }

  private:
    using Slot = CConverterPool::Slot;

    // The pass distribution calls this once per pass, before it hands the pass's first slot over: the values every
    // slot's conversion shares, from the parameter block, the first reader's image information and the pass's five
    // conversion parameters (source stride, rows, forward, byte-wise, offset flip), with the pass's column phase and,
    // for angled heads, the bytes of one channel in one column of the pass buffer. Clears the used-column range.
    // Never while slots of a pass are with the converters: they read these values without a lock.
    void SetPassConversion(const std::array<uint32_t, 5>& params, int phase, int channelBlockSize);
    int SlotCount() const { return m_pool.SlotCount(); }
    void ReleaseRcDataMan() { m_pool.Release(); }

    // Image access.
    std::array<CImgLineReader, kReaders> m_readers;
    int m_nImages = 1;
    tag_PRT_IMAGE_INFO* m_pImageInfo = nullptr;

    // Parameters and the job's settings.
    JobSettings m_job;
    tag_PRINT_PARAM* m_pParam = nullptr;
    std::vector<uint8_t> m_savedMode; // the job's processing mode, kept for replay
    int m_bWhite = 0;
    int m_bColour = 0;
    int m_bVarnish = 0;
    int m_bNoData = 0;
    int m_bDoublePrint = 0;
    int m_nYJetOffset = 0;

    // The feather settings: the geometry fills the zone sizes, the job start the settings.
    FeatherSettings m_feather;

    // Geometry (print_data_core_geometry.cpp): the job settings it reads (the job start resolves them; tests set
    // them), what it derives, the head records and the channel census; the pass buffers it sizes.
    int InitProcParam();
    int GetPassImgStartLine(int pass);
    void CalculatePreBufInchLen();
    // Pass line of pass p and its vertical offset (mask extension first, else the tables).
    PassLineInput MakePassLineInput() const;
    int PassVerticalOffset(int p) const;
    // The job settings the pass placement reads, and with them all the geometry reads.
    GeometryInput PassInputs() const;
    GeometryInput GeometryInputs() const;
    int Stacked() const;
    void TakeFeatherZones();
    int AllocatePassBuffers();
    int HeadAreaReLines() const { return m_headAreaReLines ? m_headAreaReLines() : 0; }
    void ResolveNozzleSpan();
    void FreePassBuffers();
    int FailGeometry(int code);

    std::function<int()> m_headAreaReLines;

    // The job's geometry (the census first: the geometry reads it).
    ChannelCensus m_census;
    JobGeometry m_geo;
    int m_bFirstPass = 1;
    int m_nLastRequestedLine = -1000000;
    // The pass buffers are handed to the write-data callback: each goes through the release guard.
    CPassBuffers m_passBuffers{m_pool, m_kept};
    int m_nLastResult = 0;

    // The shape of the print mask from the job.
    PrintMaskShape MaskShape() const;

    // Pass pipeline.
    tag_PASSIMG_DES m_workPass{};
    tag_PASSIMG_DES m_returnedPass{};
    int m_bJobStarted = 0;
    int m_bStop = 0;
    int m_bEndOfJob = 0;
    std::atomic<int> m_bAbort{0};
    int m_bFirstPassDone = 0;

    // Job start and pass pipeline (print_data_core_start.cpp, print_data_core_pipeline.cpp).
    int ReplayKeptJob(tag_IMGPROCMODE& M);
    int ResolveSettingsAndReaders(tag_IMGPROCMODE& M);
    void TakeHeadAreaControl(const tag_IMGPROCMODE& M);
    void TakeImageSettings(tag_IMGPROCMODE& M);
    void BeginJobState(tag_IMGPROCMODE& M, unsigned startPass);
    int StartReaders(tag_IMGPROCMODE& M);
    int RefuseStartedJob(int code);
    void SetUpReaders(const tag_IMGPROCMODE& M);
    int OpenImages(tag_IMGPROCMODE& M);
    void CloseReaders();
    void ColourBarAndTiling(tag_IMGPROCMODE& M);
    void InitJobMasks();
    int ReadyPassData(int pass);
    // The pass distribution in its steps: the pass's layout and conversion, each channel of each head, each nozzle
    // row of a channel with its layer line and masks.
    struct PassLayout;
    struct ChannelRun;
    void DistributePrintHeadData(unsigned pass);
    PassLayout MakePassLayout() const;
    void BeginPassDistribution(const PassLayout& L);
    void DistributeChannel(const PassLayout& L, unsigned pass, ChannelRun& run, std::array<uint32_t, 256>& slotColumns);
    void FillNozzleRow(const PassLayout& L, unsigned pass, const ChannelRun& run, int n, int k);
    const uint8_t* FetchLayerLine(const PassLayout& L, unsigned pass, const ChannelRun& run, int layerRow,
                                  int imageLine, int& rowInLayer);
    void MaskNozzleRow(const PassLayout& L, unsigned pass, const ChannelRun& run, uint8_t* dst, int n, int layerRow,
                       int rowInLayer, int imageLine, int overJet);
    void CollectSlot(int s, const std::array<uint32_t, 256>& slotColumns);
    void StampColourBar(Slot& slot, uint8_t* channelBase, size_t stride, int xOffset);
    // The staggered head's placement table, read from the program folder by the first job that needs it; false
    // (the reason logged) when it is missing or breaks the head's rules.
    [[nodiscard]] bool LoadStaggeredPlacement();
    void TrimPass();
    int GetClrDataIndex(int headRow, int stacked, int line) const;
    void ClearPassList();
    // The first two pass buffers of a started job have their pages touched on the pool's thread while the job
    // start returns and the carriage moves to the first pass; whatever frees or fills them waits for that first.
    void TouchFirstPassBuffers();
    int ReplayPass(tag_PASSIMG_DES** out);

    tag_PRT_IMAGE_INFO m_imageInfo{}; // the first image as its reader opened it
    int m_nJobImages = 0;             // readers opened by the job start
    int m_nStartPass = 0;
    CKeptPasses m_kept; // the passes of a short job, and the buffer of the pass being prepared in cache mode
    bool m_bWorkPassZeroed = false; // the pass buffer is fresh and still all zero: no clearing needed
    int m_nBank = 0;
    int m_nStartHalf = 0;
    int m_nPassLine = 0;
    int m_nColumnPhase = 0; // the file's column phase of the pass being prepared (0 unless X is halved)
    int m_nBandStart = 0;
    int m_bHasBandStart = 0;
    int64_t m_nFeedLines48 = 0; // lines fed since the job's first pass, times 48
    int64_t m_nFeedCounts = 0;  // motion counts handed out for them
    int m_nStepBandLine = 0;
    int m_nMicroOffset = 0;
    int m_nLastPhase = -1;
    int m_nPrevFirstCol = 0;
    int m_nPrevLastCol = 0;
    int m_nCurrentPass = 0;
    // Colour bar and tiling of the pass line (columns).
    // Per pass, set by the distribution for the collection.
    int m_nDataDirection = 0;
    int m_nFlipBase = 0;
    int m_nBarShift = 0;
    bool m_bBarStart = false;
    bool m_bBarEnd = false;
    int m_bAnyActive = 0;
    // Print position change.
    CPrintPosition m_position;
    // Stage counters.
    CStageTimes m_stages;

    // The conversion slots and the converter threads.
    CConverterPool m_pool;

    // Callbacks and the notifier.
    WriteDataCallBack m_writeData = nullptr;
    void* m_writeUser = nullptr;
    StartPassCallBack m_startPass = nullptr;
    void* m_startPassUser = nullptr;
    PassNotifier m_notifier = nullptr;

    // Mask extension library.
    CMaskExtension m_maskExtension;

    // Masks and tables.
    std::string m_programFolder;
    std::vector<uint8_t> m_colourBarMask;
    std::vector<convert::PlacementEntry> m_placement; // staggered head (type 25), empty until a job needs it
    tag_NetDotData m_netDot;
    CInkTables m_ink;

    // Seams.
    int m_converterOverride = 0;
    std::optional<uint64_t> m_freeMemoryOverride;
    CPassRandom m_random;

    // The masks of the job, and the shapes of the feather and layer masks from the job.
    int ImageBytesPerLine() const;
    FeatherMaskShape FeatherShape() const;
    LayerMaskShape LayerShape() const;
    CJobMasks m_masks;
};
