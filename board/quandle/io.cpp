// Inputs, outputs, timers, UV lamp windows, position trigger and the serial pass-through.
#include "board/quandle/io.h"

#include "board/quandle/internal/transport.h"
#include "board/quandle/regmap.h"

#include "platform/kernel/clock.h"

#include <atomic>
#include <cmath>

namespace {

using namespace quandle;

// Maps the exported I/O and serial calls onto board registers through retried register reads and
// writes and RegModify. IOS_SetConfig also keeps its config word in g_outputConfig, which starts
// at 0, so the ink-pump call can touch outputs only after that call has set some bits. The serial
// port moves one byte per register access. Transmit checks the control register's full bit before
// each byte it writes. Receive waits out the empty bit, then requests a byte and reads it back.
constexpr uint16_t kOutputConfig = 20, kOutputConfig2 = 21, kTimer0 = 9;
constexpr uint16_t kCounter0 = 7, kCounter1 = 8, kPwm = 13, kUv1Start = 26, kUv2Start = 28, kDetect = 30;
constexpr uint16_t kSerialCtl = 64, kSerialTx = 65, kSerialRx = 66, kTrigger = 70;
constexpr uint32_t kTxFull = 1u << 6, kRxValid = 1u << 9, kRxEmpty = 1u << 14, kRxClear = 1u << 15;
constexpr uint32_t kSerialReset = 1u << 16, kTxBatch = 1u << 19;
constexpr uint32_t kMinSerialTimeoutMs = 100;
constexpr uint32_t kRxShortTimeoutMs = 2000; // once a reply is under way it must not drag on
constexpr int kRxShortAfter = 5;

std::atomic<uint32_t> g_outputConfig{0};

uint32_t ReadOr(uint16_t r, uint32_t failed)
{
    uint32_t v = 0;
    return RegReadRetry(r, &v) ? v : failed;
}

// Tenths of a second of a time in seconds, in the single precision the timer words are defined by, held to
// the 16-bit field.
uint32_t Tenths(float seconds)
{
    const float t = seconds * 10.0f;
    // A negative value, zero or NaN gives 0. For example, 2.5 s gives 25, and 7000 s gives 70000,
    // which is held to 65535.
    if (!(t > 0)) return 0;
    return t >= 65535.0f ? 65535u : uint32_t(t);
}

} // namespace

