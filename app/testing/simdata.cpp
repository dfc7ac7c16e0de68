#include "app/testing/simdata.h"

#include "common/channel_map.h"
#include "common/checksum.h"
#include "common/pcs_file.h"
#include "common/print_param.h"
#include "jobdriver/testing/kit_calibration.h"
#include "jobdriver/testing/machine_profile.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// What a channel-map entry that names no channel holds in the profile's block.
constexpr uint32_t kNoChannel = 0xFFFF;

std::vector<uint8_t> Bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    return {p, p + size};
}

void CopyText(char* to, size_t size, const std::string& text)
{
    std::memset(to, 0, size);
    std::memcpy(to, text.data(), std::min(text.size(), size - 1));
}

// Encoder counts as the set's micrometres, which the main program turns back into the same counts.
int32_t CountsToMicrometres(int32_t counts, float xDpi)
{
    return int32_t(std::lround(double(counts) * 25400.0 / double(xDpi)));
}

// The configuration set of the block: the header of the machine and one record, the current one, of its heads.
PcsSet SimPrinterSet(const MachineProfile& profile, const tag_PRINT_PARAM& p)
{
    PcsSet set;
    tag_PCSHeader& h = set.header;
    PcsInitHeader(h);
    h.dwVersion = kPcsVersion;
    h.fEncoderDpi = p.fXDpi;
    h.nControlGroups = p.nHeadGroups;
    h.nMaxFireHz = p.nMaxFireHz;
    h.nFirePulseWidth = p.nFirePulseWidth;
    h.nCurrentRecord = 0;
    h.nChannelCount = p.nChannelCount;
    CopyText(h.szComment, sizeof h.szComment, profile.name);
    h.dwOptions = (p.bGroupJoint ? 0 : kPcsOptGroupIndependent) | (p.bHeadsFlipped ? kPcsOptVerticalReverse : 0) |
                  ((p.dwMotionFlags & 0x40) ? kPcsOptPhaseReverse : 0) | (p.bHomeRight ? kPcsOptHomeRight : 0) |
                  (p.dwConfigOptions & 0xF700u);
    h.fCalibDpi = p.fCalibDpi;
    h.nHeadCount = uint32_t(profile.colours * profile.groups);
    h.nHeadType = p.nHeadType;
    h.nAppType = p.nAppType;
    h.nRowsUnit = 1;
    h.nMachineType = p.nMachineType;
    h.nGreyFireHz = p.nGreyFireHz;
    h.nInkSupplyCount = p.nInkSupplyCount4;
    h.nEncoderSource = p.nEncoderSource;

    auto record = std::make_unique<tag_PrintHeadOpt>();
    tag_PrintHeadOpt& r = *record;
    PcsInitRecord(r, profile.name.c_str());
    r.fHeadDpi = p.fYDpi;
    for (int i = 0; i < 24; ++i)
        r.dwPassRow[i] = p.dwPassTable[i];
    r.nColours = p.nColours;
    r.nGroups = p.nGroups;
    r.nJetsPerGroup = p.nJetsPerGroup;
    r.nSplitCount = p.nSplitCount;
    r.nCombType = p.nCombType;
    r.nDataLines = p.nDataLines;
    r.nDataLineOffset = p.nDataLineOffset;
    r.nSpotColours = p.nSpotColours;
    r.nJetRate = p.nJetRate;
    // The heads: each mapped channel at its entry, in use, with its offset pair as the set keeps positions.
    for (uint32_t& entry : r.dwChannel)
        entry = kNoChannel;
    // The ink tanks: each channel's tank holds the ink of the colour it prints, which the ink indicator shows.
    ChannelMap(p).ForEach([&](const MappedChannel& m) {
        if (m.channel < 16) h.dwTankTable[m.channel] = uint32_t(m.colour);
    });
    ChannelMap(p).ForEach([&](const MappedChannel& m) {
        const int e = (m.colour * 8 + m.group) * 16 + m.split;
        r.dwChannel[e] = m.channel;
        r.dwChannelInUse[m.channel] = 1;
        for (int t = 0; t < 2; ++t) {
            r.nPosA[e][t] = CountsToMicrometres(p.nChannelXOffset[m.colour][m.group][m.split][t], p.fXDpi);
            r.nPosB[e][t] = r.nPosA[e][t];
        }
    });
    for (int c = 0; c < profile.colours; ++c)
        for (int g = 0; g < profile.groups; ++g) {
            r.nHeadYOffset[c * 8 + g] = p.nHeadYOffset[c][g] / 48;
            r.dwHeadWord[c * 8 + g] = uint32_t(p.nHeadYOffset[c][g]);
        }
    static const char* const kNames[] = {"C", "M", "Y", "K", "Lc", "Lm", "W", "V"};
    static const uint32_t kRgb[] = {0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFF80, 0xFF80FF, 0xFFFFFF, 0xC0C0C0};
    for (int s = 0; s < 16; ++s) {
        if (s < 8 && s < profile.colours) {
            CopyText(r.szColourName[s], sizeof r.szColourName[s], kNames[s]);
            r.dwColourRGB[s] = kRgb[s];
        }
        r.ColourKind[s] = p.ColourKind[s];
        r.InkId[s] = p.InkChannel[s];
        r.DataIndex[s] = p.ColourPlane[s];
        r.bReserved45016[s] = p.PurgeBit[s];
    }
    set.records.push_back(r);
    return set;
}

} // namespace

