#include "app/core/printer_settings.h"

#include "app/core/internal/app_log.h"
#include "app/core/internal/keep_aside.h"
#include "app/core/job_state.h"
#include "app/core/machine_ops.h"
#include "app/core/program_files.h"
#include "app/formats/oem_info.h"
#include "common/channel_map.h"
#include "common/checksum.h"
#include "common/record_flags.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The shortest primary file that is read at all.
constexpr size_t kParamFileMinSize = 11;
// The starting values of the minimum searches of the head offsets.
constexpr int32_t kHeadMinStart = 20000;
constexpr int32_t kPairMinStart = 10000;
// Group alignment: head offsets of later groups snap to whole steps of this many Y units.
constexpr int32_t kGroupAlignStep = 48;

// The checksum word a block would get, and whether it can be stored or taken.
uint32_t ParamSumOf(const tag_PRINT_PARAM& block, uint32_t bytes = kPrintParamSumOffset)
{
    return CalcParamSum(&block, bytes);
}

// Rounds d / 48 to the nearest whole number, halves away from zero.
int32_t RoundedSteps(int32_t d)
{
    const int32_t q = d / kGroupAlignStep;
    const int32_t r = d % kGroupAlignStep;
    if (2 * r >= kGroupAlignStep) return q + 1;
    if (2 * r <= -kGroupAlignStep) return q - 1;
    return q;
}

// The checksum word of the block that bytes read from a file would make over block: the file's bytes where they
// reach the word, the block's own beyond them.
uint32_t StoredParamSum(const tag_PRINT_PARAM& block, const std::vector<uint8_t>& bytes)
{
    uint8_t word[4];
    std::memcpy(word, &block.dwChecksum, sizeof word);
    for (size_t i = 0; i < sizeof word; ++i)
        if (kPrintParamSumOffset + i < bytes.size()) word[i] = bytes[kPrintParamSumOffset + i];
    uint32_t sum = 0;
    std::memcpy(&sum, word, sizeof sum);
    return sum;
}

// Whether anything (a file, a folder, a pipe, a link, even a dangling one) stands under path.
bool EntryExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string CPrinterSettings::FilePath(LPCTSTR path) const
{
    return path ? std::string(path) : JoinPath(m_files.AppDir(), "sysparam.cfg");
}

BOOL CPrinterSettings::Load(tag_PRINT_PARAM* block, LPCTSTR path)
{
    const std::string file = FilePath(path);
    const std::string mirrorFile = file + ".dat";
    std::vector<uint8_t> primary, mirror;
    const bool primaryRead = ReadWholeFile(file, kPrintParamSize, primary, MissingFile::Quiet) == ReadResult::Ok;
    const bool mirrorRead = ReadWholeFile(mirrorFile, kPrintParamSize, mirror, MissingFile::Quiet) == ReadResult::Ok;
    return LoadBytes(block, file, primaryRead ? &primary : nullptr, mirrorRead ? &mirror : nullptr,
                     EntryExists(file) || EntryExists(mirrorFile));
}

BOOL CPrinterSettings::LoadBytes(tag_PRINT_PARAM* block, const std::string& file, const std::vector<uint8_t>* primary,
                                 const std::vector<uint8_t>* mirror, bool present)
{
    bool good = false;
    bool older = false;
    // Each file's bytes are checked as they would lie over the block (a shorter file leaves the block's bytes
    // after its own); only bytes that pass their check are copied over the block.
    if (primary && primary->size() >= kParamFileMinSize && primary->size() <= kPrintParamSize) {
        if (primary->size() == kPrintParamOldSize) {
            // The older, shorter block is taken as it is; it carries no checksum of this form.
            good = older = true;
        } else {
            const uint32_t sum = CalcParamSum(primary->data(), static_cast<uint32_t>(primary->size() - 4));
            good = sum == StoredParamSum(*block, *primary) && IsAcceptedParamSum(sum);
        }
        if (good)
            std::memcpy(block, primary->data(), primary->size());
        else
            Logf(LogLevel::Warning, kAppLogModule, "%s: checksum does not match; trying the mirror", file.c_str());
    }
    if (!good) {
        // The mirror is taken only whole.
        if (mirror && mirror->size() == kPrintParamSize) {
            const uint32_t sum = CalcParamSum(mirror->data(), kPrintParamSumOffset);
            good = sum == StoredParamSum(*block, *mirror) && IsAcceptedParamSum(sum);
            if (good) std::memcpy(block, mirror->data(), mirror->size());
        }
        if (!good) Logf(LogLevel::Warning, kAppLogModule, "%s and its mirror: no good parameter block", file.c_str());
    }
    ApplyFixups(*block, older);
    m_bLoaded = true;
    // Files that are there but were not taken are the operator's data (a calibrated machine's block, perhaps only
    // unreadable for now): the block in memory is not saved over them unless the operator saves it.
    m_bSaveHeld = !good && present;
    m_bFilesUnread = m_bSaveHeld;
    if (m_bSaveHeld)
        Logf(LogLevel::Warning, kAppLogModule,
             "%s and its mirror could not be read: they are kept as they are; the program runs on default "
             "parameters and writes them only when the operator saves",
             file.c_str());
    return good ? TRUE : FALSE;
}

