#include "jobdriver/writedata.h"

#include "jobdriver/device.h"
#include "jobdriver/module_state.h"
#include "platform/kernel/clock.h"

#include <cstdio>

namespace {
constexpr int kPollBudget = 1000;
constexpr int kNoProgressCharge = 500;
constexpr uint32_t kPollMs = 50;
constexpr unsigned kLongWrite = 0x100000;     // above this a write gets a watermark
constexpr unsigned kWatermarkSlack = 0x80000; // what may still be in flight when the pass prints
constexpr int kWriteAttempts = 5;
// The address the device layer gives when the write-pointer register cannot be read.
constexpr uint32_t kUnreadableAddress = 0xFFFFFFFFu;
} // namespace

int WaitWriteDataOver(int checkWatermark)
{
    const BrindleApi& dev = KeDev();
    int budget = kPollBudget;
    uint32_t last = 0;
    for (;;) {
        if (dev.IMG_WritePDIsOver()) break;
        if (--budget < 0) break;
        const uint32_t address = dev.IMG_GetMemWrtAddress();
        if (address == last) budget -= kNoProgressCharge;
        Sleep(kPollMs);
        if (address != last) last = address;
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
