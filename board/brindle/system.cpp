// Device life cycle, board identity, the initialised marker, usage counters, EEPROM and the input words: the
// functions that need only the board library's open and register access.
#include "board/brindle/brindle.h"
#include "board/brindle/state.h"
#include "board/quandle/io.h"
#include "board/quandle/quandle.h"
#include "board/quandle/regmap.h"

#include <algorithm>

#include <dlfcn.h>

using namespace brindle;

namespace {

constexpr uint32_t kUnreadable = 0xFFFFFFFFu;
constexpr uint32_t kInitedMarker = 0xA516;

uint32_t Inputs()
{
    return USB_RegRead(1);
}
uint32_t Logic()
{
    return USB_RegRead(18);
}
int Bit(uint32_t word, int bit)
{
    return int(word >> bit & 1u);
}

// This layer exports an FPGA loader under the board library's own name; the call must reach the board library's
// function, not this one, whatever the order in which the process bound the two.
using LoadFpgaFn = int (*)(const char*, int);
LoadFpgaFn BoardLoadFpga()
{
    static const LoadFpgaFn fn = [] {
        void* handle = dlopen("libQuandle.so", RTLD_LAZY | RTLD_NOLOAD);
        LoadFpgaFn f = handle ? reinterpret_cast<LoadFpgaFn>(dlsym(handle, "SYS_LoadFPGA2")) : nullptr;
        if (handle) dlclose(handle); // the library stays loaded: this process links it
        return f;
    }();
    return fn;
}

} // namespace

extern "C" {

int SYS_Initialize(void* window, const char* folder)
{
    return SYS_OpenDevice(window, folder);
}
int SYS_DestoryDevice(void)
{
    return SYS_CloseDevice();
}

int SYS_DevIsLoaded(void)
{
    if (!SYS_DeviceIsConnected()) return -1;
    const uint32_t version = USB_RegRead(15);
    return version >= 0x20100000u && version <= 0x21000000u ? 0 : -2;
}

int SYS_UsbComIsOk(void)
{
    return SYS_DeviceIsConnected();
}

int SYS_SetInitedFlag(int on)
{
    return USB_RegWrite(14, on ? kInitedMarker : 0);
}
int SYS_QueryInitedResult(void)
{
    return USB_RegRead(14) == kInitedMarker ? 1 : 0;
}

int SYS_LoadFPGA(const char* path, int scrambled)
{
    return SYS_LoadFPGA2(path, scrambled);
}
int SYS_LoadFPGA2(const char* path, int scrambled)
{
    const LoadFpgaFn load = BoardLoadFpga();
    return load && load != &SYS_LoadFPGA2 ? load(path, scrambled) : 0;
}

int SYS_IsSuperDeivce(void)
{
    return USB_IsSuperDevice();
}

uint32_t SYS_QueryUsbVersion(void)
{
    uint8_t v[8] = {};
    // A failed request gives 0, below any minimum a caller compares with.
    if (!USB_QueryVersion(v)) return 0;
    return uint32_t(v[0]) << 24 | uint32_t(v[5]) << 16 | uint32_t(v[6]) << 8 | v[7];
}

int SYS_EnableUsbCtlMotion(int on)
{
    return USB_EnableConCtlMotion(on);
}

int SYS_GetKeyState(void)
{
    return 0xFFFF;
}
int SYS_IsFiberComed(void)
{
    return 0;
}

int SYS_SetChannelCnt(int count)
{
    GetState().channelCount = count;
    return 1;
}

uint32_t FPGARead(uint32_t reg)
{
    return USB_RegRead(uint16_t(reg));
}

int SYS_GetUsageInfo(uint32_t* counters)
{
    if (!counters) return 0;
    int ok = 1;
    for (uint16_t i = 0; i < 15; ++i) {
        counters[i] = USB_RegRead(uint16_t(208 + i));
        if (counters[i] == kUnreadable) ok = 0;
    }
    return ok;
}

int SYS_ResetUsageCount(uint32_t mask)
{
    return quandle::RegModify(223, 0, mask);
}

// ---- EEPROM, bank 0, in 32-byte pieces at 16-bit addresses.

int SYS_EPROM_Write(const uint8_t* data, uint32_t address, int length)
{
    if (!data || length < 0) return 0;
    for (int done = 0; done < length; done += 32)
        if (!USB_EPROM_Write(0, uint16_t(address + uint32_t(done)), data + done, std::min(32, length - done))) return 0;
    return 1;
}

int SYS_EPROM_Read(uint8_t* buffer, uint32_t address, int* length)
{
    if (!buffer || !length || *length < 0) return 0;
    const int wanted = *length;
    int got = 0;
    for (int at = 0; at < wanted; at += 32) {
        // The pieces are packed one after the other in the buffer, also after a piece that came back short.
        int n = std::min(32, wanted - at);
        if (!USB_EPROM_Read(0, uint16_t(address + uint32_t(at)), buffer + got, &n)) {
            *length = got;
            return 0;
        }
        got += n;
    }
    *length = got;
    return 1;
}

// ---- Inputs (register 1) and the motion logic state (register 18).

int SYS_GetCleanWipeHomeState(void)
{
    return Bit(Inputs(), 4);
}
int SYS_GetCleanWipeWorkState(void)
{
    return Bit(Inputs(), 5);
}

int SYS_GetWorkReadyState(void)
{
    // The ready input is debounced by reading it until two reads in a row agree, the first compared with an
    // assumed 0.
    int last = 0;
    for (;;) {
        const int now = Bit(Inputs(), 8);
        if (now == last) return now;
        last = now;
    }
}

int SYS_GetCleanerState(void)
{
    return Bit(Inputs(), 9);
}
int SYS_GetManualPurgeState(void)
{
    return int(Inputs() & 0x200u);
}
int SYS_GetCapState(void)
{
    return int(Inputs() >> 9 & 0xFu);
}
int SYS_GetMediumException(void)
{
    return Bit(Inputs(), 10);
}
int SYS_GetScrapState(void)
{
    return int(Inputs() >> 10 & 3u);
}
int SYS_GetManualYStart(void)
{
    return Bit(Inputs(), 11);
}
int SYS_CarEmgIsValid(void)
{
    return Bit(Logic(), 19);
}
int SYS_GetSensor(void)
{
    return Bit(Logic(), 20);
}
int SYS_GetInkPosition(void)
{
    return int(Logic() >> 22 & 0x3FFu);
}

uint32_t SYS_GetInputIO(void)
{
    const uint32_t in = Inputs(), logic = Logic();
    uint32_t w = 0;
    w |= uint32_t(Bit(in, 19)) << 1;
    w |= uint32_t(!Bit(logic, 12)) << 2;
    w |= uint32_t(!Bit(logic, 13)) << 3;
    w |= uint32_t(Bit(logic, 21)) << 4;
    w |= uint32_t(Bit(logic, 20)) << 5;
    w |= uint32_t(Bit(logic, 19)) << 6;
    w |= uint32_t(Bit(in, 17)) << 7;
    w |= (in >> 4 & 0xFFu) << 8;
    w |= (logic >> 22 & 0x3FFu) << 16;
    w |= (in >> 20 & 0x3Fu) << 26;
    return w;
}

int SYS_EnableOutput(int on)
{
    return IOS_EnableGlobalOuput(on);
}

int SYS_EnableY2LimitFun(int on)
{
    return on ? quandle::RegModify(72, 0, 1u << 5) : quandle::RegModify(72, 1u << 5, 0);
}

uint32_t IMG_GetMemWrtAddress(void)
{
    return USB_RegRead(136);
}

} // extern "C"
