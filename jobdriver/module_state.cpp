#include "jobdriver/internal/module_state.h"

#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/kestrin_host.h"
#include "platform/kernel/log.h"

#include <cstddef>
#include <cstring>

namespace {

// value's four bytes into the field at, whatever the field's declared type.
template <class T> void Put(void* at, T value)
{
    static_assert(sizeof(T) == 4);
    std::memcpy(at, &value, 4);
}

// Load-time lengths: dots at 720 dpi, feed counts (48 a dot) at 180 dpi.
int XDots(double mm)
{
    return MmToDots(mm, 720.0);
}
int YCounts(double mm)
{
    return MmToDots(mm, 180.0) * 48;
}

} // namespace

// The host the objects on a context reach: whatever its owner handed in, or without one the library's answers
// (the text in the log and the safe answer, no Escape, no event delivered).
class CKeContext::CHostRelay final : public CKestrinHost
{
  public:
    explicit CHostRelay(CKestrinHost* to) : m_to(to) {}

    KeBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption, KeBoxButtons buttons) override
    {
        return KeMessageBox(m_to.load(), text, caption, buttons);
    }
    bool EscapeToggled() override
    {
        CKestrinHost* to = m_to.load();
        return to && to->EscapeToggled();
    }
    void SendWindowMessage(HWND window, unsigned message, int wParam, int lParam) override
    {
        if (CKestrinHost* to = m_to.load())
            to->SendWindowMessage(window, message, wParam, lParam);
        else
            Logf(LogLevel::Warning, "kestrin", "job event %d/%d for a window without a host", wParam, lParam);
    }
    bool PostThreadMessage(unsigned long threadId, unsigned message, int wParam, int lParam) override
    {
        CKestrinHost* to = m_to.load();
        return to && to->PostThreadMessage(threadId, message, wParam, lParam);
    }
    void ShowStringMessage(int stringId) override { KeStringMessage(m_to.load(), stringId); }
    void WriteProfileInt(const std::string& section, const std::string& key, int value) override
    {
        if (CKestrinHost* to = m_to.load()) to->WriteProfileInt(section, key, value);
    }
    void WriteProfileInts(const std::string& section, const std::vector<std::pair<std::string, int>>& values) override
    {
        if (CKestrinHost* to = m_to.load()) to->WriteProfileInts(section, values);
    }

    std::atomic<CKestrinHost*> m_to;
};

CKeContext::CKeContext(const BrindleApi* api, CKestrinHost* host)
    : m_api(api ? *api : GetBrindleApi()), m_host(std::make_unique<CHostRelay>(host)),
      m_param(std::make_unique<tag_PRINT_PARAM>()), m_info(std::make_unique<tag_Printer_Info>()),
      m_module(std::make_unique<KeModuleState>()), m_boardWrite(std::make_unique<CBoardWrite>(m_api)),
      m_mcu(std::make_unique<CMcuVTObj>(Machine()))
{
    SetPrinterInfoLoadValues(*m_info);
    SetPrintParamLoadDefaults(*m_param);
}

CKeContext::~CKeContext() = default;

void CKeContext::SetHost(CKestrinHost* host)
{
    m_host->m_to = host;
}

CKestrinHost* CKeContext::HandedHost() const
{
    return m_host->m_to.load();
}

KeMachineContext CKeContext::Machine() const
{
    return KeMachineContext{&m_api,       m_param.get(), m_info.get(),      m_module.get(),
                            m_host.get(), m_mcu.get(),   m_boardWrite.get()};
}

void CKeContext::Reset()
{
    SetPrinterInfoLoadValues(*m_info);
    SetPrintParamLoadDefaults(*m_param);
    KeModuleState& m = *m_module;
    m.doorDetect = 0;
    m.lastPrintStartMargin = -1.0f;
    m.headGroupMask = 0;
    std::memset(m.channelToHead, 0, sizeof m.channelToHead);
    std::memset(m.validDataMask, 0, sizeof m.validDataMask);
    m.headVoltageOk = 0;
    m.lastWaveSet = 1000;
    m.lastWaveStamp = 0;
    m.vcomMode = 0;
    m.rollMode = 0;
    m.lastSyncOffset = 0;
    m.rotatingBoard = 0;
    std::memset(&m.lastTask, 0, sizeof m.lastTask);
    m.cleanDue = 0;
    m_mcu->Reset();
    m_boardWrite->Forget();
}

