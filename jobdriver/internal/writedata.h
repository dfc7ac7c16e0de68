#pragma once
// The board write: the write-data path the pass processor hands every prepared pass to, and the wait for the
// board's image writer that the print move repeats before it prints a pass, run on the print thread.
#include "jobdriver/internal/boardpattern.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct BrindleApi;

// The board write of a job: the path into board image memory on one device table, with the lease on the block the
// board's image writer is reading and the watermark that ties a long write to its print. A context owns one
// (module_state.h) and hands it to whatever writes to the board on it; a test builds one on a table of its own.
//
// The lease is held from the moment the board took a block until the write's end has been seen (a wait saw it
// over). Memory under the lease must not be freed: whoever lets go of memory that may hold it calls EndLease first
// with that memory (null: whatever is leased), and the lease ends by aborting the write and waiting until the
// board's writer has ended, never sooner. The lock is a leaf: only device calls are made under it.
class CBoardWrite final : public IBoardMemoryWriter
{
  public:
    // On the device table given, which outlives it (its context's).
    explicit CBoardWrite(const BrindleApi& api) : m_api(&api) {}
    CBoardWrite(const CBoardWrite&) = delete;
    CBoardWrite& operator=(const CBoardWrite&) = delete;

    // Starts writing length bytes into image-memory bank after the previous write is over: 1 when the board took
    // the data (the watermark is then set for a write above 1 MiB, else cleared), 0 when it did not.
    int WritePrintData(int bank, const uint8_t* data, uint32_t length) override;
    // Waits until the board has taken the previous image write: 1 done, 0 when the wait ran out of budget (the
    // write is then abandoned, trace 120). A writer that does not get to run is not stalled: only its tries that
    // moved nothing count, each once. With checkWatermark set and a watermark in force the board's write address
    // must also have reached the watermark; an address below it, or one that cannot be read, fails (trace 143).
    int WaitWriteDataOver(int checkWatermark) override;
    // Ends the lease on memory from begin (bytes long; null: whatever is leased), as described above.
    void EndLease(const uint8_t* begin, size_t bytes);
    // Forgets the lease and the watermark without a word to the board.
    void Forget();
    // The watermark in 16-byte units (0: none); a job start clears it.
    uint32_t Watermark() const;
    void SetWatermark(uint32_t units);

  private:
    const BrindleApi& Dev() const;
    void TakeLease(const uint8_t* data, size_t bytes);
    uint32_t NewIdleTries(uint32_t idle);
    void DropLease();

    const BrindleApi* m_api;
    mutable std::mutex m_lock;
    const uint8_t* m_begin = nullptr; // null: no lease
    size_t m_bytes = 0;
    uint32_t m_charged = 0; // the write's tries that moved nothing that a wait has counted against it
    std::atomic<uint32_t> m_watermark{0};
};

// The pass processor's callbacks on the board write given as their argument: the write-data callback and the guard
// its buffers call as they are released (a job's end, a stop, the driver's end, a new job).
int _WritePrintData(void* write, int bank, unsigned char* data, unsigned length);
void EndWriteLease(void* write, const uint8_t* begin, size_t bytes);
