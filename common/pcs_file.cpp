/*
 * Reads, checks and writes printer configuration set files, and keeps a set in memory as CPcsSet.
 * PcsReadFile measures the file, reads only the magic and header to check the record count against
 * the size, then reads the whole file and hands it to PcsDecode, which copies the header and
 * records into a working PcsSet and compares the stored checksum with PcsChecksum. PcsEncode
 * builds the file image and PcsWriteFile writes it in one step. CPcsSet::Load sends ".cfg" files,
 * and ".hln" files with the matching first word, to the registered importers; other files go
 * through PcsReadFile, have old position units converted, and are taken in by FromPlain. Finish
 * stores every Load and Store result and turns it into 1 or 0.
 */
#include "common/pcs_file.h"

#include "common/byte_order.h"
#include "common/checksum.h"
#include "platform/kernel/file_io.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Compared with the first word of a ".hln" file to tell that format from a set file saved under
// that name.
constexpr uint32_t kHlnMagic = 0x20051016;

uint32_t PartSum(const void* data, uint32_t n, PcsSumRule rule)
{
    // PcsChecksum calls this once for the header and once per record, so under PerPart each part
    // is summed on its own before the parts are added.
    return rule == PcsSumRule::Plain ? CalcByteSum(data, n) : CalcParamSum(data, n);
}

void CopyName(char* dst, size_t dstSize, const char* src, size_t maxChars)
{
    std::memset(dst, 0, dstSize);
    if (!src) return;
    // The dstSize - 1 limit keeps a zero terminator: with a 20-character source, maxChars 15 and
    // dstSize 32, 15 bytes are copied and the other 17 stay zero.
    const size_t n = std::min(std::strlen(src), std::min(maxChars, dstSize - 1));
    std::memcpy(dst, src, n);
}

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

} // namespace

const char* PcsResultText(int result)
{
    switch (result) {
    case kPcsOk:
        return "ok";
    case kPcsBadSum:
        return "checksum does not match";
    case kPcsOpenFailed:
        return "cannot open or read the file";
    case kPcsBadMagic:
        return "unknown file format";
    case kPcsTruncated:
        return "file too short";
    case kPcsCountTooLarge:
        return "record count larger than the file";
    case kPcsSizeMismatch:
        return "bytes after the checksum";
    case kPcsWriteFailed:
        return "cannot write the file";
    case kPcsNoImporter:
        return "no importer for this older format";
    case kPcsImportFailed:
        return "the older format's importer refused the file";
    default:
        return "unknown result";
    }
}

uint32_t PcsChecksum(const tag_PCSHeader& header, const tag_PrintHeadOpt* records, size_t count, PcsSumRule rule)
{
    // The sum wraps modulo 2^32, both within each part and across parts.
    uint32_t sum = PartSum(&header, sizeof header, rule);
    for (size_t i = 0; i < count; ++i)
        sum += PartSum(&records[i], sizeof records[i], rule);
    return sum;
}

int PcsDecode(const void* data, size_t size, PcsSumRule rule, PcsSet& out, size_t* used)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (size < 4) return kPcsTruncated;
    if (LoadLeU32(p) != kPcsMagic) return kPcsBadMagic;
    // The magic is checked before the minimum size, so a short file with a foreign first word
    // reports kPcsBadMagic. The minimum is PcsFileSize(0) = 208 bytes.
    if (size < PcsFileSize(0)) return kPcsTruncated;

    PcsSet set;
    std::memcpy(&set.header, p + 4, sizeof set.header);
    // The count comes from the file: check it against the bytes present before allocating anything for it.
    const uint64_t need = PcsFileSize(set.header.nRecordCount);
    if (need > size) return kPcsCountTooLarge;
    // Without used, bytes after the checksum are refused rather than ignored.
    if (!used && need != size) return kPcsSizeMismatch;

    set.records.resize(set.header.nRecordCount);
    if (!set.records.empty())
        std::memcpy(set.records.data(), p + kPcsRecordsOffset, set.records.size() * sizeof(tag_PrintHeadOpt));
    // The checksum is the last word of the set: for N = 1, need = 4 + 200 + 45,128 + 4 = 45,336,
    // and the checksum starts at 45,332.
    const uint32_t stored = LoadLeU32(p + need - 4);
    if (stored != PcsChecksum(set.header, set.records.data(), set.records.size(), rule)) return kPcsBadSum;

    out = std::move(set);
    if (used) *used = static_cast<size_t>(need);
    return kPcsOk;
}

