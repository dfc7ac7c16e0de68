/*
 * Turns a record file into "name = value" lines. DumpFile reads the whole file and takes the kind
 * from options.as or from a magic word and the file size. It refuses any size the kind cannot
 * have, then hands the bytes to one dumper per kind. Each dumper copies the bytes into the record
 * struct, prints a checksum verdict and calls DumpFields with a field table from
 * record_fields.inc. DumpFields expands arrays into indexed lines and counts non-zero bytes that
 * no field names. Print-file headers take a separate path: only the header bytes are read, and the
 * field table is built at run time from the image source's header format. Results are 0 (good), 1
 * (dumped, a check failed) and 2 (refused, reason on err).
 */
#include "tools/pcsdump/internal/record_dump.h"

#include "common/checksum.h"
#include "common/pcs_file.h"
#include "common/print_param.h"
#include "common/task_records.h"
#include "imagesrc/pellow/format/print_header_format.h"
#include "platform/kernel/file_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace {

#include "tools/pcsdump/record_fields.inc"

// Gives a table's length at compile time, so callers cannot pass a count that disagrees with the
// table.
template <size_t N> constexpr size_t CountOf(const FieldDesc (&)[N])
{
    return N;
}

// Gives the bytes of one element. A character counts as one byte, and a string's length is applied
// by the caller. The return after the switch covers values outside the enum.
size_t ElemSize(FieldKind k)
{
    switch (k) {
    case kU8:
    case kChar:
        return 1;
    case kU16:
        return 2;
    case kU32:
    case kI32:
    case kF32:
        return 4;
    case kU64:
        return 8;
    }
    return 1;
}

size_t FieldSize(const FieldDesc& f)
{
    // Unused dimensions are 1 and leave the product unchanged. For example, a kChar field with
    // strLen 32 and dims {4,1,1,1} takes 1 * 32 * 4 = 128 bytes.
    size_t n = ElemSize(f.kind) * (f.kind == kChar ? f.strLen : 1);
    for (uint32_t d : f.dims)
        n *= d;
    return n;
}

// Formats one element of a numeric kind. It reads through memcpy because a field's offset need not
// be aligned for its type. kChar gives an empty string, since DumpFields sends strings to Quote
// instead.
std::string Format(FieldKind kind, const uint8_t* p, const char* name)
{
    char buf[64];
    switch (kind) {
    case kU8:
        std::snprintf(buf, sizeof buf, "%u", p[0]);
        break;
    case kU16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        std::snprintf(buf, sizeof buf, "%u", v);
        break;
    }
    case kU32: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        // Words named as bit sets or marks read better in hexadecimal.
        if (name[0] == 'd' && name[1] == 'w')
            std::snprintf(buf, sizeof buf, "0x%08X", v);
        else
            std::snprintf(buf, sizeof buf, "%u", v);
        break;
    }
    case kI32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        std::snprintf(buf, sizeof buf, "%d", v);
        break;
    }
    case kF32: {
        float v;
        std::memcpy(&v, p, 4);
        // Nine significant digits tell any two floats apart, yet a whole value such as 720 still
        // prints as "720".
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
        break;
    }
    case kU64: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        // 64-bit words are always shown as 16 hex digits, whatever their name.
        std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(v));
        break;
    }
    case kChar:
        buf[0] = 0;
        break;
    }
    return buf;
}

// Stops at the first NUL or after n bytes, whichever comes first, so a full array with no
// terminator still ends. Quote and backslash get a backslash in front. Control bytes and DEL
// become \xNN, so a tab becomes \x09. Bytes from 0x80 up are copied unchanged.
std::string Quote(const uint8_t* p, size_t n)
{
    std::string s = "\"";
    for (size_t i = 0; i < n && p[i] != 0; ++i) {
        const uint8_t c = p[i];
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            s += esc;
        } else {
            s += static_cast<char>(c); // UTF-8 text passes through
        }
    }
    return s + "\"";
}

