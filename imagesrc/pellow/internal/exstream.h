#pragma once
// Byte streams under the image data source: a read-only mapped print file whose view slides over files of any
// size, and the reading end of the spool ring through which a RIP streams a live job.
#include <atomic>
#include <cstdint>
#include <string>

#include "imagesrc/pellow/spool_format.h"
#include "platform/kernel/filemap.h"
#include "platform/kernel/shmem.h"
#include "platform/kernel/sync.h"

class CExBase
{
  public:
    virtual ~CExBase() = default;
    virtual int Open(const char* path, int forward) = 0;
    // Position after the call. Origins: 0 from the start, 1 from the current position, 2 stream-specific.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    virtual int64_t GetLength() = 0;
    // Bytes delivered.
    virtual int Read(char* buffer, int length) = 0;
    virtual void Close(int code) = 0;

    // Set from another thread to end a spool read that waits for data (a read waiting right then wakes at once);
    // file streams ignore it.
    void SetCancel(uint32_t value)
    {
        m_cancel.store(value, std::memory_order_release);
        if (value) m_wake.Pulse();
    }
    uint32_t Cancelled() const { return m_cancel.load(std::memory_order_acquire); }

  protected:
    std::atomic<uint32_t> m_cancel{0};
    CEvent m_wake{false, false}; // pulsed by SetCancel; a reader waiting for the writer waits on it
};

class CExFile final : public CExBase
{
  public:
    static constexpr uint64_t kViewSize = 268435456;     // 256 MB
    static constexpr uint64_t kBackwardLead = 134217728; // 128 MB left before the position when reading back
    static constexpr int kReopenAfterFailures = 5;

    CExFile() = default;
    ~CExFile() override;
    int Open(const char* path, int forward) override;
    // Origin 2 counts back from the end of the file.
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetLength() override { return m_fileSize; }
    int Read(char* buffer, int length) override;
    void Close(int code) override;

    // For tests: where the current view lies.
    int64_t ViewStart() const { return m_viewStart; }
    uint64_t ViewSize() const { return m_view ? m_viewSize : 0; }
    int RemapCount() const { return m_remaps; }

  private:
    bool PlaceView();

    CFileMapping m_map;
    int m_forward = 1;
    const uint8_t* m_view = nullptr;
    uint64_t m_viewSize = 0;
    std::string m_path;
    int m_failures = 0;
    int64_t m_viewStart = 0;
    int64_t m_fileSize = 0;
    int64_t m_position = 0;
    int m_remaps = 0;
};

class CExSpool final : public CExBase
{
  public:
    static constexpr int64_t kSkipChunk = 1048576;
    // How long a read waits for the RIP without any new data before it gives the job up: long enough for a slow
    // RIP rendering a heavy page, short enough that a RIP that died does not hold the printer for ever.
    static constexpr uint32_t kDefaultStallLimitMs = 300000;

    // The section name; the product uses kSpoolSectionName (tests give each run a name of its own).
    explicit CExSpool(std::string sectionName = DefaultSectionName());
    ~CExSpool() override;
    // Both arguments are ignored: the spool is the one named section.
    int Open(const char* path, int forward) override;
    // Forward only, by reading and discarding; origin 2 reports the position without moving.
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetLength() override;
    int Read(char* buffer, int length) override;
    void Close(int code) override;

    // Reads from a header and ring that the caller maps (kSpoolMapSize bytes); for checks of the reader logic
    // without a section. The memory stays the caller's.
    void AttachMemory(uint8_t* view);
    bool IsAttached() const { return m_view != nullptr; }

    // The name every spool stream of this process opens by default (tests only change it).
    static std::string DefaultSectionName();
    static void SetDefaultSectionName(const std::string& name);

    // The wait without progress (real time) after which every spool stream of the process gives its job up (0
    // restores the default). A stream that gave up delivers nothing more until it is opened again.
    static void SetStallLimitMs(uint32_t ms);
    static uint32_t StallLimitMs();
    // How long a live job's reader has been waiting for the RIP's data (real time, as the stall limit); 0 while none
    // waits.
    static uint64_t WaitingForWriterMs();
    bool Stalled() const { return m_stalled.load(std::memory_order_acquire); }
    // The handover section whose RIP's turn every spool stream of the process watches (tests only change it).
    static void SetHandoverSectionName(const std::string& name);
    // A stream that reads a live job holds the sections for the program from its open on, past its close, so
    // that no next RIP resets the ring before the program has ended the job; this lets them go.
    static void LetTurnGo();
    // The program ended the live job whose sections it holds without printing it whole: the ring's reader state
    // says so in place of the "done" its reader may have left (nothing when no sections are held).
    static void SayJobNotPrintedWhole();
    // The RIP has said that all of the job's data is in the ring: data still missing then will never come.
    bool WriterDone() const { return m_view && SpoolLoad(m_view->dwWriterDone) != 0; }
    // The job came to its end here: the RIP said it is all in the ring, this stream read every byte the RIP wrote,
    // and it never gave the job up. Only then is data still missing absent from the job itself; a stream that gave
    // up leaves the bytes the RIP streamed after it unread, however the RIP ended.
    bool ReadToTheEnd() const;

  private:
    void Detach();
    void WatchTurn();
    bool RipGone();

    CCriticalSection m_lock; // serialises Close against the reader's state check between waits
    std::string m_name;
    CSharedSection m_section;
    tag_SPOOL_HEADER* m_view = nullptr;
    uint8_t* m_ring = nullptr;
    int64_t m_position = 0;
    std::atomic<bool> m_stalled{false};
    int m_turnFd = -1;       // the RIP's turn lock, watched while the RIP held it when the stream opened
    bool m_turnHeld = false; // the RIP let its turn go while this stream was open
};

// Host stream callbacks handed to RIP image drivers in their start block. They share one stream per process.
int ExStreamOpen(const char* path, unsigned mode);
int ExStreamRead(char* buffer, unsigned length);
int64_t ExStreamSeek(int64_t offset, int origin);
void ExStreamClose();
// Sets the cancel flag of the callback stream, when there is one.
void ExStreamCancel(uint32_t value);
