/*
 * Reads the configuration at start-up into collaborators held by reference. LoadConfigFiles first
 * loads the parameter block, then has LoadPrinterConfig copy PCS.pcm's header and current record
 * into that block, the machine configuration and the start state. The block's defaults are written
 * only when the block itself failed to load. A failed set also holds the settings' saves. Whatever
 * happened, the head offsets, file filter, error texts and media data are then loaded, and each
 * failure sets one config_missing bit.
 */
#include "app/core/config_load.h"

#include "app/core/config_set.h"
#include "app/core/data_files.h"
#include "app/core/internal/app_log.h"
#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/settings_file.h"
#include "app/core/start_state.h"
#include "app/formats/error_texts.h"
#include "app/formats/oem_info.h"
#include "common/channel_map.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/ui/wnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Sets from this version carry the option bits 8..10 of the option word themselves.
constexpr uint32_t kPcsOwnOptionBitsVersion = 0x20161201;
// Sets from this version name their encoder source.
constexpr uint32_t kPcsEncoderSourceVersion = 0x20180102;
// Without a named encoder source: machines above this X resolution use encoder 1 (0), others the printer board's.
constexpr float kEncoderSourceDpiLimit = 5000.0f;
// Header fire rates below this are raised to it, so a set's 900 Hz becomes 1000.
constexpr uint32_t kMinFireHz = 1000;
// A calibration resolution below this is replaced by kDefaultCalibDpi, so a set's 400 becomes 720.
constexpr float kMinCalibDpi = 500.0f;
constexpr float kDefaultCalibDpi = 720.0f;
// The record's channel map is taken together with the bytes after it, over both channel maps of the block
// (the second map then holds the record's channel flags and what follows them).
constexpr size_t kChannelCopyBytes = 16384;
static_assert(offsetof(tag_PRINT_PARAM, dwChannelMap) + kChannelCopyBytes <= sizeof(tag_PRINT_PARAM));
static_assert(offsetof(tag_PrintHeadOpt, dwChannel) + kChannelCopyBytes <= sizeof(tag_PrintHeadOpt));
// The single kSlotBytes copy from ColourKind relies on equal distances in both structures, so that
// the record's DataIndex lands on the block's ColourPlane.
static_assert(offsetof(tag_PRINT_PARAM, ColourPlane) - offsetof(tag_PRINT_PARAM, ColourKind) ==
              offsetof(tag_PrintHeadOpt, DataIndex) - offsetof(tag_PrintHeadOpt, ColourKind));
constexpr size_t kSlotBytes = 64; // colour kinds, ink ids, data indices and the reserved bytes of the 16 slots

// Yields exactly 0 or 1, so the result can be XORed with 1 or shifted into a single bit position.
uint32_t Bit(uint32_t word, uint32_t mask)
{
    return (word & mask) != 0 ? 1u : 0u;
}

} // namespace

