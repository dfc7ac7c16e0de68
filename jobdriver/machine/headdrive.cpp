// Head drive: the head-driver boards' links, the Vcom output, head temperatures and standard voltages through the
// board microcontrollers, gray modes, the waveform download into the head-driver channels with its CRC check, and
// the measured voltage look-up table.
#include "jobdriver/machine/internal/headdrive.h"
#include "common/channel_map.h"
#include "common/record_flags.h"
#include "common/wave_records.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin_host.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Caption of every message box that Fail raises.
constexpr const char* kCaption = "Ricoh";

// Flag bits of a channel in the printer information.
constexpr int32_t kFlagUnlinked = 1 << 0;
// Set when a channel's read-back CRC still differs from the sent data after a download pass. It is
// cleared before each verify.
constexpr int32_t kFlagCrcMismatch = 1 << 8;
// Set when the device layer refused any step or MN value of the channel during the last download
// pass.
constexpr int32_t kFlagRefused = 1 << 9;

// Number of full download passes a channel gets before the CRC failure box. Each pass reads the
// channel CRC up to three times.
constexpr int kDownloadAttempts = 4;
// Level k drives the setting k * kLevelStep, so level 10 drives 80 and level 127 drives 1016.
constexpr int kLevels = 128;  // measured voltage levels
constexpr int kLevelStep = 8; // driver settings between levels
constexpr int kMaxSetting = 1023;

// Returns 0 so that callers can return its result directly as their own failure.
int Fail(const KeMachineContext& context, const char* text)
{
    context.MessageBox(text, kCaption);
    return 0;
}

// Sets or clears one bit and keeps the rest. For example, clearing 0x100 from 0x301 leaves 0x201.
void SetFlag(int32_t& flags, int32_t bit, bool on)
{
    flags = on ? flags | bit : flags & ~bit;
}

} // namespace

// Walks all 32 bits of the link mask and retries a refused board once. The retry's result is
// ignored, and the method returns 1 regardless.
int CHeadDrive::EnableDrvSet(int on)
{
    const BrindleApi& dev = m_context.Dev();
    const uint32_t linked = dev.SYS_GetDrvLinkState();
    for (int b = 0; b < 32; ++b)
        if ((linked >> b & 1) && !dev.SYS_EnableDrvSet(b, on)) dev.SYS_EnableDrvSet(b, on);
    return 1;
}

// Sets up each linked board once, reached through the first channel of each head. The board is the
// channel divided by 4, so channel 65 is on board 16. failedDriverBoards is rebuilt on every call.
int CHeadDrive::EnableDrvConnect(int on)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    tag_Printer_Info& info = m_context.Info();
    const uint32_t linked = dev.SYS_GetDrvLinkState();
    m_state.failedDriverBoards = 0;
    // Several heads can share one board; this keeps a board from being set up twice.
    bool done[32] = {};
    for (const MappedChannel& e : ChannelMap(p, kDriverBoardChannels).HeadFirsts()) {
        const int b = int(e.channel / 4);
        if (!(linked >> b & 1) || done[b]) continue;
        dev.SYS_EnableDrvSet(b, 1);
        dev.SYS_EnableDrvCom(b, on);
        Sleep(100);
        // Only this second enable, 100 ms after the first, decides the outcome. A board that fails
        // here is recorded and gets no further queries.
        if (!dev.SYS_EnableDrvCom(b, on)) {
            m_state.failedDriverBoards |= 1u << b;
            continue;
        }
        info.dwDrvInfo[b] = dev.SYS_QueryDrvInfomation(b, 0);
        info.dwDrvVcom[b] = uint32_t(dev.SYS_GetDrvVcomState(b));
        // The kind word is read until two readings in a row agree (at most three readings).
        const uint32_t first = dev.SYS_QueryDrvInfomation(b, 31) & 0xFFF0;
        const uint32_t second = dev.SYS_QueryDrvInfomation(b, 31) & 0xFFF0;
        bool agreed = first == second;
        if (!agreed) agreed = (dev.SYS_QueryDrvInfomation(b, 31) & 0xFFF0) == second;
        // Only an agreed kind word of 0x160 marks the board. These marks are only ever set here,
        // never cleared. They later decide Vcom control, the extra 2 V and the channel-pair
        // sharing in SetRicohGray.
        if (agreed && second == 0x160) {
            m_state.board160[b] = 1;
            m_state.boardKind[b] = 2;
            info.dwDrvKind160[b] = 1;
        }
        unsigned id = 0;
        info.dwDrvMcuVer[b] = m_context.Mcu().ReadBoardId(&id, b) ? id : 0;
        // Closes the setting mode opened above and sets the board's delay to 1 for marked boards
        // and 0 otherwise.
        dev.SYS_EnableDrvSet(b, 0);
        dev.SYS_SetDrvDelay(b, m_state.board160[b]);
        done[b] = true;
        if (on) Sleep(100);
    }
    info.dwDrvLinkMask = linked;
    return 1;
}

