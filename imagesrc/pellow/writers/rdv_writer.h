#pragma once
// Writers of RIP description files (".rdv") for fixtures, the default data and the operator's tools.
#include <cstdint>
#include <string>
#include <vector>

#include "common/image_records.h"
#include "platform/kernel/file_io.h"

struct RdvLayout
{
    uint32_t signature = 0;
    uint32_t headerSize = 48;
    std::string name;
    std::string ext;
    std::string driver;                        // empty: the library reads the files itself
    uint32_t magic = kRdvMagic72;              // or kRdvMagic40
    std::vector<std::vector<uint32_t>> tables; // each: the entries of one table; its size is the plane count
    uint32_t tableCount = UINT32_MAX;          // stored table count; UINT32_MAX: tables.size()
    uint64_t slotBytes = 0;                    // what the stored pointer slots hold (summed for the item only)
};

// The file's bytes: magic, item, tables, checksum.
std::vector<uint8_t> BuildRdv(const RdvLayout& desc);
// Identity tables for plane counts first..last.
std::vector<std::vector<uint32_t>> IdentityTables(int first, int last);

// WriteFileAtomic (platform/kernel/file_io.h) for a byte vector.
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes);

// The descriptions the program folder ships in Driver/RIP: the system's own print files, the 280- and
// 152-byte header files and the calibration adjust files. File name -> bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DefaultRipDescriptions();