BOOL CConfigLoad::LoadPrinterConfig(BOOL bSetDefaults)
{
    const std::string path = JoinPath(m_files.AppDir(), "PCS.pcm");
    // Returning here leaves the block and the machine configuration untouched. A bad checksum or a
    // missing file changes nothing in the block.
    if (!m_configSet.LoadFromFile(path.c_str()) || !m_configSet.GetHeader()) return FALSE;
    const tag_PCSHeader& h = *m_configSet.GetHeader();
    tag_PRINT_PARAM& p = m_settings.MutableParam();
    const uint32_t opt = h.dwOptions;

    // The X resolution is taken on every load. Only the fields under bSetDefaults depend on
    // whether the block was loaded.
    p.fXDpi = h.fEncoderDpi;
    if (bSetDefaults) {
        p.nXJogDots = 3200;
        p.nXZeroOffset = 200;
        p.fCleanPosMm = 100.0f;
        p.nFirePulseWidth = h.nFirePulseWidth;
        // The edge offset is the encoder resolution truncated to dots, so 254.0 gives 254.
        p.nEdgeOffset = static_cast<int32_t>(h.fEncoderDpi);
    }

    // The XOR inverts the flag: groups are joint unless the set marks them independent.
    p.bGroupJoint = Bit(opt, kPcsOptGroupIndependent) ^ 1u;
    p.nChannelCount = h.nChannelCount;
    p.nMaxFireHz = std::max(h.nMaxFireHz, kMinFireHz);
    p.nGreyFireHz = std::max(h.nGreyFireHz, kMinFireHz);
    p.nHeadType = h.nHeadType;
    p.nMachineType = h.nMachineType;
    p.nAppType = h.nAppType;
    p.nInkSupplyCount = h.nInkSupplyCount;
    // Only 2 to 4 control groups are kept; 0, 1 or 5 all become 1.
    p.nHeadGroups = h.nControlGroups >= 2 && h.nControlGroups <= 4 ? h.nControlGroups : 1;
    p.bHomeRight = Bit(opt, kPcsOptHomeRight);
    m_startState.SetRollModeSupported(Bit(opt, kPcsOptRollAndFlat));
    p.bHeadsFlipped = Bit(opt, kPcsOptVerticalReverse);
    // At least 4, so a header value of 2 gives 4.
    p.nInkSupplyCount4 = std::max(h.nInkSupplyCount, 4u);
    // Clears bit 6, then sets it from the phase-reverse option; all other motion bits are kept.
    // Worked case: 0xFFFFFFBF becomes 0xFFFFFFFF.
    p.dwMotionFlags = (p.dwMotionFlags & ~(1u << 6)) | (Bit(opt, kPcsOptPhaseReverse) << 6);

    // The option word: older sets take the equipment bits 8..11 from the OEM function mask.
    const uint32_t functionMask = m_oem.GetValue(kOemFunMask);
    uint32_t options = 0;
    // With the OEM function mask at 255, an older set gets 0xF00. A newer set keeps its own three
    // equipment bits and adds the media monitor from mask bit 3.
    if (h.dwVersion >= kPcsOwnOptionBitsVersion) {
        options = opt & (config_opt::kCleaning | config_opt::kCapByHeight | config_opt::kMediaDetection);
        if (functionMask & (1u << 3)) options |= config_opt::kMediaMonitor;
    } else {
        options = (functionMask & 15u) << 8;
    }
    // Without a named source the choice is by resolution: 5080 dpi gives 0, 5000 gives 1.
    if (h.dwVersion >= kPcsEncoderSourceVersion)
        p.nEncoderSource = h.nEncoderSource;
    else
        p.nEncoderSource = p.fXDpi > kEncoderSourceDpiLimit ? 0 : 1;
    if (opt & kPcsOptCarriageLift) options |= config_opt::kHeightDetector;
    if (opt & kPcsOptGroupIndependent) options |= config_opt::kGroupsIndependent;
    if (opt & kPcsOptHomeRight) options |= config_opt::kHomeRight;
    if (m_startState.RollModeSupported()) options |= config_opt::kKeepNotify;
    // These four option bits pass through at their own positions in the option word.
    options |= opt & (kPcsOptUvLamp | kPcsOptDoublePrint | kPcsOptStepByLength | kPcsOptPlc);
    p.dwConfigOptions = options;
    // The same word goes both into the block and into the machine configuration.
    m_machineConfig.SetConfigOptions(options);
    // Without UV lamps the white repeat and white mode are reset even when the block was loaded.
    if (!(options & config_opt::kUvLamps)) {
        p.fWhiteRepeat = 1.0f;
        p.nWhiteMode = 0;
    }

    m_machineConfig.SetCalibDpi(h.fCalibDpi < kMinCalibDpi ? kDefaultCalibDpi : h.fCalibDpi);
    p.fCalibDpi = m_machineConfig.CalibDpi();
    // A rows unit of 0 is taken as 1.
    m_machineConfig.SetRowsUnit(h.nRowsUnit == 0 ? 1 : h.nRowsUnit);
    p.bColourPlaneMap = 1;
    m_machine.ManualMotion().EnableRollMode(static_cast<int>(m_startState.RollModeSupported()));

    // Without a current record only the header fields above are applied.
    if (const tag_PrintHeadOpt* r = m_configSet.GetCurHeadOpt()) {
        // The rows unit is cut to the record's split count, so 5 with 3 splits gives 3; a unit of
        // 1 is left alone.
        if (m_machineConfig.RowsUnit() > 1)
            m_machineConfig.SetRowsUnit(std::min(r->nSplitCount, m_machineConfig.RowsUnit()));
        p.nSpotColours = r->nSpotColours;
        std::memcpy(p.dwPassTable, r->dwPassRow, sizeof p.dwPassTable);
        std::memcpy(reinterpret_cast<uint8_t*>(&p) + offsetof(tag_PRINT_PARAM, dwChannelMap),
                    reinterpret_cast<const uint8_t*>(r) + offsetof(tag_PrintHeadOpt, dwChannel), kChannelCopyBytes);
        std::memcpy(p.dwChannelOn, r->dwChannelInUse, sizeof p.dwChannelOn);
        std::memcpy(p.ColourKind, r->ColourKind, kSlotBytes);
        // Each purge byte is the low byte of the ink id's value.
        for (int i = 0; i < kInkIdEntries; ++i)
            p.PurgeBit[i] = static_cast<uint8_t>(m_machineConfig.InkIds()[i].dwValue);
        // A jet rate of 0 becomes 1, and anything above 2 becomes 2.
        p.nJetRate = std::clamp(r->nJetRate, 1u, 2u);
        p.fYDpi = r->fHeadDpi;
        p.nColours = r->nColours;
        p.nGroups = r->nGroups;
        p.nJetsPerGroup = r->nJetsPerGroup;
        p.nSplitCount = r->nSplitCount;
        p.nCombType = r->nCombType;
        p.nDataLines = r->nDataLines;
        p.nDataLineOffset = r->nDataLineOffset;

        if (bSetDefaults) {
            p.fYStepScale = 1.0f;
            p.fYFeedScale = 1.0f;
            ChannelMap(p, ChannelMap::kMaxChannels).ForEach([&](const MappedChannel& e) {
                // The record's position table is indexed by colour, then group, then split: colour
                // 1, group 2, split 3 gives (8+2)*16+3 = 163. All three calibration rows take both
                // values.
                const int entry = (e.colour * 8 + e.group) * 16 + e.split;
                for (int row = 0; row < 3; ++row)
                    for (int t = 0; t < 2; ++t)
                        p.nCalib0[row][e.channel][t] = r->nPosB[entry][t];
            });
            // The head word table has eight groups per colour, so colour 7, group 7 is entry 63.
            for (uint32_t c = 0; c < r->nColours; ++c)
                for (uint32_t g = 0; g < r->nGroups; ++g)
                    p.nHeadBase[c][g] = static_cast<int32_t>(r->dwHeadWord[c * 8 + g]);
            std::fill(std::begin(p.fStepFactor2), std::end(p.fStepFactor2), 1.0f);
        }

        // Colour slots: the slot map by data index (slots 4 on; an index beyond the map is skipped), the ink-id
        // table's colours by slot.
        // The thumbnails' tables the same way: entry slot takes the slot's display colour.
        tag_PreviewColours colours;
        uint32_t slots[kColourSlots];
        // Starting from identity means a data index that no slot names maps to itself.
        for (int i = 0; i < kColourSlots; ++i)
            slots[i] = uint32_t(i);
        for (uint32_t slot = 4; slot < r->nColours && slot < uint32_t(kColourSlots); ++slot) {
            colours.Composition[slot] = PreviewCompositionOf(r->dwColourRGB[slot]);
            // A data index outside the slot map, such as 200, is skipped; only the preview
            // composition is set for that slot.
            if (r->DataIndex[slot] < kColourSlots) {
                slots[r->DataIndex[slot]] = slot;
                colours.PlaneMap[r->DataIndex[slot]] = slot;
            }
        }
        m_machineConfig.SetPreviewColours(colours);
        m_machineConfig.SetSlotMap(slots);
        for (uint32_t slot = 0; slot < r->nColours; ++slot)
            m_machineConfig.SetInkColour(int(slot), r->dwColourRGB[slot]);
    }

    // Both image sources get the new X resolution; a null source is skipped.
    for (CImgDataSrc* source : {m_machineConfig.TaskSource(), m_machineConfig.PreviewSource()})
        if (source) source->SetSystemEncDPI(p.fXDpi);
    return TRUE;
}