std::vector<uint8_t> PcsEncode(const PcsSet& set, PcsSumRule rule)
{
    tag_PCSHeader header = set.header;
    // The count written is always the vector's size, so a stale count in set.header never reaches
    // the file or the checksum.
    header.nRecordCount = static_cast<uint32_t>(set.records.size());
    std::vector<uint8_t> out(static_cast<size_t>(PcsFileSize(set.records.size())));
    StoreLeU32(out.data(), kPcsMagic);
    std::memcpy(out.data() + 4, &header, sizeof header);
    if (!set.records.empty())
        std::memcpy(out.data() + kPcsRecordsOffset, set.records.data(), set.records.size() * sizeof(tag_PrintHeadOpt));
    // The checksum covers the corrected header, matching what PcsDecode recomputes.
    StoreLeU32(out.data() + out.size() - 4, PcsChecksum(header, set.records.data(), set.records.size(), rule));
    return out;
}

int PcsReadFile(const std::string& path, PcsSumRule rule, PcsSet& out)
{
    // Judge the header first, so that a count larger than the file is refused before the file is read whole.
    const std::optional<uint64_t> fileSize = FileSizeOf(path);
    if (!fileSize) return kPcsOpenFailed;
    const uint64_t size = *fileSize;
    std::FILE* f = OpenRegularFile(path);
    if (!f) return kPcsOpenFailed;
    uint8_t head[kPcsRecordsOffset];
    // Only the magic and header are read here, so a huge record count is refused before memory is
    // sized to it.
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < 4) return kPcsTruncated;
    if (LoadLeU32(head) != kPcsMagic) return kPcsBadMagic;
    // Getting 4 to 203 bytes with the right magic means the header itself is cut short.
    if (got < sizeof head || size < PcsFileSize(0)) return kPcsTruncated;
    tag_PCSHeader header;
    std::memcpy(&header, head + 4, sizeof header);
    const uint64_t need = PcsFileSize(header.nRecordCount);
    if (need > size) return kPcsCountTooLarge;
    // The size must match the count exactly; trailing bytes are refused here as they are in
    // PcsDecode.
    if (need != size) return kPcsSizeMismatch;

    std::vector<uint8_t> bytes;
    // The limit is the size just checked, so ReadWholeFile reports TooLarge if the file now holds
    // more.
    const ReadResult r = ReadWholeFile(path, static_cast<size_t>(need), bytes);
    if (r == ReadResult::TooLarge) return kPcsSizeMismatch; // the file grew since it was measured
    if (r != ReadResult::Ok) return kPcsOpenFailed;
    // PcsDecode repeats the magic and size checks on the bytes actually read, because the file may
    // have changed between the two reads.
    return PcsDecode(bytes.data(), bytes.size(), rule, out);
}

int PcsWriteFile(const std::string& path, const PcsSet& set, PcsSumRule rule)
{
    const std::vector<uint8_t> bytes = PcsEncode(set, rule);
    return WriteFileAtomic(path, bytes.data(), bytes.size()) ? kPcsOk : kPcsWriteFailed;
}

void PcsScalePositionsToMicrometres(tag_PrintHeadOpt& record)
{
    // Wrapping multiplication: garbage in an old file stays garbage instead of overflowing.
    auto scale = [](int32_t(&table)[2048][2]) {
        // Each table holds 2,048 pairs: a position of 1,234 hundredths of a millimetre becomes
        // 12,340 micrometres.
        for (auto& pair : table)
            for (int32_t& v : pair)
                v = static_cast<int32_t>(static_cast<uint32_t>(v) * 10u);
    };
    scale(record.nPosA);
    scale(record.nPosB);
}

void PcsInitHeader(tag_PCSHeader& header)
{
    std::memset(&header, 0, sizeof header);
    header.fEncoderDpi = 720.0f;
    header.fCalibDpi = 720.0f;
    header.nControlGroups = 1;
}

void PcsInitRecord(tag_PrintHeadOpt& record, const char* name)
{
    std::memset(&record, 0, sizeof record);
    for (uint32_t row = 0; row < 24; ++row) {
        record.fStdStep[row] = 508.0f;
        // Row 0 gets 1 << 8 = 256 and row 23 gets 24 << 8 = 6,144, which leaves the low byte 0.
        record.dwPassRow[row] = (row + 1) << 8;
    }
    record.nColours = 1;
    record.nGroups = 1;
    record.nJetsPerGroup = 128;
    record.nSplitCount = 1;
    record.nCombType = 1;
    record.nDataLines = 128;
    record.nDataLineOffset = 0;
    CopyName(record.szName, sizeof record.szName, name, 15);
}