extern "C" {

int IOS_SetConfig(uint32_t config, uint32_t second)
{
    g_outputConfig = config;
    const int a = RegWriteRetry(kOutputConfig, config);
    const int b = RegWriteRetry(kOutputConfig2, ~second);
    return a && b ? 1 : 0;
}

int IOS_SetOutPut(uint32_t value, uint32_t mask)
{
    return RegModify(reg::kOutputs, mask, value & mask);
}

uint32_t IOS_GetOutput(void)
{
    return ReadOr(reg::kOutputs, 0);
}

uint32_t IOS_GetInput(void)
{
    return ReadOr(reg::kInputs, 0xFFFFFFFFu);
}

uint32_t IOS_GetLogicState(void)
{
    return ReadOr(reg::kLogic, 0xFFFFFFFFu);
}

int IOS_EnableGlobalOuput(int on)
{
    // Turning on sets bits 10 and 30, while turning off clears only bit 30 and leaves bit 10 as it
    // was.
    return on ? RegModify(reg::kSystem, 0, (1u << 10) | (1u << 30)) : RegModify(reg::kSystem, 1u << 30, 0);
}

int IOS_SetTimer(int timer, float firstTime, float secondTime)
{
    const uint32_t enable = timer == 0 ? 1u << 14 : 1u << 15;
    uint32_t system = 0;
    // A failed read returns 0 before anything is written. Otherwise the timer's enable bit is
    // cleared while its word is written and set again afterwards.
    if (!RegReadRetry(reg::kSystem, &system)) return 0;
    system &= ~enable;
    RegWriteRetry(reg::kSystem, system);
    // The first time's tenths go in the high half and the second's in the low half, so 1.5 s and
    // 0.5 s give 0x000F0005. Any non-zero timer selects the register after kTimer0.
    RegWriteRetry(uint16_t(kTimer0 + (timer == 0 ? 0 : 1)), Tenths(firstTime) << 16 | Tenths(secondTime));
    return RegWriteRetry(reg::kSystem, system | enable);
}

uint32_t IOS_GetSigTCount(int counter)
{
    return ReadOr(counter == 0 ? kCounter0 : kCounter1, 0xFFFFFFFFu);
}

int IOS_ResetSigTCount(int counter)
{
    // Clears the low four bits, then puts counter (masked to two bits) into bits 2 and 3 with bits
    // 0 and 1 set; counter 1 gives 7.
    return RegModify(reg::kSystem, 0xF, (uint32_t(counter) & 3) << 2 | 3);
}

int IOS_SetPwmParam(uint32_t high, uint32_t low)
{
    return RegWriteRetry(kPwm, high << 16 | (low & 0xFFFF));
}

int CTL_SetUVLamp1PosRange(uint32_t start, uint32_t end)
{
    return RegWriteRetry(kUv1Start, start) && RegWriteRetry(uint16_t(kUv1Start + 1), end) ? 1 : 0;
}

int CTL_SetUVLamp2PosRange(uint32_t start, uint32_t end)
{
    return RegWriteRetry(kUv2Start, start) && RegWriteRetry(uint16_t(kUv2Start + 1), end) ? 1 : 0;
}

int CTL_EnableUVPosCtlOut(int on)
{
    return RegSetBits(reg::kSystem, 1u << 6, on);
}

int CTL_EnableCarEmgStop(int on)
{
    return RegSetBits(reg::kSystem, 1u << 7, on);
}

int CTL_ResetCarEmgSig(void)
{
    return PRT_SendCommand(MotionSubBoard(), 0x8C000000u);
}

uint32_t CTL_GetDetectPosition(void)
{
    return ReadOr(kDetect, 0xFFFFFFFFu);
}

int CTL_SetPosTrigParam(int source, uint32_t mode, uint32_t edge, int option, uint32_t count)
{
    // For example, source 1, mode 2, edge 1, option 0 and count 10 give 1 | 8 | 16 | 10 << 16 =
    // 0x000A0019.
    const uint32_t v = (source ? 1u : 2u) | (mode & 3) << 2 | (edge & 3) << 4 | (option ? 64u : 0u) | count << 16;
    return RegWriteRetry(kTrigger, v);
}

uint32_t CTL_GetTrigCount(void)
{
    uint32_t v = 0;
    // The trigger count sits in bits 8 to 15 of the same register that CTL_SetPosTrigParam writes.
    return RegReadRetry(kTrigger, &v) ? (v >> 8) & 0xFF : 0;
}

int CTL_EnableInkAutoSupply(int on, uint32_t pumps)
{
    // Pumps 0x301 give (0x01 << 2) | 3 = 7. Only outputs inside the remembered config mask change,
    // and RegModify's result is not part of the return.
    const uint32_t outputs = (pumps & 0xFF) << 2 | ((pumps >> 8) & 3);
    RegModify(reg::kOutputs, g_outputConfig.load() & 0x3FF, outputs);
    return RegSetBits(reg::kSystem, 1u << 8, on);
}

int URS_ClrRxFifo(void)
{
    uint32_t v = 0;
    if (!RegReadRetry(kSerialCtl, &v)) return 0;
    // Pulses the clear bit: it is set, then the word as read is restored with the bit cleared.
    // Only the second write decides the result.
    RegWriteRetry(kSerialCtl, v | kRxClear);
    return RegWriteRetry(kSerialCtl, v & ~kRxClear);
}

int URS_ResetCtl(void)
{
    uint32_t v = 0;
    if (!RegReadRetry(kSerialCtl, &v)) return 0;
    RegWriteRetry(kSerialCtl, v | kRxClear | kSerialReset);
    // Clear and reset stay asserted for 100 ms before both are released.
    Sleep(100);
    return RegWriteRetry(kSerialCtl, v & ~(kRxClear | kSerialReset));
}

int URS_SetCtlVal(int first, int second)
{
    // A zero argument sets its bit and a non-zero one clears it.
    return RegModify(kSerialCtl, (1u << 17) | (1u << 18), (first == 0 ? 1u << 17 : 0) | (second == 0 ? 1u << 18 : 0));
}

uint32_t URS_GetCtlState(void)
{
    return ReadOr(kSerialCtl, 0);
}

int URS_TxData(const uint8_t* data, int length, uint32_t timeoutMs, int timed)
{
    // A non-positive length counts as success with nothing sent.
    if (length <= 0) return 1;
    if (!data) return 0;
    int next = 0;
    if (!timed) {
        // Round-counted: 100 rounds without progress give up, with a pause now and then.
        int countdown = 100;
        for (;;) {
            uint32_t state = 0;
            if (RegReadRetry(kSerialCtl, &state) && !(state & kTxFull) &&
                RegWriteRetry(kSerialTx, uint32_t(data[next]) | 0x100)) {
                ++next;
                countdown = 100;
            }
            // Progress resets the countdown, so a stall gives up after 101 rounds without a byte
            // taken, with 11 pauses of 50 ms in between.
            --countdown;
            if (countdown < 0) return 0;
            if (countdown % 9 == 5) Sleep(50);
            if (next >= length) return 1;
        }
    }
    const uint32_t limit = std::max(timeoutMs, kMinSerialTimeoutMs);
    // In batch mode, the first full FIFO clears the batch bit and it is not set again. The
    // deadline counts from the start, not from the last byte.
    if (!RegModify(kSerialCtl, 0, kTxBatch)) return 0;
    bool batchCleared = false;
    const uint64_t start = GetTickCount64();
    for (;;) {
        uint32_t state = 0;
        const bool read = RegReadRetry(kSerialCtl, &state);
        if (read && (state & kTxFull)) {
            RegWriteRetry(kSerialCtl, state & ~kTxBatch);
            batchCleared = true;
        } else if (read && RegWriteRetry(kSerialTx, uint32_t(data[next]) | 0x100)) {
            ++next;
        }
        if (next >= length) {
            if (!batchCleared) RegModify(kSerialCtl, kTxBatch, 0);
            return 1;
        }
        if (GetTickCount64() - start > limit) return 0;
    }
}

int URS_RxData(uint8_t* buffer, int maxCount, uint32_t timeoutMs)
{
    if (!buffer || maxCount <= 0) return 0;
    uint64_t limit = std::max(timeoutMs, kMinSerialTimeoutMs);
    uint64_t start = GetTickCount64();
    int count = 0;
    for (;;) {
        const uint32_t state = USB_RegRead(kSerialCtl); // unreadable reads as empty
        if (state & kRxEmpty) {
            Sleep(10);
        } else if (RegWriteRetry(kSerialRx, 0x100)) {
            uint32_t v = 0;
            if (RegReadRetry(kSerialRx, &v) && (v & kRxValid)) {
                buffer[count++] = uint8_t(v);
                // After the fifth byte, a limit above 2000 ms shrinks to 2000 ms counted from that
                // byte, so a 10000 ms call whose fifth byte comes at 3 s ends by about 5 s.
                if (count == kRxShortAfter && limit > kRxShortTimeoutMs) {
                    limit = kRxShortTimeoutMs;
                    start = GetTickCount64();
                }
            }
        }
        if (count >= maxCount || GetTickCount64() - start > limit) return count;
    }
}

} // extern "C"