// Lets DumpFields skip array elements whose every byte is zero.
bool AllZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Reads an unaligned 32-bit word in the host's byte order.
uint32_t U32At(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Hex(std::ostream& out, const char* label, uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    out << label << buf;
}

// Decodes with the Plain sum rule, and tries PerPart only when Plain reports kPcsBadSum. Otherwise
// both results are the same value. The numeric results are printed as PcsDecode returns them. The
// set counts as good if either rule gives kPcsOk.
int DumpSet(std::ostream& out, const uint8_t* p, size_t size, bool all)
{
    PcsSet set;
    const int plain = PcsDecode(p, size, PcsSumRule::Plain, set);
    const int perPart = plain == kPcsBadSum ? PcsDecode(p, size, PcsSumRule::PerPart, set) : plain;
    out << "[configuration set]\nsize = " << size << "\n";
    // A file too short to hold a header is reported and gets 1; there is nothing further to dump.
    if (size < kPcsRecordsOffset) {
        out << "result = " << plain << " (too short for a header)\n";
        return 1;
    }
    tag_PCSHeader header;
    // The header starts after the 4-byte magic word that DumpFile checks at offset 0.
    std::memcpy(&header, p + 4, sizeof header);
    const uint64_t need = PcsFileSize(header.nRecordCount);
    const size_t whole = (size - kPcsRecordsOffset) / sizeof(tag_PrintHeadOpt);
    // If the file holds at least the bytes its record count needs, that count is shown. Otherwise
    // only the whole records that fit are shown. In the test, a 1000-byte file whose count is one
    // shows no record, because not even one fits.
    const size_t shown = need <= size ? header.nRecordCount : whole;
    out << "records expected = " << header.nRecordCount << ", bytes expected = " << need << "\n";
    // Checksums are printed only when the size matches the count exactly, because the stored sum
    // is then the file's last 4 bytes.
    if (need == size) {
        std::vector<tag_PrintHeadOpt> recs(header.nRecordCount);
        // The memcpy is guarded because an empty vector's data() may be null.
        if (!recs.empty()) std::memcpy(recs.data(), p + kPcsRecordsOffset, recs.size() * sizeof recs[0]);
        Hex(out, "checksum stored = ", U32At(p + size - 4));
        Hex(out, ", plain = ", PcsChecksum(header, recs.data(), recs.size(), PcsSumRule::Plain));
        Hex(out, ", per part = ", PcsChecksum(header, recs.data(), recs.size(), PcsSumRule::PerPart));
        out << "\n";
    }
    out << "result plain = " << plain << ", per part = " << perPart << "\n";
    out << "[header]\n";
    DumpFields(out, &header, sizeof header, kPcsHeaderFields, CountOf(kPcsHeaderFields), all);
    // One buffer is reused for each record. Copying into it lets DumpFields read from a properly
    // typed object.
    auto rec = std::make_unique<tag_PrintHeadOpt>();
    for (size_t i = 0; i < shown; ++i) {
        std::memcpy(rec.get(), p + kPcsRecordsOffset + i * sizeof *rec, sizeof *rec);
        out << "[record " << i << "]\n";
        DumpFields(out, rec.get(), sizeof *rec, kPrintHeadOptFields, CountOf(kPrintHeadOptFields), all);
    }
    return plain == kPcsOk || perPart == kPcsOk ? 0 : 1;
}

int DumpParam(std::ostream& out, const uint8_t* p, size_t size, bool all)
{
    // The block is zeroed first, so a block shorter than the struct (the older form) leaves its
    // missing tail at zero instead of uninitialised.
    auto block = std::make_unique<tag_PRINT_PARAM>();
    std::memset(block.get(), 0, sizeof *block);
    std::memcpy(block.get(), p, std::min(size, sizeof *block));
    out << "[parameter block]\nsize = " << size << "\n";
    int rc = 0;
    // Only the current size carries a checksum. The sum covers the bytes before
    // kPrintParamSumOffset. A block is good only if the sum matches the stored value and
    // IsAcceptedParamSum accepts it. A sum that is not accepted gives the "empty block" verdict
    // whatever is stored.
    if (size == kPrintParamSize) {
        const uint32_t sum = CalcParamSum(p, kPrintParamSumOffset);
        Hex(out, "checksum stored = ", block->dwChecksum);
        Hex(out, ", computed = ", sum);
        const bool good = sum == block->dwChecksum && IsAcceptedParamSum(sum);
        out << (good ? " (good)" : IsAcceptedParamSum(sum) ? " (bad)" : " (empty block, never accepted)") << "\n";
        rc = good ? 0 : 1;
    } else {
        out << "older block without checksum\n";
    }
    // Passing the file's length makes DumpFields stop at the first field an older, shorter block
    // does not reach.
    DumpFields(out, block.get(), std::min(size, sizeof *block), kPrintParamFields, CountOf(kPrintParamFields), all);
    return rc;
}

// DumpFile only lets through a record of exactly the struct's size, or the struct plus a 4-byte
// byte sum. The sum is checked only in the second case, and a record without one gets 0.
int DumpTask(std::ostream& out, const uint8_t* p, size_t size, bool all)
{
    auto task = std::make_unique<tag_PRINT_TASKITEM>();
    std::memcpy(task.get(), p, sizeof *task);
    out << "[task]\nsize = " << size << "\n";
    int rc = 0;
    if (size == sizeof *task + 4) {
        const uint32_t sum = CalcByteSum(p, sizeof *task);
        Hex(out, "checksum stored = ", U32At(p + sizeof *task));
        Hex(out, ", computed = ", sum);
        out << (sum == U32At(p + sizeof *task) ? " (good)\n" : " (bad)\n");
        rc = sum == U32At(p + sizeof *task) ? 0 : 1;
    }
    DumpFields(out, task.get(), sizeof *task, kTaskFields, CountOf(kTaskFields), all);
    return rc;
}

int DumpPrtMode(std::ostream& out, const uint8_t* p, size_t size, bool all)
{
    tag_PRTMODE_PARAM mode;
    std::memcpy(&mode, p, sizeof mode);
    // The byte sum covers every byte before dwSum. DumpFile has already made sure the file is
    // exactly one struct long.
    const uint32_t sum = CalcByteSum(p, offsetof(tag_PRTMODE_PARAM, dwSum));
    out << "[print mode]\nsize = " << size << "\n";
    Hex(out, "checksum stored = ", mode.dwSum);
    Hex(out, ", computed = ", sum);
    out << (sum == mode.dwSum ? " (good)\n" : " (bad)\n");
    DumpFields(out, &mode, sizeof mode, kPrtModeFields, CountOf(kPrtModeFields), all);
    return sum == mode.dwSum ? 0 : 1;
}

int DumpBackup(std::ostream& out, const uint8_t* p, size_t size, bool all)
{
    // Parameter block, configuration set, then a byte sum of everything before it.
    out << "[parameter backup]\nsize = " << size << "\n";
    // The backup's own sum covers every byte before its last 4. minBackup guarantees size is above
    // 4.
    const uint32_t sum = CalcByteSum(p, static_cast<uint32_t>(size - 4));
    Hex(out, "checksum stored = ", U32At(p + size - 4));
    Hex(out, ", computed = ", sum);
    const bool good = sum == U32At(p + size - 4);
    out << (good ? " (good)\n" : " (bad)\n");
    // Both parts are dumped whether or not the outer sum matches. Since each part returns 0 or 1,
    // OR-ing them gives 1 if either failed, and a bad outer sum forces 1.
    int rc = DumpParam(out, p, kPrintParamSize, all);
    // The set is what lies between the parameter block and the trailing sum.
    rc |= DumpSet(out, p + kPrintParamSize, size - kPrintParamSize - 4, all);
    return good ? rc : 1;
}

// The header's fields by the format the image source reads it with; the raster after it is not read.
int DumpPrintHeader(const std::string& path, uint32_t headerSize, std::ostream& out, std::ostream& err)
{
    // Only headerSize bytes are read, so the raster after the header never has to fit in memory.
    std::vector<uint8_t> header(headerSize);
    std::FILE* file = OpenRegularFile(path);
    const size_t got = file ? std::fread(header.data(), 1, header.size(), file) : 0;
    if (file) std::fclose(file);
    // The file is closed before the check. A null handle means it could not be opened, and a short
    // read means it is shorter than the header.
    if (!file || got < header.size()) {
        err << path << ": "
            << (file ? "shorter than a " + std::to_string(headerSize) + "-byte header" : "cannot be read") << "\n";
        return 2;
    }
    // The format is chosen from the header size and the first word. The guard against sizes under
    // 4 matters only for callers other than DumpFiles, which never passes less than 4.
    const PrintHeaderFormat& format = HeaderFormatFor(headerSize, headerSize >= 4 ? U32At(header.data()) : 0);
    std::vector<FieldDesc> fields;
    for (const HeaderFieldAt& at : format.fields) {
        // Signature and extra are read as unsigned words. Their names start with "dw", so Format
        // shows them in hex, as the test expects (dwSignature, dwExtra). Every other field is
        // signed.
        const bool word = at.field == HeaderField::Signature || at.field == HeaderField::Extra;
        fields.push_back({HeaderFieldName(at.field), at.offset, word ? kU32 : kI32, {1, 1, 1, 1}, 0});
    }
    out << "file = " << path << "\n[print-file header]\nkind = " << format.name << "\nsize = " << headerSize << "\n";
    DumpFields(out, header.data(), header.size(), fields.data(), fields.size(), true);
    return 0;
}

} // namespace

