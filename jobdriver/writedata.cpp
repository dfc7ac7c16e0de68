#include "jobdriver/writedata.h"

#include "jobdriver/device.h"
#include "jobdriver/module_state.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {
constexpr int kPollBudget = 1000;
constexpr int kNoProgressCharge = 500;
constexpr unsigned kLongWrite = 0x100000;     // above this a write gets a watermark
constexpr unsigned kWatermarkSlack = 0x80000; // what may still be in flight when the pass prints
constexpr int kWriteAttempts = 5;
// The address the device layer gives when the write-pointer register cannot be read.
constexpr uint32_t kUnreadableAddress = 0xFFFFFFFFu;

// The block the board's image writer is reading: held from the moment the board took it until the write's end
// has been seen. One a process, as the board runs one image write at a time. The lock is a leaf: only device
// calls are made under it.
struct WriteLease
{
    std::mutex lock;
    const uint8_t* begin = nullptr; // null: no lease
    size_t bytes = 0;
    uint32_t charged = 0; // the write's tries that moved nothing that a wait has counted against it
};

WriteLease& Lease()
{
    static WriteLease lease;
    return lease;
}

void TakeLease(const uint8_t* data, size_t bytes)
{
    WriteLease& l = Lease();
    std::lock_guard lock(l.lock);
    l.begin = data;
    l.bytes = bytes;
    l.charged = 0;
}

// Counts the tries of the leased write that moved nothing and no wait has counted yet: each counts once, however
// late a wait hears of it and however many waits there are.
uint32_t NewIdleTries(uint32_t idle)
{
    WriteLease& l = Lease();
    std::lock_guard lock(l.lock);
    if (!l.begin || idle <= l.charged) return 0;
    const uint32_t fresh = idle - l.charged;
    l.charged = idle;
    return fresh;
}

void DropLease()
{
    WriteLease& l = Lease();
    std::lock_guard lock(l.lock);
    l.begin = nullptr;
    l.bytes = 0;
    l.charged = 0;
}
} // namespace

void ForgetWriteLease()
{
    DropLease();
}

void EndWriteLease(const uint8_t* begin, size_t bytes)
{
    WriteLease& l = Lease();
    std::lock_guard lock(l.lock);
    if (!l.begin) return;
    if (begin && (l.begin >= begin + bytes || begin >= l.begin + l.bytes)) return;
    // Whoever lets go of the memory no longer wants the write: it is aborted, and the lease ends once its end
    // has been seen. The writer sees the abort after the piece it is sending, and a lost link ends its pieces at
    // once; nothing is freed before that.
    const BrindleApi& dev = KeDev();
    if (!dev.IMG_WritePDIsOver()) {
        dev.IMG_AbortWritePD();
        uint32_t reports = 0;
        uint32_t idle = 0;
        bool running = dev.IMG_WritePDProgress(&reports, &idle, 0) != 0;
        while (running && !dev.IMG_WritePDIsOver())
            running = dev.IMG_WritePDProgress(&reports, &idle, 1) != 0;
    }
    l.begin = nullptr;
    l.bytes = 0;
}

int WaitWriteDataOver(int checkWatermark)
{
    const BrindleApi& dev = KeDev();
    int budget = kPollBudget;
    uint32_t reports = 0;
    uint32_t idle = 0;
    for (;;) {
        // Only a try of the writer that moved nothing (the board took none of it, or the link is gone) counts
        // against the write, each once, however late a wait hears of it (the writer may have ended since); a
        // writer that does not get to run for a while has not stalled.
        (void)dev.IMG_WritePDProgress(&reports, &idle, 0);
        budget -= kNoProgressCharge * int(std::min(NewIdleTries(idle), 2u));
        if (budget < 0) break;
        if (dev.IMG_WritePDIsOver()) {
            DropLease();
            break;
        }
        if (--budget < 0) break;
        // Each turn waits for the writer's next report rather than for time to pass.
        (void)dev.IMG_WritePDProgress(&reports, &idle, 1);
    }
    // The budget decides: a write that finished just after it ran out still counts as timed out.
    if (budget < 0) {
        dev.IMG_AbortWritePD();
        Sleep(100);
        dev.SYS_ErrorTrace(120, "Wait2 Time");
        return 0;
    }
    const uint32_t watermark = KeModule().writeWatermark;
    if (checkWatermark && watermark != 0) {
        const uint32_t address = dev.IMG_GetMemWrtAddress();
        // An address that cannot be read confirms nothing: the pass is not known to be in memory.
        if (address == kUnreadableAddress || address < watermark) {
            char text[80];
            std::snprintf(text, sizeof text, "Write Error CurAdr:%X StartAdr:%X", address, watermark);
            dev.SYS_ErrorTrace(143, text);
            return 0;
        }
    }
    return 1;
}

int _WritePrintData(int bank, unsigned char* data, unsigned length)
{
    if (!WaitWriteDataOver(0)) return 0;
    const BrindleApi& dev = KeDev();
    uint32_t address = 0;
    int attempts = 0;
    while (!dev.IMG_WriteImgMemory(data, bank, int(length), &address))
        if (++attempts >= kWriteAttempts) return 0;
    TakeLease(data, length);
    KeModule().writeWatermark = length > kLongWrite ? (address + length - kWatermarkSlack) >> 4 : 0;
    return 1;
}

int CWriteDataPath::WritePrintData(int bank, const uint8_t* data, uint32_t length)
{
    // The write only reads the data; the callback's signature is the pass processor's.
    return _WritePrintData(bank, const_cast<unsigned char*>(data), length);
}

int CWriteDataPath::WaitWriteDataOver(int checkWatermark)
{
    return ::WaitWriteDataOver(checkWatermark);
}