void CPrinterSettings::ApplyFixups(tag_PRINT_PARAM& p, bool olderBlock) const
{
    if (olderBlock) p.dwPrintOptions |= print_opt::kHighResolution;
    if (p.nMachineType == 1 || p.nMachineType == 2) p.nStartMode = 2;
    p.fLoadFixed212 = 0.588f;
    std::memset(reinterpret_cast<uint8_t*>(&p) + kPrintParamInkCurveFixOffset, 0, 4);
    p.dwDropWeights = 0x150E0707;
    p.nJetRate = 1;
    if (p.fTileClampS > 10.0f) p.fTileClampS = 1.0f;
    if (p.fTileReleaseMm > 100.0f) p.fTileReleaseMm = 10.0f;
    if (p.fTileValue57880 > 500.0f) p.fTileValue57880 = 100.0f;
    if (p.nTileClampCycles >= 6) p.nTileClampCycles = 3;
    p.fWiperSpeed = static_cast<float>(m_oem.GetValue(kOemClnScpSpd));
    p.fWiperPulsesPerMm = static_cast<float>(m_oem.GetValue(kOemClnScpPlsFactor));
    p.fHeadSpanMm = static_cast<float>(m_oem.GetValue(kOemClnScraperWidth)) / 10.0f;
    p.fCapSpeed = static_cast<float>(m_oem.GetValue(kOemCapMovSpd));
    p.fCapPulsesPerMm = static_cast<float>(m_oem.GetValue(kOemCapPlsFactor));
    p.dwMotionFlags = (p.dwMotionFlags & ~(0xFu << 20)) | ((m_oem.GetValue(kOemMIOCFG) & 15u) << 20);
    p.nBidirBaseOffset = 0;
    p.nVcomExtra = m_oem.GetValue(kOemDrvRefreshMask);
    if (!(p.fPrintOpt168 >= 100.0f)) p.fPrintOpt168 = 100.0f;
}

bool CPrinterSettings::Save(tag_PRINT_PARAM* block, LPCTSTR path)
{
    const std::string file = FilePath(path);
    block->dwChecksum = ParamSumOf(*block);
    if (!m_bLoaded || !IsAcceptedParamSum(block->dwChecksum)) return false;
    const bool ownSave = !path && block == &m_SysParam;
    // The files the start could not read are the operator's (a calibrated machine's block, perhaps only unreadable
    // for now): the first save over them keeps them aside, whole.
    std::vector<std::string> kept;
    if (ownSave && m_bFilesUnread) {
        if (!KeepFilesAside({file, file + ".dat"}, kept)) {
            const std::string text = "The parameter files " + file +
                                     " could not be read at start nor moved aside: the parameters are not saved.";
            Logf(LogLevel::Error, kAppLogModule, "%s", text.c_str());
            m_report(0, 0, text.c_str());
            return false;
        }
        m_bFilesUnread = false;
    }
    // Primary, then mirror; a write that fails is left silent for the operator (the writer logs it).
    bool written = true;
    for (const std::string& target : {file, file + ".dat"})
        if (!WriteFileAtomic(target, block, sizeof *block)) {
            Logf(LogLevel::Warning, kAppLogModule, "%s: parameter block not written", target.c_str());
            written = false;
        }
    if (!kept.empty()) {
        const std::string text =
            "The parameter files could not be read at start: they were kept as " + JoinedNames(kept) +
            (written ? "; the parameters now saved replace them." : "; the parameters could not be saved.");
        Logf(LogLevel::Warning, kAppLogModule, "%s", text.c_str());
        m_report(1, 0, text.c_str());
    }
    // The operator's block is now the files': the program's own saves may follow it again.
    if (written && ownSave) m_bSaveHeld = false;
    return written;
}

