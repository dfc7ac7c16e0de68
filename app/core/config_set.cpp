/*
 * Reads and writes printer configuration set files and converts each record's head position tables
 * into dots. LoadFromFile goes through ReadSet, which returns a decoded set even when the stored
 * checksum is wrong. It then keeps each record twice: untouched in m_Raw, and converted by
 * DeriveRecord in m_Records. The getters hand out only the converted copies, while SaveToFile
 * writes m_Raw, so the conversion is applied once per load. m_bHeader says whether a set is loaded
 * and gates both the header and the current record.
 */
#include "app/core/config_set.h"

#include "app/core/internal/app_log.h"
#include "common/checksum.h"
#include "common/head_kinds.h"
#include "common/pcs_file.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// These caps keep the table indices in range: with colour below 16, group below 8 and split below
// 16, h = c*8+g stays below 128 and e = h*16+k stays below 2048.
constexpr uint32_t kMaxColours = 16;
constexpr uint32_t kMaxGroups = 8;
constexpr uint32_t kMaxSplits = 16;
// Start of the search for the smallest position of each column.
constexpr int32_t kPositionMinStart = 0xF00000;

// Reads a set file with the per-part checksum. A wrong checksum still gives the set (the result says it was
// wrong): the bytes are measured by the decoder first, then taken again with their checksum word recomputed.
int ReadSet(const std::string& path, PcsSet& set)
{
    // Any result other than a bad checksum, including success, is returned as the decoder gave it.
    const int r = PcsReadFile(path, PcsSumRule::PerPart, set);
    if (r != kPcsBadSum) return r;
    const std::optional<uint64_t> size = FileSizeOf(path);
    std::vector<uint8_t> bytes;
    // If the size or the bytes cannot be had, the result is an open failure, so LoadFromFile keeps
    // the set it already held.
    if (!size || ReadWholeFile(path, static_cast<size_t>(*size), bytes) != ReadResult::Ok) return kPcsOpenFailed;
    if (bytes.size() < PcsFileSize(0)) return kPcsTruncated;
    tag_PCSHeader header;
    // The header starts after a leading 4-byte word.
    std::memcpy(&header, bytes.data() + 4, sizeof header);
    // The file length must match the header's record count exactly.
    if (PcsFileSize(header.nRecordCount) != bytes.size()) return kPcsSizeMismatch;
    // The per-part sum is the header's sum plus each record's sum. It is written over the last 4
    // bytes so that the second decode passes its check, and the decoded set comes back with
    // kPcsBadSum.
    uint32_t sum = CalcParamSum(bytes.data() + 4, sizeof header);
    for (uint32_t i = 0; i < header.nRecordCount; ++i)
        sum += CalcParamSum(bytes.data() + kPcsRecordsOffset + size_t(i) * sizeof(tag_PrintHeadOpt),
                            sizeof(tag_PrintHeadOpt));
    std::memcpy(bytes.data() + bytes.size() - 4, &sum, 4);
    return PcsDecode(bytes.data(), bytes.size(), PcsSumRule::PerPart, set) == kPcsOk ? kPcsBadSum : kPcsOpenFailed;
}

// Millimetres to dots: trunc(mm x dpi / 25.4 + 0.1).
int32_t MmToDots(float mm, float dpi)
{
    // Example: 10 mm at 720 dpi gives 283.46 + 0.1, which truncates to 283. Truncation goes toward
    // zero, so -10 mm gives -283.
    return static_cast<int32_t>(std::trunc(static_cast<double>(mm) * dpi / 25.4 + 0.1));
}

// A position of an older set (1/factor mm) to dots: trunc(value / factor x dpi / 25.4 + 0.45).
int32_t PositionToDots(int32_t value, uint32_t factor, float dpi)
{
    // Example: value 1000 with factor 100 is 10 mm, and at 720 dpi that is 283.46 + 0.45, giving
    // 283. Value 10000 with factor 1000 gives the same result.
    return static_cast<int32_t>(std::trunc(static_cast<double>(value) / factor * dpi / 25.4 + 0.45));
}

} // namespace

CConfigSet::~CConfigSet() = default;

void CConfigSet::FreeRecords()
{
    m_Raw.clear();
    m_Records.clear();
}

tag_PrintHeadOpt* CConfigSet::GetRecord(int i)
{
    // Null for a negative index or one at or past the record count.
    return i >= 0 && i < RecordCount() ? m_Records[static_cast<size_t>(i)].get() : nullptr;
}

tag_PrintHeadOpt* CConfigSet::GetCurHeadOpt()
{
    // Null without a loaded header, or when the header's current index falls outside the records.
    return m_bHeader ? GetRecord(static_cast<int>(m_Header.nCurrentRecord)) : nullptr;
}