// Switching off is refused while print state 0 is nonzero; the method then returns 0 and leaves
// vcomState untouched. Only linked, marked boards are driven. Switching on repeats four rounds,
// each with up to three tries 1 ms apart. The extra argument is passed as on only when nVcomExtra
// is set.
int CHeadDrive::EnableRicohVcomOut(int on, int mode)
{
    const BrindleApi& dev = m_context.Dev();
    if (!on && dev.IMG_GetPrintState(0) != 0) return 0;
    m_state.vcomState = on;
    m_context.Module().vcomMode = mode;
    const uint32_t linked = dev.SYS_GetDrvLinkState();
    const int extra = m_context.Param().nVcomExtra ? on : 0;
    for (int b = 0; b < 32; ++b) {
        if (!(linked >> b & 1) || !m_state.board160[b]) continue;
        for (int round = 0; round < (on ? 4 : 1); ++round) {
            if (round) Sleep(1);
            dev.SYS_EnableDrvSet(b, 1);
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (attempt) Sleep(1);
                if (dev.SYS_EnableDrvVcomOut(b, on, mode, extra)) break;
            }
        }
    }
    return 1;
}

int CHeadDrive::PH_UpdateTemperature()
{
    return m_context.Mcu().UpdateTemperature();
}

// A channel's standard voltage is replaced only when its override is at least 1 V; other channels
// keep their last value. waveReloadForced makes the next SetPhGrayMode download even under an
// unchanged stamp.
int CHeadDrive::VT_UpdateStdVoltage()
{
    const tag_PRINT_PARAM& p = m_context.Param();
    CMcuVTObj& mcu = m_context.Mcu();
    mcu.BeginVoltageUpdate();
    m_state.waveReloadForced = 1;
    uint32_t boards = 0;
    // Every entry below 256, whether or not the channel count reaches it.
    for (const MappedChannel& e : ChannelMap(p, ChannelMap::kMaxChannels).All()) {
        const uint32_t c = e.channel;
        if (p.fVoltage[c] >= 1.0f) m_state.stdVoltage[c] = p.fVoltage[c] + p.fVoltage2[c];
        // The board mask covers only marked boards below 32, since only they take standard
        // voltages.
        if (c / 4 < 32 && m_state.board160[c / 4]) boards |= 1u << (c / 4);
    }
    // Vcom mode 0 is used while voltages are sent, and mode 1 only after the microcontroller
    // accepts them. EnableDrvSet(0) then closes setting mode on every linked board.
    EnableRicohVcomOut(1, 0);
    const int result = mcu.SendStdVoltage(m_state.stdVoltage, boards);
    if (result == 1) EnableRicohVcomOut(1, 1);
    EnableDrvSet(0);
    return result;
}

int CHeadDrive::VT_RefreshData()
{
    CMcuVTObj& mcu = m_context.Mcu();
    // Runs one read up to four times, 100 ms apart, and stops at the first success.
    auto attempts = [](auto step) {
        for (int i = 0; i < 4; ++i) {
            if (i) Sleep(100);
            if (step()) return true;
        }
        return false;
    };
    bool ok = attempts([&mcu] { return mcu.ReadHeadStatus(); });
    ok = attempts([&mcu] { return mcu.ReadExtraData(); }) && ok;
    // While ReCalRicohVolLKT is running, returns 0 before reading head data, which the measurement
    // reads itself.
    if (m_state.voltageRecalcRunning) return 0;
    ok = attempts([&mcu] { return mcu.ReadHeadData(0); }) && ok;
    return ok ? 1 : 0;
}

int CHeadDrive::VT_EnableVolAdj(int on)
{
    return m_context.Mcu().EnableVolAdj(on);
}

