/*
 * Serializes an RdvLayout into the bytes of a RIP description file: a 4-byte magic, the
 * zero-filled item, one color table per entry of desc.tables in the 40- or 72-byte layout the
 * magic picks, then a byte-sum checksum over the item and tables but not the magic. IdentityTables
 * supplies plane tables for fixtures, and DefaultRipDescriptions builds the shipped set from the
 * print-header formats.
 */
#include "imagesrc/pellow/writers/rdv_writer.h"

#include <algorithm>
#include <cstring>

#include "common/checksum.h"
#include "imagesrc/pellow/format/print_header_format.h"

namespace {

template <size_t N> void PutString(char (&field)[N], const std::string& text)
{
    // Zero-fills first and copies at most N-1 bytes, so the field stays NUL-terminated and longer
    // text is cut.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

void Append(std::vector<uint8_t>& out, const void* data, size_t n)
{
    // Raw bytes in host order, so the file follows the machine's own struct layout.
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

} // namespace

std::vector<std::vector<uint32_t>> IdentityTables(int first, int last)
{
    std::vector<std::vector<uint32_t>> tables;
    // One table per plane count, entry c mapping to c: (1, 3) gives {0}, {0,1}, {0,1,2}; first
    // above last gives none.
    for (int planes = first; planes <= last; ++planes) {
        std::vector<uint32_t> t(static_cast<size_t>(planes));
        for (int c = 0; c < planes; ++c)
            t[static_cast<size_t>(c)] = static_cast<uint32_t>(c);
        tables.push_back(t);
    }
    return tables;
}

std::vector<uint8_t> BuildRdv(const RdvLayout& desc)
{
    tag_RIPITEM_FILE item;
    std::memset(&item, 0, sizeof item);
    item.dwSignature = desc.signature;
    item.dwHeaderSize = desc.headerSize;
    PutString(item.szName, desc.name);
    // UINT32_MAX means the real table count; any other value is stored as given even when it
    // disagrees with the tables written.
    item.dwTableCount = desc.tableCount == UINT32_MAX ? static_cast<uint32_t>(desc.tables.size()) : desc.tableCount;
    PutString(item.szExt, desc.ext);
    PutString(item.szDriver, desc.driver);
    // The slot bytes go into the item before it is summed, so they count in the item's checksum.
    std::memcpy(item.tableSlot, &desc.slotBytes, sizeof item.tableSlot);

    std::vector<uint8_t> out;
    Append(out, &desc.magic, 4);
    Append(out, &item, sizeof item);
    uint32_t sum = CalcByteSum(&item, sizeof item);
    for (const auto& entries : desc.tables) {
        if (desc.magic == kRdvMagic40) {
            tag_RIPCOLORTABLE_FILE40 t{};
            t.dwPlanes = static_cast<uint32_t>(entries.size());
            // Entries past the layout's capacity are dropped, while dwPlanes still records the
            // full size.
            for (size_t c = 0; c < entries.size() && c < kRipTableEntries40; ++c)
                t.dwEntry[c] = entries[c];
            Append(out, &t, sizeof t);
            sum += CalcByteSum(&t, sizeof t);
        } else {
            tag_RIPCOLORTABLE_FILE72 t{};
            t.dwPlanes = static_cast<uint32_t>(entries.size());
            for (size_t c = 0; c < entries.size() && c < kRipTableEntries; ++c)
                t.dwEntry[c] = entries[c];
            sum += CalcByteSum(&t, sizeof t); // the slot counts as zero
            std::memcpy(t.nextSlot, &desc.slotBytes, sizeof t.nextSlot);
            Append(out, &t, sizeof t);
        }
    }
    Append(out, &sum, 4);
    return out;
}

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DefaultRipDescriptions()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    RdvLayout own;
    // Signature and size come from the kind's header format, the same values BuildPrintHeader and
    // HeaderSizeOf use for that kind.
    own.signature = HeaderFormatOf(PrintHeaderKind::Own48).signature;
    own.headerSize = HeaderFormatOf(PrintHeaderKind::Own48).size;
    own.name = "Velkor Print File";
    own.ext = "prt";
    own.tables = IdentityTables(1, 15);
    files.emplace_back("velkor_prt.rdv", BuildRdv(own));

    RdvLayout h280;
    h280.signature = HeaderFormatOf(PrintHeaderKind::Header280).signature;
    h280.headerSize = HeaderFormatOf(PrintHeaderKind::Header280).size;
    h280.name = "RIP Print File (280-byte header)";
    h280.ext = "prn";
    h280.tables = IdentityTables(1, 15);
    files.emplace_back("rip280_prn.rdv", BuildRdv(h280));

    RdvLayout h152;
    h152.signature = HeaderFormatOf(PrintHeaderKind::Header152).signature;
    h152.headerSize = HeaderFormatOf(PrintHeaderKind::Header152).size;
    h152.name = "RIP Print File (152-byte header)";
    h152.ext = "prc";
    h152.tables = IdentityTables(1, 15);
    files.emplace_back("rip152_prc.rdv", BuildRdv(h152));

    // Adjust files carry their planes in the system's order and need no table.
    RdvLayout adj;
    adj.signature = kSigAdjustFile;
    adj.headerSize = 48;
    adj.name = "Calibration Adjust File";
    adj.ext = "adj";
    // No tables are given, so the stored table count is 0.
    files.emplace_back("adjust_adj.rdv", BuildRdv(adj));
    return files;
}