void CConfigSet::DeriveRecord(const tag_PCSHeader& header, tag_PrintHeadOpt& r)
{
    const uint32_t factor = header.dwVersion > kPcsFactorVersion ? 1000 : 100;
    // Rows is the modulus for mapping a channel to its row offset; clamping to at least 1 keeps
    // that modulus from being zero.
    const uint32_t rows = static_cast<uint32_t>(std::clamp(HeadTypeDataChannels(header.nHeadType), 1, 16));
    const float dpi = header.fEncoderDpi;
    const bool rowStyle = header.dwVersion > kPcsRowOffsetVersion && (header.dwDeviceCode & 1u) != 0;
    const bool homeRight = (header.dwOptions & kPcsOptHomeRight) != 0;
    r.nColours = std::min(r.nColours, kMaxColours);
    r.nGroups = std::min(r.nGroups, kMaxGroups);
    r.nSplitCount = std::min(r.nSplitCount, kMaxSplits);
    // In the row style nPosA is cleared and rebuilt from offsets, while nPosB stays as read and is
    // not converted.
    if (rowStyle) std::memset(r.nPosA, 0, sizeof r.nPosA);
    // This holds the smallest nPosA value of each of the two columns over the entries that are
    // filled.
    int32_t minA[2] = {kPositionMinStart, kPositionMinStart};
    for (uint32_t c = 0; c < r.nColours; ++c)
        for (uint32_t g = 0; g < r.nGroups; ++g)
            for (uint32_t k = 0; k < r.nSplitCount; ++k) {
                // Example: colour 1, group 2, split 3 gives h = 10 and e = 163.
                const uint32_t h = c * 8 + g;
                const uint32_t e = h * 16 + k;
                if (rowStyle) {
                    const int32_t x =
                        MmToDots(r.fRowXOffsetMm[r.dwChannel[e] % rows], dpi) + MmToDots(r.fHeadXOffsetMm[h], dpi);
                    // With home at the right, column 0 takes +x and column 1 takes -x; otherwise
                    // the two columns are mirrored.
                    r.nPosA[e][0] = homeRight ? x : -x;
                    r.nPosA[e][1] = homeRight ? -x : x;
                } else {
                    for (int t = 0; t < 2; ++t) {
                        r.nPosB[e][t] = PositionToDots(r.nPosB[e][t], factor, dpi);
                        r.nPosA[e][t] = PositionToDots(r.nPosA[e][t], factor, dpi);
                    }
                }
                // The minimum is taken after conversion and over nPosA only.
                for (int t = 0; t < 2; ++t)
                    minA[t] = std::min(minA[t], r.nPosA[e][t]);
            }
    // Subtracting each column's minimum makes its smallest entry 0. Example with home at the right
    // and x values 10 and 30: column 0 {10, 30} becomes {0, 20}, and column 1 {-10, -30} becomes
    // {20, 0}.
    for (uint32_t c = 0; c < r.nColours; ++c)
        for (uint32_t g = 0; g < r.nGroups; ++g)
            for (uint32_t k = 0; k < r.nSplitCount; ++k)
                for (int t = 0; t < 2; ++t)
                    r.nPosA[(c * 8 + g) * 16 + k][t] -= minA[t];
}

BOOL CConfigSet::LoadFromFile(LPCTSTR path)
{
    PcsSet set;
    const int r = ReadSet(path, set);
    // An open failure returns before anything is freed, so the previous set stays loaded.
    if (r == kPcsOpenFailed) {
        Logf(LogLevel::Warning, kAppLogModule, "%s: configuration set not read", path);
        return FALSE;
    }
    // From here on the old set is gone, so any refusal leaves the set empty.
    FreeRecords();
    m_bHeader = false;
    if (r != kPcsOk && r != kPcsBadSum) {
        Logf(LogLevel::Warning, kAppLogModule, "%s: configuration set refused: %s", path, PcsResultText(r));
        return FALSE;
    }
    m_Header = set.header;
    // The first record becomes current whatever index the file stored.
    m_Header.nCurrentRecord = 0;
    m_bHeader = true;
    for (const tag_PrintHeadOpt& record : set.records) {
        // The untouched copy is what SaveToFile writes back.
        m_Raw.push_back(std::make_unique<tag_PrintHeadOpt>(record));
        auto working = std::make_unique<tag_PrintHeadOpt>(record);
        DeriveRecord(m_Header, *working);
        m_Records.push_back(std::move(working));
    }
    if (r == kPcsBadSum) Logf(LogLevel::Warning, kAppLogModule, "%s: configuration set checksum does not match", path);
    // A bad checksum still leaves the records loaded but returns FALSE.
    return r == kPcsOk ? TRUE : FALSE;
}

BOOL CConfigSet::SaveToFile(LPCTSTR path) const
{
    PcsSet set;
    set.header = m_Header;
    set.records.reserve(m_Raw.size());
    for (const auto& record : m_Raw)
        set.records.push_back(*record);
    const int r = PcsWriteFile(path, set, PcsSumRule::PerPart);
    if (r != kPcsOk) Logf(LogLevel::Warning, kAppLogModule, "%s: configuration set not written", path);
    return r == kPcsOk ? TRUE : FALSE;
}
