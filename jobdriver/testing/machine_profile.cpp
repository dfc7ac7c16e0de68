#include "jobdriver/testing/machine_profile.h"

#include "common/record_flags.h"
#include "common/wave_records.h"
#include "jobdriver/kestrin_context.h"
#include "sim/machine_scenario.h"

#include <memory>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The narrowest table that holds the widest calibration pattern (564 mm) with the start gap and the ramps.
constexpr double kCalibrationTableMm = 600;

// Nozzle rows by which a stacked head overlaps the one before it.
constexpr int kStackedOverlapRows = 8;

int64_t MmToCounts(double mm, float dpi)
{
    return int64_t(std::llround(mm * double(dpi) / 25.4));
}

MachineProfile Full(MachineProfileId id)
{
    MachineProfile p;
    switch (id) {
    case MachineProfileId::S:
        p.name = "S";
        p.description = "entry roll printer: 4 colours, one 400-nozzle head each in 2 lines, 1.6 m, 720 dpi heads";
        p.colours = 4;
        p.groups = 1;
        p.jets = 400;
        p.split = 2;
        p.dataLines = 200;
        p.headGroups = 1;
        p.channels = 8;
        p.nativeXDpi = 720;
        p.yDpi = 360;
        p.widthMm = 1600;
        p.passCount = 8;
        break;
    case MachineProfileId::M:
        p.name = "M";
        p.description = "flatbed: 8 rows, one 1,280-nozzle head each in 4 lines, 2.5 m, 600 dpi heads";
        p.colours = 8;
        p.groups = 1;
        p.jets = 1280;
        p.split = 4;
        p.dataLines = 320;
        p.headGroups = 1;
        p.channels = 32;
        p.nativeXDpi = 600;
        p.yDpi = 600;
        p.widthMm = 2500;
        p.passCount = 4;
        break;
    case MachineProfileId::L:
        p.name = "L";
        p.description = "wide industrial printer: 8 rows of 2 stacked 1,280-nozzle heads in 4 lines, 2 head groups, "
                        "3.2 m, 720 dpi heads";
        p.colours = 8;
        p.groups = 2;
        p.jets = 1280;
        p.split = 4;
        p.dataLines = 320;
        p.headGroups = 2;
        p.channels = 64;
        p.nativeXDpi = 720;
        p.yDpi = 600;
        p.widthMm = 3200;
        p.passCount = 4;
        break;
    }
    p.bitsPerDot = 2;
    p.maxFireHz = 30000;
    // The X encoder counts four times a native dot, as printers' linear scales do: an image at the heads' native
    // resolution prints a column every four counts, and the bidirectional offset (halved by the carriage's
    // arithmetic) corrects in steps finer than a column.
    p.xDpi = p.nativeXDpi * 4;
    p.colourPitch = 256;
    p.linePitch = 16;
    return p;
}

} // namespace

MachineProfile GetMachineProfile(MachineProfileId id, bool small)
{
    MachineProfile p = Full(id);
    if (!small) return p;
    // The same layout with short heads and a narrow table: images of a few hundred pixels, passes of a few
    // thousand columns. The rows stay a multiple of 8 so that a channel block is whole bytes at 1 bit a dot too,
    // and an engine's column of L is not a multiple of 128 bytes (32 channels of 24 rows at 2 bits: 192).
    p.name += "-small";
    p.description = "small " + p.description.substr(0, p.description.find(':')) + " (short heads, 100 mm wide)";
    p.jets = p.split * 24;
    p.dataLines = 24;
    p.widthMm = 100;
    p.travelMarginMm = 20;
    p.colourPitch = 64;
    p.linePitch = 8;
    return p;
}

MachineProfile WithCalibrationTable(MachineProfile profile)
{
    profile.widthMm = std::max(profile.widthMm, kCalibrationTableMm);
    return profile;
}

std::vector<std::string> MachineProfileNames()
{
    return {"S", "M", "L", "S-small", "M-small", "L-small"};
}

