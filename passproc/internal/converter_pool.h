#pragma once
// The converter pool: the conversion slots of a pass (one per head channel) and the one or two threads that turn
// a slot's image rows into head columns while the pass producer fills the next slots.
//
// Threading contract:
// - Who allocates: the producer (the print thread) sizes and allocates a slot's buffers (PrepareSlot), points a
//   slot's destination into its own pass buffer when the head writes there, and sets the pass's conversion
//   values (SetPass), all only while none of the pass's slots is handed over. Release (job end, a new geometry,
//   destruction) frees the buffers, again with no slot handed over.
// - Who works: converter thread k owns the slot blocks k, k + T, k + 2T ... (T threads, blocks of BlockSize()
//   slots). It converts a slot only in state 1 (handed over), then sets state 2 and signals its done event.
//   With two threads every slot has exactly one owner, so no slot is converted twice.
// - Who hands over: the producer writes a slot only in state 0 (idle) or 3 (taken back), then sets state 1 and
//   signals the owner's wake event (HandOver). The collector (Collect, on the producer's thread) takes a slot
//   only in state 2 and sets state 3.
// The release and acquire of the state words order everything the producer wrote (the source rows, the pass
// values) before the conversion, and the conversion's output before the collector reads it. The threads and the
// collector reset their event before they look at the slots, so no signal is lost and no wait needs a time-out.
// - Side work: while none of the slots is handed over (the job start), the producer may give the first thread
//   one piece of other work at a time (Post) and must wait for its end (WaitPosted) before it posts again or hands
//   a slot over. The side state word orders the work's inputs before it runs and its results before the wait ends.
//   The work runs at the priority the producer gives (normal unless given), and the thread is back at the
//   converters' own priority before the wait ends: the job start's shares at the converters' raised priority would
//   take the processor from the job start's own share on the calling thread, which it waits for too.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "passproc/internal/zeroed_pages.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

namespace convert {
struct ConvertPass;
struct ConvertSlot;
class UsedColumnRange;
} // namespace convert

class CConverterPool
{
  public:
    static constexpr int kMaxSlots = 256;
    static constexpr int kMaxThreads = 2;
    // The converter threads' priority (a hint the system may refuse).
    static constexpr ThreadPriority kConverterPriority = ThreadPriority::Highest;

    // One head channel of a pass.
    struct Slot
    {
        std::atomic<uint32_t> state{0}; // 0 idle, 1 handed over, 2 converted, 3 taken back
        ZeroedPages source;
        uint32_t sourceBytes = 0;
        uint8_t* destination = nullptr; // the slot's own buffer, or a place in the producer's pass buffer
        ZeroedPages ownedDestination;
        uint32_t destinationBytes = 0;
        uint32_t flip = 0;
        uint32_t headRow = 0;
        uint32_t inkChannel = 0;
        float ink = 0.0f;
        std::array<uint8_t, 1024> rowMap{}; // by row of the source block: 255 where the row received image data
        uint32_t destinationStride = 0;
    };

    CConverterPool();
    // Ends the threads before any slot buffer goes.
    ~CConverterPool();
    CConverterPool(const CConverterPool&) = delete;
    CConverterPool& operator=(const CConverterPool&) = delete;

    // Starts the threads (1 or 2) once; a second call changes nothing and gives false. Angled heads hand their
    // slots out in blocks, so that one thread converts a whole half-group (their conversions OR into shared bytes).
    bool Start(int threads, bool angledHeads, int slotCount);
    int Threads() const { return m_nThreads; }
    int BlockSize() const { return m_nBlockSize; }
    int BlockStride() const { return m_nBlockStride; }
    void SetSlotCount(int count);
    int SlotCount() const;

    Slot& At(int s) { return m_slots[size_t(s)]; }
    const Slot& At(int s) const { return m_slots[size_t(s)]; }
    // What the conversion of slot s is given: its source, destination, row order, line stride and place in its group.
    convert::ConvertSlot JobOf(int s) const;
    // Fresh zeroed buffers for slot s; false (nothing kept) when memory is short or s is no slot.
    bool PrepareSlot(int s, uint32_t sourceBytes, uint32_t destinationBytes);
    // The values every conversion of the pass shares; the used-column range is cleared for the pass.
    void SetPass(const convert::ConvertPass& pass);
    const convert::ConvertPass& Pass() const { return *m_pass; }
    convert::UsedColumnRange& UsedColumns() { return *m_usedColumns; }
    const convert::UsedColumnRange& UsedColumns() const { return *m_usedColumns; }

    // Producer side: slot s (in state 0 or 3, its source filled) goes to its owner.
    void HandOver(int s);
    // Waits until every handed-over slot is converted and takes each back; take is called for each.
    void Collect(const std::function<void(int)>& take);
    // Every slot's buffers freed and its record cleared.
    void Release();
    // Ends the threads (each sees the run flag at its next wake-up) and waits for them: after it no slot is
    // converted any more, so an owner may free the buffers slots point into.
    void Stop();

    // Runs work on the first converter thread at the given priority while the caller does its own share (after
    // the end of work posted before); false (nothing runs) when that thread is not running. work must stay alive
    // and must not throw until WaitPosted returns.
    bool Post(const std::function<void()>& work, ThreadPriority priority = ThreadPriority::Normal);
    // Waits until the posted work has ended.
    void WaitPosted();

  private:
    int Owner(int s) const;
    void Loop(int thread);
    int Sweep(int thread);
    bool HasPending(int thread) const;
    void Convert(int s);
    // onPoolThread: the first thread runs it at the posted priority and goes back to its own before the end is
    // signalled (else the caller's thread runs it as it is).
    bool RunPosted(bool onPoolThread);

    std::array<Slot, kMaxSlots> m_slots;
    std::unique_ptr<convert::ConvertPass> m_pass;
    std::unique_ptr<convert::UsedColumnRange> m_usedColumns;
    int m_nThreads = 0;
    int m_nBlockSize = 1;
    int m_nBlockStride = 1;
    std::atomic<int> m_nSlotCount{0};
    std::atomic<bool> m_run{false};
    CEvent m_wake[kMaxThreads];
    CEvent m_done[kMaxThreads];
    std::array<CThread, kMaxThreads> m_threads;
    bool m_bFirstRunning = false;
    const std::function<void()>* m_posted = nullptr;
    ThreadPriority m_postedPriority = ThreadPriority::Normal;
    std::atomic<int> m_nPostState{0}; // 0 none, 1 posted, 2 ended
    CEvent m_postDone;
};
