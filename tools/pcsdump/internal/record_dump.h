#pragma once
// Text dumps of the system's record files, one "name = value" line per named field.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

enum FieldKind { kU8, kU16, kU32, kI32, kF32, kU64, kChar };

// One named field of a record: offset, element kind, up to four array dimensions (1 where unused), and for
// character arrays the length of one string (the last dimension).
struct FieldDesc
{
    const char* name;
    size_t offset;
    FieldKind kind;
    uint32_t dims[4];
    uint32_t strLen;
};

struct DumpOptions
{
    bool all = false;         // also array elements that are zero and empty strings
    std::string as;           // "pcs", "param", "cbk", "task", "pmc"; empty: decided from the content
    uint32_t printHeader = 0; // above 0: the file is a print file with a header of this many bytes (4..280)
};

// Writes the fields of one record. Bytes outside every named field are reported when they are not zero.
void DumpFields(std::ostream& out, const void* record, size_t size, const FieldDesc* fields, size_t count, bool all);

// The record kinds that DumpOptions::as may name.
bool IsRecordKind(const std::string& as);

// Dumps a file: a configuration set (".pcm"), a parameter block ("sysparam.cfg"), a parameter backup (".cbk"),
// a task record or side file, or a print mode (".pmc"). Returns 0 when the file was dumped to out and its checks
// passed, 1 when it was dumped but a check failed (checksum, record count), 2 when it could not be read, was not
// recognised, or has a size that the kind named by options.as cannot have; the reason for a 2 goes to err in one
// line. With options.printHeader, dumps the fields of a print file's header of that size, in the layout the image
// source reads it by (0, or 2 when the file is shorter than its header).
int DumpFile(const std::string& path, const DumpOptions& options, std::ostream& out, std::ostream& err);