CPrinterSettings::SaveResult CPrinterSettings::SaveUnlessHeld(const char* when)
{
    if (m_bSaveHeld) {
        Logf(LogLevel::Warning, kAppLogModule, "%s: the parameter files are left as they are (not read at start)",
             when);
        return SaveResult::Held;
    }
    return Save(&m_SysParam) ? SaveResult::Written : SaveResult::NotWritten;
}

void CPrinterSettings::Apply(BOOL bSave, BOOL bAlign)
{
    ComputeHeadOffsets(m_job.MultiBitJob() ? TRUE : FALSE, bAlign);
    // The checksum word is brought up to date first, so that the driver's copy is the block byte for byte, saved
    // or not.
    m_SysParam.dwChecksum = ParamSumOf(m_SysParam);
    m_machine.SetPrintParameter(&m_SysParam, 0);
    if (bSave) Save(&m_SysParam, nullptr);
}

void CPrinterSettings::Apply(const tag_PRINT_PARAM& changed, BOOL bSave, BOOL bAlign)
{
    Take(changed);
    Apply(bSave, bAlign);
}

void CPrinterSettings::ComputeHeadOffsets(BOOL bAltTable, BOOL bAlign)
{
    tag_PRINT_PARAM& p = m_SysParam;
    // Speed level 0, like any level above 3, selects the tables of level 3.
    const uint32_t s = std::min<uint32_t>(p.nSpeedLevel - 1u, 2u);
    const int32_t(&table)[4][256][2] = bAltTable ? p.nCalib1 : p.nCalib0;
    if (p.nColours == 0) {
        p.nBidirBaseOffset = kHeadMinStart;
        return;
    }
    // Channels below 256 count, whatever the channel count.
    const ChannelMap map(p, ChannelMap::kMaxChannels);
    int32_t minHead = kHeadMinStart;
    int32_t minPair[2] = {kPairMinStart, kPairMinStart};
    for (int c = 0; c < map.Colours(); ++c)
        for (int g = 0; g < map.Groups(); ++g)
            minHead = std::min(minHead, p.nHeadBase[c][g]);
    map.ForEach([&](const MappedChannel& e) {
        for (int t = 0; t < 2; ++t)
            minPair[t] = std::min(minPair[t], table[s][e.channel][t]);
    });
    for (int c = 0; c < map.Colours(); ++c)
        for (int g = 0; g < map.Groups(); ++g) {
            int32_t& head = p.nHeadYOffset[c][g];
            head = p.nHeadBase[c][g] - minHead;
            if (bAlign && p.bGroupJoint && g > 0) {
                const int32_t first = p.nHeadYOffset[c][0];
                head = first + kGroupAlignStep * RoundedSteps(head - first);
            }
        }
    map.ForEach([&](const MappedChannel& e) {
        for (int t = 0; t < 2; ++t)
            p.nChannelXOffset[e.colour][e.group][e.split][t] = table[s][e.channel][t] - minPair[t];
    });
    p.nBidirBaseOffset = minPair[0] + minPair[1];
}

BOOL CPrinterSettings::SetPrintDirection(int mode)
{
    auto apply = [&](tag_PRINT_PARAM& p) {
        if (mode == 0) {
            p.bFixedDirection = 0;
            return;
        }
        p.bFixedDirection = 1;
        const bool homeRight = p.bHomeRight != 0;
        p.nFixedDirection = (mode == 1 ? homeRight : !homeRight) ? 1 : 0;
    };
    apply(m_SysParam);
    if (m_job.Printing()) {
        tag_PRINT_PARAM* current = m_machine.DriverParameter();
        current->bFixedDirection = m_SysParam.bFixedDirection;
        current->nFixedDirection = m_SysParam.nFixedDirection;
    }
    return TRUE;
}

BOOL CPrinterSettings::IsPassCountAllowed(UINT passes) const
{
    if (passes == 0 || passes > 24) return FALSE;
    return m_SysParam.dwPassTable[passes - 1] != 0 ? TRUE : FALSE;
}