CPcsSet::CPcsSet()
{
    PcsInitHeader(m_Header);
}

int CPcsSet::Finish(int result)
{
    m_lastResult = static_cast<PcsResult>(result);
    // The exact reason stays in m_lastResult for GetLoadError; callers see only 1 or 0.
    return result == kPcsOk ? 1 : 0;
}

int CPcsSet::Store(const std::string& path)
{
    // The count may differ from the vector after Empty or direct header edits; it is refreshed
    // here so the object's header matches what is written.
    m_Header.nRecordCount = static_cast<uint32_t>(m_Records.size());
    return Finish(PcsWriteFile(path, ToPlain(), PcsSumRule::Plain));
}

int CPcsSet::Load(const std::string& path)
{
    const bool isCfg = EndsWithNoCase(path, ".cfg");
    const bool isHln = EndsWithNoCase(path, ".hln");
    if (isCfg || isHln) {
        std::vector<uint8_t> bytes;
        // The older formats are small; anything beyond a set of 4,096 records is not one of them.
        if (ReadWholeFile(path, static_cast<size_t>(PcsFileSize(4096)), bytes) != ReadResult::Ok)
            return Finish(kPcsOpenFailed);
        if (bytes.size() < 4) return Finish(kPcsTruncated);
        const uint32_t first = LoadLeU32(bytes.data());
        Importer importer = isCfg ? m_ImportCfg : (first == kHlnMagic ? m_ImportHln : nullptr);
        if (isCfg || first == kHlnMagic) {
            if (!importer) return Finish(kPcsNoImporter);
            // The importer gets the bytes after the first word and fills *this itself, so what it
            // leaves on failure is up to the importer.
            return Finish(importer(*this, bytes.data() + 4, bytes.size() - 4) == 1 ? kPcsOk : kPcsImportFailed);
        }
        // A ".hln" name with a set file's magic is read as a set.
    }

    PcsSet set;
    const int r = PcsReadFile(path, PcsSumRule::Plain, set);
    if (r != kPcsOk) return Finish(r);
    // Conversion is done on the working copy, so the object's records are never left in the old
    // units.
    if (set.header.dwVersion < kPcsVersionMicrometres)
        for (tag_PrintHeadOpt& rec : set.records)
            PcsScalePositionsToMicrometres(rec);
    FromPlain(set);
    // An importer may have set this flag earlier; a loaded set file clears it.
    m_bConverted = 0;
    return Finish(kPcsOk);
}

void CPcsSet::SetImporters(Importer cfg, Importer hln)
{
    m_ImportCfg = cfg;
    m_ImportHln = hln;
}

uint32_t CPcsSet::Checksum(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

tag_PrintHeadOpt* CPcsSet::NewRecord(const char* name)
{
    auto rec = std::make_unique<tag_PrintHeadOpt>();
    PcsInitRecord(*rec, name);
    m_Records.push_back(std::move(rec));
    // The header count is kept in step with the vector here and in DeleteRecord, but Empty and
    // FromPlain do not use this path.
    ++m_Header.nRecordCount;
    return m_Records.back().get();
}

int CPcsSet::DeleteRecord(const tag_PrintHeadOpt* record)
{
    auto it = std::find_if(m_Records.begin(), m_Records.end(), [&](const auto& r) { return r.get() == record; });
    if (it == m_Records.end()) return 0;
    m_Records.erase(it);
    --m_Header.nRecordCount;
    return 1;
}

tag_PrintHeadOpt* CPcsSet::RecordAt(int i)
{
    // The bound is the vector's size, not the header's count word.
    if (i < 0 || i >= RecordCount()) return nullptr;
    return m_Records[static_cast<size_t>(i)].get();
}

void CPcsSet::Empty()
{
    m_Records.clear();
}

PcsSet CPcsSet::ToPlain() const
{
    PcsSet set;
    set.header = m_Header;
    set.records.reserve(m_Records.size());
    // Each record is copied whole, so the result does not depend on later changes to this object.
    for (const auto& r : m_Records)
        set.records.push_back(*r);
    return set;
}

void CPcsSet::FromPlain(const PcsSet& set)
{
    // The new records are all allocated before the header or vector is touched; a failed
    // allocation leaves the object as it was. Pointers from NewRecord and RecordAt become invalid
    // after the swap.
    std::vector<std::unique_ptr<tag_PrintHeadOpt>> recs;
    recs.reserve(set.records.size());
    for (const tag_PrintHeadOpt& r : set.records)
        recs.push_back(std::make_unique<tag_PrintHeadOpt>(r));
    m_Header = set.header;
    m_Records.swap(recs);
}