int CHeadDrive::VT_SetADstdVol(float volts)
{
    // Only voltages strictly between 3.0 and 3.5 reach EnterIdleMode; the result is 1 either way.
    if (volts > 3.0f && volts < 3.5f) EnterIdleMode(volts);
    return 1;
}

int CHeadDrive::CheckPhVoltageIsOk()
{
    // Marks the head voltage as acceptable without any check.
    m_context.Module().headVoltageOk = 1;
    return 1;
}

int CHeadDrive::LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags)
{
    m_context.Dev().IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    m_context.Dev().IMG_SetPrintState(0, 3);
    return m_context.Mcu().LoadKJ4WaveForm(file, subBoard, headMask, flags);
}

int CHeadDrive::GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2])
{
    return m_context.Mcu().GetWaveFormData(subBoard, head, buffers);
}

// Returns early when the same stamp, set and mode are already loaded, unless a reload is forced.
// Otherwise it connects the boards and either sends only new gray parameters or downloads the
// whole set through SetRicohGray.
int CHeadDrive::SetPhGrayMode(unsigned grayMode, int force, int)
{
    const BrindleApi& dev = m_context.Dev();
    tag_PRINT_PARAM& p = m_context.Param();
    KeModuleState& module = m_context.Module();
    const unsigned a = grayMode;

    dev.IMG_SetPrintState(0, 3);
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    for (int g = 0; g < 4; ++g)
        if (module.headGroupMask >> g & 1) dev.IMG_SetColDataLen(int(m_state.colDataLen[g] * a), g);

    if (a != m_state.grayMode || force) {
        // Splits 1e9 / hz into a quotient and a remainder. For example, 10000 Hz gives 100000 and
        // 0.
        const uint32_t hz = a > 1 || force ? p.nGreyFireHz : p.nMaxFireHz;
        // The block promises at least 1,000 Hz; a zero there would divide by zero.
        if (hz) dev.SYS_SetFireInteVal(int(1000000000u / hz), int(1000000000u % hz));
    }

    // Mode 0 or 1 takes set 0, mode 2 takes set 1, and every higher mode takes set 2. Mode 1 with
    // force takes set 1.
    unsigned s = a <= 2 ? (a ? a - 1 : 0) : 2;
    if (a == 1 && force) s = 1;
    const tag_GHWAVETIMESEG* set = WaveSet(p, s);

    m_state.waveAlreadyLoaded = 0;
    const bool sameStamp = p.dwWaveStamp == module.lastWaveStamp;
    if (sameStamp && s == module.lastWaveSet && a == m_state.grayMode) {
        m_state.waveAlreadyLoaded = 1;
        if (!m_state.waveReloadForced) return 1;
    }

    EnableDrvConnect(1);
    Sleep(500);

    uint32_t timing = set->dwGrayTiming;
    // For example, timing word 0x1C1 has 7 in bits 6..8, giving 7 * 584 = 4088.
    if (force && a == 1) timing = ((timing >> 6) & 7) * 584; // the field of bits 6..8 in all four places from bit 3

    dev.SYS_EnableMovSet(1, module.headGroupMask);

    // Set 1 is already loaded under this stamp and only the mode differs, so only the gray
    // parameters are sent, with the derived timing. lastWaveSet and waveReloadForced stay as they
    // were.
    if (s == 1 && s == module.lastWaveSet && sameStamp && a != m_state.grayMode) {
        if (!dev.SYS_SetRicohGrayParam(int(a), int(set->dwGrayMode), timing, module.headGroupMask))
            return Fail(m_context, "9");
        m_state.grayMode = a;
        return 1;
    }

    // Stamp, set and reload flag are recorded only after SetRicohGray succeeds. Any failure
    // therefore makes the next call download again.
    if (!dev.SYS_SetRicohGrayParam(int(a), int(set->dwGrayMode), set->dwGrayTiming, module.headGroupMask))
        return Fail(m_context, "7");
    if (!SetRicohGray(a, set)) return 0;
    module.lastWaveStamp = p.dwWaveStamp;
    module.lastWaveSet = s;
    m_state.grayMode = a;
    m_state.waveReloadForced = 0;
    return 1;
}