std::string CConfigLoad::MediumFolder() const
{
    return JoinPath(m_files.AppDir(), "Medium");
}

BOOL CConfigLoad::BuildPrintFilter()
{
    if (!m_machineConfig.TaskSource()) return FALSE;
    std::string filter = "All Support File|*.*|";
    const CRipManager* rips = CImgDataSrc::GetRipMan();
    // Without a RIP manager the filter holds only the catch-all entry.
    for (int i = 0; rips && i < rips->GetRipItemCount(); ++i) {
        const tag_RIPITEM* item = rips->GetRipItemByIndex(i);
        // strnlen keeps reads inside the fixed-size name and extension fields even without a
        // terminator.
        filter += std::string(item->szName, strnlen(item->szName, sizeof item->szName)) + "|*." +
                  std::string(item->szExt, strnlen(item->szExt, sizeof item->szExt)) + "|";
    }
    // The extra bar gives the closing double bar that the MFC file-dialog filter format uses.
    m_files.SetPrintFilter(filter + "|");
    return TRUE;
}

UINT CConfigLoad::LoadConfigFiles()
{
    UINT missing = 0;
    const BOOL params = m_settings.Load(&m_settings.MutableParam());
    if (!params) missing |= config_missing::kParamFile;
    // The set's defaults are written exactly when the parameter block did not load.
    if (!LoadPrinterConfig(!params)) {
        missing |= config_missing::kConfigSet;
        // The block lacks what the set gives it: saved, it would carry that loss into the parameter files.
        m_settings.HoldSaves();
        Log(LogLevel::Warning, kAppLogModule,
            "the configuration set was not read: the parameter files are not written until the operator saves");
    }
    // Head offsets are computed after the set has been copied, and also when it failed.
    m_settings.ComputeHeadOffsets(FALSE, TRUE);
    if (!BuildPrintFilter()) missing |= config_missing::kPrintFilter;
    if (!m_errorTexts.Load(JoinPath(m_files.AppDir(), "INFODES.edl").c_str())) missing |= config_missing::kErrorTexts;

    // The profile's PRINTER RIPPM entry picks the current print mode among the media folder's
    // data.
    m_dataFiles.Load(MediumFolder(), m_profile.GetProfileString("PRINTER", "RIPPM", "DEFAULT").GetString());
    return missing;
}