// Fields are expected in offset order. Unnamed bytes are found between where the last field ended
// and where the next one starts. Taking the maximum lets overlapping fields through without a
// negative gap.
void DumpFields(std::ostream& out, const void* record, size_t size, const FieldDesc* fields, size_t count, bool all)
{
    const auto* base = static_cast<const uint8_t*>(record);
    size_t covered = 0;
    auto gap = [&](size_t from, size_t to) {
        if (to <= from) return;
        size_t nonZero = 0;
        for (size_t i = from; i < to; ++i)
            nonZero += base[i] != 0;
        // The range is inclusive. The test sets byte 100 of a 280-byte header whose named fields
        // end at 24, and expects "(+24..+279: 1 non-zero unnamed bytes)".
        if (nonZero) out << "(+" << from << "..+" << (to - 1) << ": " << nonZero << " non-zero unnamed bytes)\n";
    };
    for (size_t fi = 0; fi < count; ++fi) {
        const FieldDesc& f = fields[fi];
        // This and every later field are dropped once one would read past size. The trailing gap
        // then starts where the last shown field ended.
        if (f.offset + FieldSize(f) > size) break; // a short older block ends here
        gap(covered, f.offset);
        covered = std::max(covered, f.offset + FieldSize(f));

        // Rank is the position of the last dimension other than 1, so a scalar has rank 0. Scalars
        // always print, even when zero; only array elements are skipped when zero and all is not
        // set.
        int rank = 4;
        while (rank > 0 && f.dims[rank - 1] == 1)
            --rank;
        const size_t elem = ElemSize(f.kind) * (f.kind == kChar ? f.strLen : 1);
        const size_t n = static_cast<size_t>(f.dims[0]) * f.dims[1] * f.dims[2] * f.dims[3];
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = base + f.offset + i * elem;
            if (rank > 0 && !all && AllZero(p, elem)) continue;
            out << f.name;
            size_t rest = i;
            size_t idx[4] = {0, 0, 0, 0};
            // The flat index is split with the last dimension varying fastest. For dims {5,2,1,1}
            // and i = 9: index 3 is 0 and index 2 is 0, index 1 is 9 % 2 = 1, and index 0 is 4 % 5
            // = 4, giving nPosA[4][1].
            for (int d = 3; d >= 0; --d) {
                idx[d] = rest % f.dims[d];
                rest /= f.dims[d];
            }
            for (int d = 0; d < rank; ++d)
                out << '[' << idx[d] << ']';
            out << " = " << (f.kind == kChar ? Quote(p, f.strLen) : Format(f.kind, p, f.name)) << '\n';
        }
    }
    gap(covered, size);
}