// Switches Vcom off, then downloads each mapped channel's 64-step waveform for its colour's table.
// Each channel is verified by CRC, and the whole channel is resent on a mismatch. Finally the
// standard voltages are sent and Vcom is switched back on.
int CHeadDrive::SetRicohGray(unsigned grayMode, const tag_GHWAVETIMESEG* set)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    tag_Printer_Info& info = m_context.Info();
    KeModuleState& module = m_context.Module();

    if (!dev.SYS_SetRicohGrayParam(int(grayMode), int(set->dwGrayMode), set->dwGrayTiming, module.headGroupMask))
        return Fail(m_context, "1");

    const uint32_t linked = dev.SYS_GetDrvLinkState();
    // Vcom stays off while waveforms are written.
    EnableRicohVcomOut(0, 0);
    uint32_t boards160 = 0;
    bool channelDone[256] = {};
    bool boardDone[64] = {};

    const ChannelMap map(p);
    unsigned t = 0;
    // White takes table 6 and varnish table 7. The first six colours take their own index. A later
    // colour that is neither white nor varnish reuses the previous colour's table.
    for (int j = 0; j < map.Colours(); ++j) {
        const uint8_t kind = p.ColourKind[j];
        if (kind & layer_kind::kWhite)
            t = 6;
        else if (kind & layer_kind::kVarnish)
            t = 7;
        else if (j < 6)
            t = j;
        const tag_GHWAVETABLE& table = set->Table[t];
        for (const MappedChannel& e : map.OfColour(j)) {
            uint32_t c = e.channel;
            const uint32_t b = c / 4;
            // An unlinked board gets no traffic at all: its channels are only marked.
            if (!(linked >> b & 1)) {
                // An unlinked board's standard voltage is still kept, so it is current once the
                // board links.
                m_state.stdVoltage[c] = (p.fVoltage[c] >= 1.0f ? p.fVoltage[c] : table.fBaseVoltage) + p.fVoltage2[c];
                info.nHeadFlags[c] |= kFlagUnlinked;
                continue;
            }
            SetFlag(info.nHeadFlags[c], kFlagUnlinked, false);
            if (!dev.SYS_EnableDrvSet(int(b), 1)) return Fail(m_context, "8");
            // Uses the override when it is at least 1 V, otherwise the table base, plus the
            // offset. For example, channel 1's override of 21.5 V plus offset 0 gives 21.5 V.
            float v = (p.fVoltage[c] >= 1.0f ? p.fVoltage[c] : table.fBaseVoltage) + p.fVoltage2[c];
            m_state.stdVoltage[c] = v;
            // Marked boards store the plain voltage but get their range 2 V higher. Kind 2 clears
            // bit 0 of the channel, so channel 5 is written as channel 4 and then skipped as
            // already done. When the waveform counts as loaded, these channels are not rewritten.
            if (b < 32 && m_state.board160[b]) {
                boards160 |= 1u << b;
                v += 2.0f;
                if (m_state.boardKind[b] == 2) c &= 0xFE;
                if (m_state.waveAlreadyLoaded) continue;
            }
            if (channelDone[c]) continue;
            if (!dev.SYS_SetRicohVoltageRange(int(c), v, 0.0f)) return Fail(m_context, "2");

            for (int attempt = 1;; ++attempt) {
                // The segment data as sent: the step words the device layer hands back, 4 bytes each.
                uint32_t words[64] = {};
                int refused = 0;
                float previous = v;
                // Eight segments of eight points give the 64 steps, numbered seg * 8 + l.
                for (int seg = 0; seg < 8; ++seg) {
                    const tag_GHWAVESEG& segment = table.Seg[seg];
                    float slack = 0.0f;
                    for (int l = 0; l < 8; ++l) {
                        const float target = v * segment.fFactor[l];
                        float width = segment.fWidth[l];
                        float value;
                        if (width > 0.0f) {
                            // The value is the slope from the last real target. For example, with
                            // v = 20, factors 0.125 then 0.25 and width 0.25, the second point
                            // gives (5 - 2.5) / 0.25 = 10.
                            value = (target - previous) / width;
                            previous = target;
                        } else {
                            // A zero-width point becomes a flat 0.1 and adds 0.1 to slack.
                            // previous is left alone, so the next slope spans from the last real
                            // point.
                            slack += 0.1f;
                            value = 0.0f;
                            width = 0.1f;
                        }
                        // A flat last point after skipped points gives back the slack when it is
                        // smaller than the width. If the width is still above 0.3, it is reduced
                        // by a further 0.175.
                        if (l == 7 && slack > 0.0f && value == 0.0f) {
                            if (slack < width) width -= slack;
                            if (width > 0.3f) width -= 0.175f;
                        }
                        // The first step is always flat and lasts at least 0.5.
                        if (seg == 0 && l == 0) {
                            width = width > 0.5f ? width : 0.5f;
                            value = 0.0f;
                        }
                        const int step = seg * 8 + l;
                        if (!dev.SYS_SetRicohWaveSegParam(int(c), step, value, width, &words[step])) ++refused;
                    }
                    // MN values go only with the board's first channel, retried once after 1 ms.
                    // For example, dwBits 0xF0 is sent as 0x0F.
                    if (!boardDone[b]) {
                        const int mn = int(~segment.dwBits & 0xFF);
                        if (!dev.SYS_SetRicohWaveMNValue(int(c), seg, mn)) {
                            Sleep(1);
                            if (!dev.SYS_SetRicohWaveMNValue(int(c), seg, mn)) ++refused;
                        }
                    }
                }
                // Marked before verifying; a failing verify ends the whole function anyway.
                channelDone[c] = true;
                boardDone[b] = true;
                SetFlag(info.nHeadFlags[c], kFlagRefused, refused != 0);
                // A refusal ends the download with box "3" before any CRC check.
                if (refused) return Fail(m_context, "3");

                // The step words are laid out least significant byte first, 256 bytes in all, as
                // the CRC is computed over them.
                uint8_t bytes[256];
                for (int i = 0; i < 64; ++i)
                    for (int k = 0; k < 4; ++k)
                        bytes[4 * i + k] = uint8_t(words[i] >> (8 * k));
                const uint32_t expected = dev.SYS_CalDataCrc(bytes, int(sizeof bytes));
                SetFlag(info.nHeadFlags[c], kFlagCrcMismatch, false);
                (void)dev.SYS_GetRicohWaveSegDataCrc(int(c)); // the first reading is stale
                // At most two fresh readings are taken, 1 ms apart. After a second mismatch the
                // flag is set and the whole waveform is resent, up to kDownloadAttempts passes.
                if (dev.SYS_GetRicohWaveSegDataCrc(int(c)) == expected) break;
                Sleep(1);
                if (dev.SYS_GetRicohWaveSegDataCrc(int(c)) == expected) break;
                info.nHeadFlags[c] |= kFlagCrcMismatch;
                Sleep(1);
                if (attempt == kDownloadAttempts) {
                    char text[64];
                    // The text gives board, channel and the link mask in hex.
                    std::snprintf(text, sizeof text, "CRC ERR:%u-%u  %X", b, c, dev.SYS_GetDrvLinkState());
                    Logf(LogLevel::Warning, "kestrin", "waveform of channel %u does not verify", c);
                    return Fail(m_context, text);
                }
            }
        }
    }

    // On success Vcom goes to mode 1. On failure Vcom is switched off and box "4" is shown.
    // Setting mode is closed on every path.
    EnableRicohVcomOut(1, 0);
    EnableDrvSet(0);
    if (m_context.Mcu().SendStdVoltage(m_state.stdVoltage, boards160) == 1) {
        EnableRicohVcomOut(1, 1);
        EnableDrvSet(0);
        return 1;
    }
    EnableRicohVcomOut(0, 0);
    EnableDrvSet(0);
    return Fail(m_context, "4");
}

