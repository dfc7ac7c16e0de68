#pragma once
// The pass processor: the one object that turns a print job's image lines into per-pass head data. The print-job
// driver holds one for the whole run: module set-up once (InitModule and the setters), then per job the layer
// enables, the job start, one ProcessPass call per pass and the job end.
//
// Its parts (image readers, job settings and geometry, converter threads, screens, masks, kept passes) are the
// library's own: the object holds them behind a private implementation (internal/print_data_core.h), so this header
// names none of them.
//
// Threads: from InitModule to destruction one converter thread (below three processors) or two run at the
// highest priority. They meet the print thread only through the per-slot state words and four auto-reset events.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/image_records.h"
#include "common/job_records.h"
#include "common/print_param.h"
#include "common/task_records.h"
#include "passproc/buffer_guard.h"
#include "passproc/trelba_export.h"

// The parts: declared before the interface block, so that nothing of them is shown.
class CPrintDataCore;

TRELBA_INTERFACE_BEGIN

// Shows one of the library's message boxes (text, caption). The print-job driver sets it and passes the boxes
// on to its host; without one the text goes to the process log.
using PassNotifier = void (*)(const char* text, const char* caption);

class CPrintDataProc
{
  public:
    CPrintDataProc();
    ~CPrintDataProc();
    CPrintDataProc(const CPrintDataProc&) = delete;
    CPrintDataProc& operator=(const CPrintDataProc&) = delete;

    // Module set-up with the program folder; the second argument is not used.
    void InitModule(void* programFolder, unsigned reserved);

    // Null keeps the pointer set before and gives 0; else the block is kept by pointer (never copied) and its
    // encoder resolution passed to the four readers: 1.
    int SetPrintParam(tag_PRINT_PARAM* param);
    // The write-data callback, called with user as its first argument.
    void SetWriteDataCallBack(WriteDataCallBack fn, void* user);
    // Called with each pass buffer before it is released (the buffers a job start makes from then on): the
    // write-data callback's owner ends a board write still reading from it.
    void SetBufferReleaseGuard(BufferReleaseGuard guard);
    void SetStartPassCallBack(StartPassCallBack fn, void* user);
    // Layer enables; with all three 0 the job prints no data.
    void EnableColor(int white, int colour, int varnish);
    void EnableDoublePrt(int on);
    // Vertical jet offset: the next job start adds rows × pass count to the zero lines.
    void SetImgYJetOffset(int rows);
    // May come from any thread: the reader hand-off sees it and the next pass preparation gives 0.
    void AbortPrintProc();

    int IsHighDPIScan(float dpi);
    int GetZeroLines() const;
    int GetCurrentValidjets() const;
    int GetMicroJetLength() const;
    int GetFirstDataLine() const;

    // The message-box sink; see PassNotifier.
    void SetNotifier(PassNotifier notifier);

    // The converter thread count used by the next InitModule (0 or unset: by the processor count), and the free
    // memory figure that the readers' memory check and the geometry read (unset: the system's available physical
    // memory): for tools and tests, since the kernel's queries cannot be overridden.
    void SetConverterCountOverride(int threads);
    void SetFreeMemoryOverride(std::optional<uint64_t> bytes);

    // The layer enables and switches as set, and whether an abort was asked.
    struct Switches
    {
        int white = 0, colour = 0, varnish = 0, noData = 0, doublePrint = 0, yJetOffset = 0, aborted = 0;
    };
    Switches GetSwitches() const;
    // The print position change in lines: the vertical offset aimed at and reached, the centre correction, the
    // slope, and the line a skewed line is built in (null without one).
    struct Position
    {
        int target = 0, current = 0, centre = 0, slope = 0;
        const uint8_t* shiftLine = nullptr;
    };
    Position GetPosition() const;

    // Head offsets refreshed during a job: 1 when every offset is in range (also without a job), else 0; an
    // offset out of range is not taken.
    int UpdateParam(int notUsed);
    // The image line under nozzle 0 of a pass divided by the pass count: the driver's distance to the image start.
    float GetFPDDisToZero(int pass);
    // Head-area image unit in lines, asked by the pass-line rule in head-area divider mode: the head-area control
    // sets it (its GetReLines); unset the unit counts as 0.
    void SetHeadAreaReLines(std::function<int()> fn);

    // Job start: the total passes of the job (> 0), 0 while a job is started, or a negative code (the driver shows
    // a result n as n - 10). A replay start returns the kept job's total passes and copies its mode over `mode`.
    static constexpr int kStartNoImage = -1;       // the first image cannot be opened
    static constexpr int kStartReverseRead = -3;   // reverse reading of an image that is not a plain file
    static constexpr int kStartImagesDiffer = -11; // a further image cannot be opened or has other resolutions
    // The print mask the ink-volume factor asks for could not be built; the printer configuration has a zero divisor.
    static constexpr int kStartMaskFailed = -18;
    static constexpr int kStartBadConfig = -19;
    // The image's bits a pixel are not a depth the heads fire (1, 2 or 4): nothing of it would print.
    static constexpr int kStartBitsPerPixel = -20;
    // The columns halved (the high-resolution option) with an odd pass count: a pass prints all its rows in one
    // column phase and each line takes the phase of its own parity, which only an even count gives every row.
    static constexpr int kStartOddPassesHalved = -21;
    // The result of an ink-volume print mask asked for whose screen could not be made (the job must not print full
    // ink instead).
    static constexpr int kInkMaskFailed = -1;
    int StartPrintProc(unsigned startPass, tag_IMGPROCMODE* mode);
    // Sends the pass prepared by the previous call, prepares `pass` and hands out the sent pass's descriptor:
    // the previous preparation's result, kPassRefused when the write callback refused (repeat the call), 0 past
    // the end or aborted, kPassNoBuffer when a kept pass's buffer could not be allocated.
    static constexpr int kPassRefused = -9;
    static constexpr int kPassNoBuffer = -30;
    int ProcessPass(unsigned pass, tag_PASSIMG_DES** out);
    int StopPrintProc();
    // Operator shifts (mm) of the two images of a double print and a centre correction; jumpMode moves at once.
    void ChangeImgPrtPos(float shift1, float shift2, float shiftCentre, int jumpMode);
    int IsYImgAdjusting() const;
    // The slope magnitude of the position change (lines): the driver's X offset correction follows it.
    int GetSlopeLines() const;

    // The parts, for the library's own tests, benchmarks and tools (internal/print_data_core.h).
    CPrintDataCore& Core() { return *m_core; }
    const CPrintDataCore& Core() const { return *m_core; }

  private:
    std::unique_ptr<CPrintDataCore> m_core;
};

TRELBA_INTERFACE_END
