// CKeObj: the register report for service, a text dump of the main board's registers, the sub-boards' information
// words and the linked head-driver boards' status and information words.
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/keobj.h"
#include "jobdriver/internal/module_state.h"

#include <cstdarg>
#include <cstdio>

namespace {

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...)
{
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

// Entries run on one line until one whose number is a positive multiple of 4, so the first line of a group holds
// five entries.
void BreakAfter(std::string& out, unsigned number)
{
    if (number > 0 && number % 4 == 0) out += "\r\n";
}

} // namespace

int CKeObj::GenerateRegValReport(std::string& out)
{
    const BrindleApi& dev = Dev();
    if (!dev.SYS_UsbComIsOk()) {
        out = "Usb disconnected";
        return 0;
    }
    out = "********************Usb Register****************\r\n";
    Append(out, "Last Print GrayBit=%d\n", int(m_grayMode));
    for (const auto& [first, last] : {std::pair<unsigned, unsigned>{0, 78}, {96, 158}})
        for (unsigned r = first; r <= last; ++r) {
            Append(out, "REG[%02X]=%08X\t", r, dev.FPGARead(r));
            BreakAfter(out, r);
        }

    out += "\r\n********************Prt Register****************\r\n";
    const uint32_t groups = Module().headGroupMask;
    for (int c = 0; c < 2; ++c) {
        if (!(groups >> c & 1)) continue;
        Append(out, "PrtCard:[%d]\r\n", c);
        for (unsigned i = 0; i <= 30; ++i) {
            Append(out, "PI[%02X]=0X%08X\t", i, dev.SYS_QueryMovInfomation(int(i), c));
            BreakAfter(out, i);
        }
    }

    out += "\r\n********************Drv Register****************\r\n";
    const uint32_t linked = dev.SYS_GetDrvLinkState();
    Append(out, "DRV LINK=0x%08X\r\n", linked);
    for (int b = 0; b < 32; ++b) {
        if (!(linked >> b & 1)) continue;
        Append(out, "DRV[%d]:Status=%08x\r\n", b, unsigned(dev.SYS_GetDrvVcomState(b)));
        for (unsigned i = 0; i <= 30; ++i) {
            Append(out, "[I%02X]=0X%X\t", i, dev.SYS_QueryDrvInfomation(b, int(i)));
            BreakAfter(out, i);
        }
        out += "\r\n";
    }
    return 1;
}
