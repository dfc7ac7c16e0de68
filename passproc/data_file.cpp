/*
 * Reads a whole file into a byte vector, capped at maxBytes, and maps the reader's integer status
 * to a DataFileRead result.
 */
#include "passproc/internal/data_file.h"

#include "common/file_io.h"

DataFileRead ReadDataFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out)
{
    const int read = ReadWholeFile(path, maxBytes, out);
    if (read == 1) return DataFileRead::Ok;
    // Status 0 means TooLarge; any status other than 0 or 1 is reported as Missing.
    return read == 0 ? DataFileRead::TooLarge : DataFileRead::Missing;
}
