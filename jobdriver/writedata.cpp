#include "jobdriver/internal/writedata.h"

#include "jobdriver/internal/device.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kPollBudget = 1000;
constexpr int kNoProgressCharge = 500;
constexpr unsigned kLongWrite = 0x100000;     // above this a write gets a watermark
constexpr unsigned kWatermarkSlack = 0x80000; // what may still be in flight when the pass prints
constexpr int kWriteAttempts = 5;
// The address the device layer gives when the write-pointer register cannot be read.
constexpr uint32_t kUnreadableAddress = 0xFFFFFFFFu;
} // namespace

const BrindleApi& CBoardWrite::Dev() const
{
    return *m_api;
}

void CBoardWrite::TakeLease(const uint8_t* data, size_t bytes)
{
    std::lock_guard lock(m_lock);
    m_begin = data;
    m_bytes = bytes;
    m_charged = 0;
}

// Counts the tries of the leased write that moved nothing and no wait has counted yet: each counts once, however
// late a wait hears of it and however many waits there are.
uint32_t CBoardWrite::NewIdleTries(uint32_t idle)
{
    std::lock_guard lock(m_lock);
    if (!m_begin || idle <= m_charged) return 0;
    const uint32_t fresh = idle - m_charged;
    m_charged = idle;
    return fresh;
}

void CBoardWrite::DropLease()
{
    std::lock_guard lock(m_lock);
    m_begin = nullptr;
    m_bytes = 0;
    m_charged = 0;
}

void CBoardWrite::Forget()
{
    DropLease();
    m_watermark = 0;
}

uint32_t CBoardWrite::Watermark() const
{
    return m_watermark;
}

void CBoardWrite::SetWatermark(uint32_t units)
{
    m_watermark = units;
}

void CBoardWrite::EndLease(const uint8_t* begin, size_t bytes)
{
    std::lock_guard lock(m_lock);
    if (!m_begin) return;
    if (begin && (m_begin >= begin + bytes || begin >= m_begin + m_bytes)) return;
    // Whoever lets go of the memory no longer wants the write: it is aborted, and the lease ends once its end
    // has been seen. The writer sees the abort after the piece it is sending, and a lost link ends its pieces at
    // once; nothing is freed before that.
    const BrindleApi& dev = Dev();
    if (!dev.IMG_WritePDIsOver()) {
        dev.IMG_AbortWritePD();
        uint32_t reports = 0;
        uint32_t idle = 0;
        bool running = dev.IMG_WritePDProgress(&reports, &idle, 0) != 0;
        while (running && !dev.IMG_WritePDIsOver())
            running = dev.IMG_WritePDProgress(&reports, &idle, 1) != 0;
    }
    m_begin = nullptr;
    m_bytes = 0;
}

int CBoardWrite::WaitWriteDataOver(int checkWatermark)
{
    const BrindleApi& dev = Dev();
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
    const uint32_t watermark = m_watermark;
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

int CBoardWrite::WritePrintData(int bank, const uint8_t* data, uint32_t length)
{
    if (!WaitWriteDataOver(0)) return 0;
    const BrindleApi& dev = Dev();
    uint32_t address = 0;
    int attempts = 0;
    // The write only reads the data; the device layer's signature takes it writable.
    while (!dev.IMG_WriteImgMemory(const_cast<uint8_t*>(data), bank, int(length), &address))
        if (++attempts >= kWriteAttempts) return 0;
    TakeLease(data, length);
    m_watermark = length > kLongWrite ? (address + length - kWatermarkSlack) >> 4 : 0;
    return 1;
}

int _WritePrintData(void* write, int bank, unsigned char* data, unsigned length)
{
    return static_cast<CBoardWrite*>(write)->WritePrintData(bank, data, length);
}

void EndWriteLease(void* write, const uint8_t* begin, size_t bytes)
{
    static_cast<CBoardWrite*>(write)->EndLease(begin, bytes);
}