// Returns 0 without writing out when there is no table, its state is 0, or the channel is out of
// range or was not measured.
int CHeadDrive::GetRicohVolSetVal(unsigned channel, float volts, int* out)
{
    const tag_WaveVolAdjLKT* table = m_state.voltageTable;
    if (!table || !table->dwState || channel >= unsigned(kVolLktChannels) || !table->bMeasured[channel]) return 0;
    // Every voltage outside the table, below its lowest or at or above its highest, takes the last entry.
    const float index = table->fStep > 0 ? (volts - table->fLowest) / table->fStep : -1.0f;
    int i = kVolLktEntries - 1;
    if (index >= 0 && volts < table->fHighest && index < float(kVolLktEntries)) i = int(index);
    if (out) *out = table->nSetting[channel][i];
    return 1;
}

// Builds the table in a local copy and steps all channels through 128 driver settings, reading
// head data at each. It then inverts each channel's readings into a setting per 0.1 V. The shared
// table is overwritten only when no abort occurred and at least one channel was measured.
int CHeadDrive::ReCalRicohVolLKT(int* progress, int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const tag_Printer_Info& info = m_context.Info();
    if (progress) *progress = 0;
    if (!m_state.voltageTable) return 0;
    m_state.voltageRecalcRunning = 1;

    auto local = std::make_unique<tag_WaveVolAdjLKT>();
    std::memset(local.get(), 0, sizeof *local);
    local->fLowest = 0.0f;
    local->fHighest = 24.0f;
    local->fStep = 0.1f;

    for (const MappedChannel& e : ChannelMap(p).All()) {
        const uint32_t c = e.channel;
        // One board refusing setting mode ends the whole measurement with nothing changed.
        if (!dev.SYS_EnableDrvSet(int(c / 4), 1)) {
            m_state.voltageRecalcRunning = 0;
            return 0;
        }
        local->bMeasured[c] = 1;
    }

    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    dev.IMG_SetPrintState(0, 3);

    bool partial = false;
    auto readings = std::make_unique<float[][kLevels]>(kVolLktChannels);
    for (int k = 0; k < kLevels; ++k) {
        const int setting = k * kLevelStep < kMaxSetting ? k * kLevelStep : kMaxSetting;
        for (int c = 0; c < kVolLktChannels; ++c) {
            if (!local->bMeasured[c]) continue;
            // A setting refused twice drops the channel for all remaining levels and makes the
            // table partial.
            if (dev.SYS_SetRicohVoltageRange2(c, setting, 0)) continue;
            Sleep(1);
            if (dev.SYS_SetRicohVoltageRange2(c, setting, 0)) continue;
            Logf(LogLevel::Warning, "kestrin", "voltage measurement leaves channel %d out: its setting is refused", c);
            partial = true;
            local->bMeasured[c] = 0;
        }
        if (!m_context.Mcu().ReadHeadData(0)) {
            Sleep(1);
            if (!m_context.Mcu().ReadHeadData(0)) {
                m_state.voltageRecalcRunning = 0;
                return 0;
            }
        }
        for (int c = 0; c < kVolLktChannels; ++c)
            std::memcpy(&readings[c][k], &info.nHeadReading[c], 4);
        // Progress reaches at most 89 during the levels; level 64 reports 45.
        if (progress) *progress = k * 90 / kLevels;
        // An abort leaves the shared table as it was, forces a reload and restores the current
        // gray mode.
        if (KeAborted(abort)) {
            m_state.waveReloadForced = 1;
            m_state.voltageRecalcRunning = 0;
            SetPhGrayMode(m_state.grayMode, 0, 0);
            return 0;
        }
    }

    bool any = false;
    for (int c = 0; c < kVolLktChannels; ++c) {
        if (!local->bMeasured[c]) continue;
        any = true;
        const float* r = readings[c];
        int n = 0;
        for (int i = 0; i < kVolLktEntries; ++i) {
            const float volts = local->fLowest + float(i) * local->fStep;
            if (!(volts < local->fHighest)) break;
            // n only moves forward, so each channel's readings are treated as rising with the
            // setting.
            while (n < kLevels && r[n] < volts)
                ++n;
            int32_t& out = local->nSetting[c][i];
            // Above every reading the entry takes the top level's setting, 1016.
            if (n == kLevels) {
                out = kLevelStep * (kLevels - 1);
                continue;
            }
            // Interpolates linearly between levels lower and n. For example, with r[9] = 10.0,
            // r[10] = 10.8 and 10.3 V, the slope is 0.1 per setting and the entry is 72 + 3 + 0.4,
            // truncated to 75. At or below the first reading the entry is 0.
            const int lower = n < 1 ? 0 : n - 1;
            out = lower * kLevelStep;
            const float slope = (r[n] - r[lower]) / float(kLevelStep);
            if (n != lower && slope > 0) out = int(float(out) + (volts - r[lower]) / slope + 0.4f);
        }
    }

    // Set even when nothing was measured, so the next gray mode call downloads again.
    m_state.waveReloadForced = 1;
    if (progress) *progress = 100;
    m_state.voltageRecalcRunning = 0;
    if (!any) return 0;
    // State 2 marks a table with channels left out; GetRicohVolSetVal refuses those channels.
    local->dwState = partial ? 2 : 1;
    std::memcpy(m_state.voltageTable, local.get(), sizeof *local);
    m_state.voltageTable->bComputed = 1;
    // Downloads the waveforms again under the current gray mode now that the measurement is over.
    SetPhGrayMode(m_state.grayMode, 0, 0);
    return 1;
}