std::optional<MachineProfile> FindMachineProfile(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    const bool small = lower.size() == 7 && lower.substr(1) == "-small";
    if (lower.size() != 1 && !small) return std::nullopt;
    switch (lower[0]) {
    case 's':
        return GetMachineProfile(MachineProfileId::S, small);
    case 'm':
        return GetMachineProfile(MachineProfileId::M, small);
    case 'l':
        return GetMachineProfile(MachineProfileId::L, small);
    default:
        return std::nullopt;
    }
}

int ProfileChannel(const MachineProfile& p, int r, int c, int l)
{
    const int perEngine = p.channels / p.headGroups;
    const int stackedPerEngine = std::max(1, p.groups / p.headGroups);
    const int engine = c / stackedPerEngine;
    const int within = c % stackedPerEngine;
    return engine * perEngine + (within * p.colours + r) * p.split + l;
}

int ProfileStackedPitchRows(const MachineProfile& p)
{
    return p.groups > 1 ? p.jets - kStackedOverlapRows : p.jets;
}

int ProfileSwathRows(const MachineProfile& p)
{
    return ProfileStackedPitchRows(p) * (p.groups - 1) + p.jets;
}

int64_t ProfileWidthCounts(const MachineProfile& p)
{
    return MmToCounts(p.widthMm, p.xDpi);
}

int64_t ProfileTravelCounts(const MachineProfile& p)
{
    return MmToCounts(p.widthMm + 2 * p.travelMarginMm, p.xDpi);
}

void FillProfileParam(const MachineProfile& p, tag_PRINT_PARAM& param)
{
    SetPrintParamLoadDefaults(param);
    param.fXDpi = p.xDpi;
    param.fYDpi = p.yDpi;
    param.fCalibDpi = p.nativeXDpi;
    param.nColours = uint32_t(p.colours);
    param.nGroups = uint32_t(p.groups);
    param.nJetsPerGroup = uint32_t(p.jets);
    param.nJetRate = 1; // one data row per nozzle row: the configuration never has 0
    param.nHeadType = p.headType;
    // Calibrated waveforms in each of the three sets (1-bit, 2-level, multi-level), so a job's gray mode loads.
    for (unsigned set = 0; set < 3; ++set) {
        tag_GHWAVETIMESEG& w = *WaveSet(param, set);
        w.dwGrayMode = 1 + set;
        w.dwGrayTiming = 0x1C0u + set;
        for (tag_GHWAVETABLE& t : w.Table) {
            t.fBaseVoltage = 18.0f;
            for (int seg = 0; seg < 3; ++seg) {
                t.Seg[seg].dwBits = 0x0F0u >> seg;
                for (int l = 0; l < 8; ++l) {
                    t.Seg[seg].fWidth[l] = 0.25f;
                    t.Seg[seg].fFactor[l] = 1.0f;
                }
            }
        }
    }
    param.bGroupJoint = p.groups > 1 ? 1 : 0;
    param.bColourPlaneMap = 1;
    param.nSplitCount = uint32_t(p.split);
    param.nDataLines = uint32_t(p.dataLines);
    param.nDataLineOffset = uint32_t(p.leadingRows);
    param.nHeadGroups = uint32_t(p.headGroups);
    param.nChannelCount = uint32_t(p.channels);
    param.nMaxFireHz = p.maxFireHz;
    // The heads fire as fast with two bits a dot as with one; a configuration set always gives at least 1,000 Hz.
    param.nGreyFireHz = p.maxFireHz;
    // The ink estimate's drop weights as every load of the parameter file states them (the same as the pass
    // processor takes for an empty word).
    param.dwDropWeights = 0x150E0707;
    param.nXJogDots = uint32_t(ProfileTravelCounts(p));
    param.fYFeedScale = 1.0f;
    param.fPassStepFactor = 1.0f;

    for (auto& r : param.dwChannelMap)
        for (auto& c : r)
            for (auto& l : c)
                l = 0xFFFF;
    // X offsets of both directions add up to one constant, as on a calibrated bidirectional machine.
    const int64_t farthest = (p.colours - 1) * p.colourPitch + (p.split - 1) * p.linePitch;
    for (int r = 0; r < p.colours; ++r) {
        param.ColourKind[r] = layer_kind::kColour; // every head row prints colour
        param.InkChannel[r] = uint8_t(r);
        param.ColourPlane[r] = uint8_t(r); // each head row prints its own plane, as a configuration set says it
    }
    for (int r = 0; r < p.colours; ++r)
        for (int c = 0; c < p.groups; ++c) {
            // Stacked heads joined along the feed, each overlapping the one before by a few nozzle rows (48 feed
            // units a physical nozzle): the pass processor shares the overlap between them.
            param.nHeadYOffset[r][c] = c * ProfileStackedPitchRows(p) * 48;
            for (int l = 0; l < p.split; ++l) {
                const int ch = ProfileChannel(p, r, c, l);
                param.dwChannelMap[r][c][l] = uint32_t(ch);
                param.dwChannelOn[ch] = 1;
                const int64_t off0 = r * p.colourPitch + l * p.linePitch;
                param.nChannelXOffset[r][c][l][0] = int32_t(off0);
                param.nChannelXOffset[r][c][l][1] = int32_t(farthest - off0);
            }
        }
    for (int i = 0; i < 24; ++i) {
        param.dwPassTable[i] = 1;
        param.fStepFactor[i] = 1.0f;
    }

    // Motion: the zero signal at home, a carriage that reaches its print speed well within the ramp before and
    // after a pass (8,000 counts/s, accelerating over 3 m/s), jobs placed from the carriage's side of the media.
    param.nXZeroOffset = 0;
    // The feed's direction bit turned round: direction 0 feeds the media forward, so each pass lands farther
    // along the sheet in the order of the nozzles.
    param.dwMotionFlags |= motion_flag::kYReverse;
    for (uint32_t& s : param.dwXSpeed)
        s = 8000;
    param.nXDividerMm = 3000;
    // The simulated feed runs at its speed from the first pulse, with no ramp: fast enough that the rest of a
    // step the carriage may start over (half of it) is fed before the carriage has crossed its margin.
    for (uint32_t& s : param.dwYSpeed)
        s = 50000;
    param.nStartMode = 2;
    param.fStartX = 5.0f;
    // The media as a measurement of the simulated machine's media finds them (no edge offset, so the record holds
    // the edges themselves).
    const SimMachineConfig machine = ProfileMachineConfig(p);
    param.nEdgeOffset = 0;
    param.Media.nStartEdge = int32_t(machine.mediaFar);
    param.Media.nFarEdge = int32_t(machine.mediaNear);
    param.Media.nWidth = param.Media.nStartEdge - param.Media.nFarEdge;
    // The sheet is compared with the file: no colour bars beside the image.
    param.bColourBars = 0;
}