bool IsRecordKind(const std::string& as)
{
    return as == "pcs" || as == "param" || as == "cbk" || as == "task" || as == "pmc";
}

int DumpFile(const std::string& path, const DumpOptions& options, std::ostream& out, std::ostream& err)
{
    // Print headers bypass the kind detection and size checks below.
    if (options.printHeader) return DumpPrintHeader(path, options.printHeader, out, err);
    std::vector<uint8_t> bytes;
    // The largest file here is a backup: a parameter block and a set of a few hundred records.
    if (ReadWholeFile(path, size_t{1} << 30, bytes) != ReadResult::Ok) {
        err << path << ": cannot be read (missing, not a regular file, or larger than 1 GiB)\n";
        return 2;
    }
    const uint8_t* p = bytes.data();
    const size_t size = bytes.size();
    // The smallest backup is a parameter block, a set with no records, and a 4-byte sum.
    const size_t minBackup = kPrintParamSize + PcsFileSize(0) + 4;
    std::string as = options.as;
    // When no kind is given, the first test that matches decides, in this order: magic word at 0,
    // exact parameter-block size, magic after a parameter block, task size, print-mode size.
    if (as.empty()) {
        if (size >= 4 && U32At(p) == kPcsMagic)
            as = "pcs";
        else if (size == kPrintParamSize || size == kPrintParamOldSize)
            as = "param";
        else if (size >= minBackup && U32At(p + kPrintParamSize) == kPcsMagic)
            as = "cbk";
        else if (size == sizeof(tag_PRINT_TASKITEM) || size == sizeof(tag_PRINT_TASKITEM) + 4)
            as = "task";
        else if (size == sizeof(tag_PRTMODE_PARAM))
            as = "pmc";
        else {
            err << path << ": not a record file this tool knows (" << size << " bytes)\n";
            return 2;
        }
    }
    // A kind asked for with --as must fit the file's size; fields read past the record would be garbage.
    std::string fits;
    // The size check also applies to a kind found from the content. A file that starts with the
    // set's magic word but is shorter than a header is refused here with 2.
    if (as == "pcs" && size < kPcsRecordsOffset)
        fits = "a configuration set has at least " + std::to_string(kPcsRecordsOffset);
    else if (as == "param" && size != kPrintParamSize && size != kPrintParamOldSize)
        fits = "a parameter block has " + std::to_string(kPrintParamSize) + " (" + std::to_string(kPrintParamOldSize) +
               " in the older form)";
    else if (as == "cbk" && size < minBackup)
        fits = "a parameter backup has at least " + std::to_string(minBackup);
    else if (as == "task" && size != sizeof(tag_PRINT_TASKITEM) && size != sizeof(tag_PRINT_TASKITEM) + 4)
        fits = "a task record has " + std::to_string(sizeof(tag_PRINT_TASKITEM)) + " (" +
               std::to_string(sizeof(tag_PRINT_TASKITEM) + 4) + " with its checksum)";
    else if (as == "pmc" && size != sizeof(tag_PRTMODE_PARAM))
        fits = "a print mode has " + std::to_string(sizeof(tag_PRTMODE_PARAM));
    if (!fits.empty()) {
        err << path << ": " << size << " bytes, but " << fits << "\n";
        return 2;
    }
    // This line is written only after every refusal, so a refused file leaves nothing on out.
    out << "file = " << path << '\n';
    if (as == "pcs") return DumpSet(out, p, size, options.all);
    if (as == "param") return DumpParam(out, p, size, options.all);
    if (as == "cbk") return DumpBackup(out, p, size, options.all);
    if (as == "task") return DumpTask(out, p, size, options.all);
    return DumpPrtMode(out, p, size, options.all);
}