void SimPrinterParam(const MachineProfile& profile, tag_PRINT_PARAM& param)
{
    FillProfileParam(profile, param);
    const KitBidirCalibration& calibration = CalibrateBidirectional(profile);
    if (calibration.ok) StoreBidirectionalOffset(param, calibration.stored);
    // The sources the main program derives the head offsets from (the per-head base values and both calibration
    // sets, at every speed: the second serves jobs of more than one bit a dot), so that the derived offsets come
    // out as the block has them: their minima are 0 on the profiles' ideal machines.
    ChannelMap(param).ForEach([&](const MappedChannel& m) {
        for (int speed = 0; speed < 3; ++speed)
            for (int t = 0; t < 2; ++t) {
                param.nCalib0[speed][m.channel][t] = param.nChannelXOffset[m.colour][m.group][m.split][t];
                param.nCalib1[speed][m.channel][t] = param.nChannelXOffset[m.colour][m.group][m.split][t];
            }
    });
    for (int c = 0; c < profile.colours; ++c)
        for (int g = 0; g < profile.groups; ++g)
            param.nHeadBase[c][g] = param.nHeadYOffset[c][g];
    param.dwChecksum = CalcParamSum(&param, uint32_t(offsetof(tag_PRINT_PARAM, dwChecksum)));
}

MachineProfile SimPrinterProfile()
{
    MachineProfile profile = WithCalibrationTable(*FindMachineProfile("S-small"));
    // The head type of its simulated head-driver boards (four channels to a board and to a head, two voltages and
    // two temperatures), so that the head pages show the boards as they are: two colours to a head.
    profile.headType = 7;
    return profile;
}

std::map<std::string, std::vector<uint8_t>> SimPrinterFiles(const MachineProfile& profile)
{
    auto param = std::make_unique<tag_PRINT_PARAM>();
    SimPrinterParam(profile, *param);
    std::map<std::string, std::vector<uint8_t>> files;
    files["sysparam.cfg"] = Bytes(param.get(), sizeof *param);
    files["sysparam.cfg.dat"] = files["sysparam.cfg"];
    files["PCS.pcm"] = PcsEncode(SimPrinterSet(profile, *param), PcsSumRule::Plain);
    const std::string scenario = ProfileScenarioText(profile) +
                                 "# the printed sheet, written when the program ends (relative to its working folder)\n"
                                 "sheet_at_exit = " +
                                 std::string(kSimPrinterSheetFolder) + "\n";
    files[kSimPrinterScenarioName] = Bytes(scenario.data(), scenario.size());
    return files;
}