SimMachineConfig ProfileMachineConfig(const MachineProfile& p)
{
    SimMachineConfig m;
    const double home = 80000000;
    const double margin = double(MmToCounts(p.travelMarginMm, p.xDpi));
    m.xNegativeLimit = home;
    m.xPositiveLimit = home - double(ProfileTravelCounts(p));
    m.xOvertravel = 2000;
    m.xZero = {home - 1000, home - 900};
    m.xStart = home - margin / 2;
    m.mediaNear = home - margin - double(ProfileWidthCounts(p));
    m.mediaFar = home - margin;
    m.yZero = {-100, 100};
    m.yStart = 1000;
    // The heads at their top, clear of the media for every carriage move before the job lowers them.
    m.heightStart = m.heightTopSensor;
    return m;
}

std::string ProfileScenarioText(const MachineProfile& profile, int xUnit)
{
    auto param = std::make_unique<tag_PRINT_PARAM>();
    FillProfileParam(profile, *param);
    const SimSheetGeometry heads = SimSheetGeometryFromParam(*param, profile.bitsPerDot, xUnit);
    std::string text = "# machine profile " + profile.name + ": " + profile.description + "\n";
    text += "subboard0.present = 1\nsubboard0.kind = 12\nsubboard0.head_kind = 1\nsubboard0.drivers = 0x3\n";
    text += "subboard1.present = 1\nsubboard1.kind = 12\nsubboard1.head_kind = 1\nsubboard1.drivers = 0x1\n";
    return text + SimMachineScenarioText(ProfileMachineConfig(profile), &heads);
}