void SetPrinterInfoLoadValues(tag_Printer_Info& info)
{
    std::memset(&info, 0, sizeof info);
    info.dwLoadMark = 8192;
    info.nLastYStep = 1000;
    info.nHeightTrigger = 0x8000;
    info.dwDrvKind160[16] = 16;
}

void SetPrintParamLoadDefaults(tag_PRINT_PARAM& p)
{
    // Fields are written with the type the defaults give them; a default that is a float over a field the record
    // declares as an integer (nWhiteDensity) is stored as a float.
    std::memset(&p, 0, sizeof p);
    p.fXDpi = 720.0f;
    p.fYDpi = 180.0f;
    p.fYSyncMaxOffset = 5.0f;
    p.nSpeedLevel = 1;
    p.nYSpeedIndex = 1;
    p.nXJogDots = uint32_t(XDots(3000));
    Put(p.reserved24, int32_t(XDots(300)));
    p.nXZeroOffset = XDots(100);
    p.fCleanPosMm = 10.0f;
    p.nXRampDots = 500;
    for (int i = 0; i < 5; ++i) {
        p.dwXSpeed[i] = uint32_t(XDots(200.0 * (i + 1)));
        p.dwYSpeed[i] = uint32_t(YCounts(10.0 * (i + 1)));
    }
    p.fXMoveScale = 1.0f;
    p.fYStepScale = 1.0f;
    p.nXDividerMm = 300;
    p.nYDividerMm = 300;
    p.bColourPlaneMap = 0;
    p.nHeadGroups = 1;
    p.Media.nFarEdge = 79999500 - XDots(2000);
    p.Media.nStartEdge = 79999500;
    p.Media.nWidth = XDots(2000);
    p.fWhiteRepeat = 1.0f;
    Put(&p.nWhiteDensity, 90.0f);
    p.nEdgeOffset = XDots(30);
    for (int i = 0; i < 24; ++i) {
        p.fStepFactor[i] = 1.0f;
        p.dwPassTable[i] = uint32_t(i * 256 + 1) & 0xFFFFu;
    }
    p.dwDoublePrintBits = 1;
    p.bColourBars = 1;
    p.fColourBarWidthMm = 10.0f;
    p.fColourBarGapMm = 10.0f;
    p.fColourBarPitchMm = 10.0f;
    p.nStartMode = 3;
    p.fStartX = 30.0f;
    p.fLeadInMm = 5.0f;
    p.nColours = 6;
    p.nGroups = 1;
    p.nJetsPerGroup = 256;
    p.nSplitCount = 2;
    p.nCombType = 1;
    p.nDataLines = 128;
    p.fDetectorOffsetMm = 1.0f;
    p.fWipeStrokeMm = 200.0f;
    p.nWipeCount = 3;
    p.nCleanIntervalS = 300;
    p.fIdleFlashHz = 2.0f;
    p.dwPrintOptions = print_opt::kHighResolution;
    p.nXButtonStep = XDots(1000);
    p.nYButtonStep = uint32_t(YCounts(600));
    p.nFirePulseWidth = 5200;
    p.nYTravel = uint32_t(YCounts(1000));
    // The waveform block: its head word, then the three sets with a plain default table each (one flat
    // segment at the base voltage). The main program's block replaces them before any waveform is sent.
    p.dwWaveHead = 4099;
    for (auto& set : p.WaveSets) {
        const float base = 20.0f, width = 1.0f, factor = 1.0f;
        for (int t = 0; t < 16; ++t) {
            uint8_t* table = set + 12 + 804 * t;
            std::memcpy(table, &base, 4);
            std::memcpy(table + 4 * (1 + 9), &width, 4);   // segment 0, point 0 width
            std::memcpy(table + 4 * (1 + 17), &factor, 4); // segment 0, point 0 voltage factor
        }
    }
    // Words of the waveform block's unnamed tail (+127992 .. +128023 and +128056).
    uint8_t* tail = p.reserved115116 + (127992 - offsetof(tag_PRINT_PARAM, reserved115116));
    for (int i = 0; i < 8; ++i)
        Put(tail + 4 * i, uint32_t(0x07150E07));
    Put(tail + 64, uint32_t(7));
    p.nInkSupplyCount4 = 8;
    // Channels counted up from 0 over 6 heads, 1 row, 2 columns; the second map the same plus 128.
    uint32_t channel = 0;
    for (int head = 0; head < 6; ++head)
        for (int column = 0; column < 2; ++column, ++channel) {
            p.dwChannelMap[head][0][column] = channel;
            p.dwChannelMap2[head][0][column] = channel + 128;
        }
}
