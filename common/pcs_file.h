#pragma once
// The printer configuration set file (".pcm", also inside "*.cbk" backups):
//
//   +0                 u32 kPcsMagic
//   +4                 tag_PCSHeader (200 bytes)
//   +204               N x tag_PrintHeadOpt (45,128 bytes each), N = header nRecordCount
//   +204 + N x 45,128  u32 checksum over the header and the records, magic excluded
//
// Nothing follows the checksum. The configuration manager writes the plain byte sum; the main program sums the
// parts with its parameter rule (a part whose bytes sum to 0 counts 6521), which equals the plain sum for every
// part that is not all zero. Readers choose the rule.
//
// A set that is refused (bad magic, a size that does not match the record count, a wrong checksum) leaves the
// caller's set exactly as it was: a damaged file never replaces good records in memory.
#include "common/pcs_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class PcsSumRule {
    Plain,   // unsigned 32-bit sum of every byte of the header and of all records
    PerPart, // sum of CalcParamSum of the header and of each record
};

// Results of the set file functions: 1 success, 0 wrong checksum, negative for the other refusals. The set
// object's Load and Store answer 1 or 0 only and keep the reason (GetLoadError).
enum PcsResult : int {
    kPcsOk = 1,
    kPcsBadSum = 0,
    kPcsOpenFailed = -1,    // the file cannot be opened or read
    kPcsBadMagic = -2,      // the first word is not kPcsMagic
    kPcsTruncated = -3,     // shorter than magic, header and checksum
    kPcsCountTooLarge = -4, // the header's record count needs more bytes than the file holds
    kPcsSizeMismatch = -5,  // bytes left over after the checksum
    kPcsWriteFailed = -6,   // the file could not be written; the old file is untouched
    kPcsNoImporter = -7,    // an older format whose importer is not available
    kPcsImportFailed = -8,  // the importer of an older format refused the file
};

// Short text for a result, for messages and logs.
const char* PcsResultText(int result);

// Bytes of a set file with count records.
constexpr uint64_t PcsFileSize(uint64_t count)
{
    return 4 + sizeof(tag_PCSHeader) + count * sizeof(tag_PrintHeadOpt) + 4;
}
constexpr size_t kPcsRecordsOffset = 4 + sizeof(tag_PCSHeader);

// A set as plain data: the header and the records in set order.
struct PcsSet
{
    tag_PCSHeader header;
    std::vector<tag_PrintHeadOpt> records;
};

// Checksum of a header and its records under the given rule.
uint32_t PcsChecksum(const tag_PCSHeader& header, const tag_PrintHeadOpt* records, size_t count, PcsSumRule rule);

// Reads a set from memory. With used null the data must be exactly one set; otherwise bytes may follow the set
// (a backup continues after it) and *used gets the set's length. out is changed only on kPcsOk.
int PcsDecode(const void* data, size_t size, PcsSumRule rule, PcsSet& out, size_t* used = nullptr);

// The file image of a set: the header's record count is written as the number of records, the checksum under
// the given rule.
std::vector<uint8_t> PcsEncode(const PcsSet& set, PcsSumRule rule);

// Reads a set file. The size is checked against the record count before any record is read; out is changed
// only on kPcsOk.
int PcsReadFile(const std::string& path, PcsSumRule rule, PcsSet& out);

// Writes a set file whole through a temporary file renamed into place.
int PcsWriteFile(const std::string& path, const PcsSet& set, PcsSumRule rule);

// Older sets (version below kPcsVersionMicrometres) hold the position tables in hundredths of a millimetre:
// multiplies all four words of every entry of both position tables by 10 so that they hold micrometres.
void PcsScalePositionsToMicrometres(tag_PrintHeadOpt& record);

// Defaults of a new header (720 dpi encoder and calibration resolutions, one control group) and of a new
// record (standard steps 508.0, pass rows disabled with 1..24 passes, one colour, group and split, 128 jets and
// data lines, the name cut to 15 characters).
void PcsInitHeader(tag_PCSHeader& header);
void PcsInitRecord(tag_PrintHeadOpt& record, const char* name);

// The configuration manager's set object: the header held inline and the records it owns, in set order.
class CPcsSet
{
  public:
    // Reads one of the older formats from the bytes after the file's first word; returns 1 on success.
    using Importer = int (*)(CPcsSet& set, const uint8_t* rest, size_t size);

    CPcsSet();

    // Writes the set with the plain sum (the record count refreshed first). 1 written, 0 not (the old file is
    // untouched).
    int Store(const std::string& path);
    // Reads a set file, or hands an older format to its importer by the file name's extension (".cfg" always,
    // ".hln" when its first word is 0x20051016). A ".pcm" set replaces the contents only when it is whole and its
    // checksum matches; positions of versions before kPcsVersionMicrometres are converted to micrometres.
    // 1 loaded, 0 refused for any reason (GetLoadError says which); a refusal leaves the set as it was.
    int Load(const std::string& path);
    // Why the last Load or Store failed (kPcsOk after a success).
    PcsResult GetLoadError() const { return m_lastResult; }
    void SetImporters(Importer cfg, Importer hln);

    // Unsigned byte sum.
    static uint32_t Checksum(const void* data, size_t n);

    // Appends a record with the defaults and increments the header's record count.
    tag_PrintHeadOpt* NewRecord(const char* name);
    // Removes the record with this address and decrements the count; 1 when found, else 0.
    int DeleteRecord(const tag_PrintHeadOpt* record);
    // The record at index i, or null outside 0..count-1.
    tag_PrintHeadOpt* RecordAt(int i);
    int RecordCount() const { return static_cast<int>(m_Records.size()); }
    tag_PCSHeader* Header() { return &m_Header; }
    // Frees every record; the header's count word is left to the caller.
    void Empty();

    // 1 after an import of an older format, 0 after a set file was loaded.
    int IsConverted() const { return m_bConverted; }
    void SetConverted(int converted) { m_bConverted = converted; }

    // The set as plain data and back (the records are copied).
    PcsSet ToPlain() const;
    void FromPlain(const PcsSet& set);

  private:
    int Finish(int result);

    int m_bConverted = 0;
    PcsResult m_lastResult = kPcsOk;
    tag_PCSHeader m_Header;
    std::vector<std::unique_ptr<tag_PrintHeadOpt>> m_Records;
    Importer m_ImportCfg = nullptr;
    Importer m_ImportHln = nullptr;
};
