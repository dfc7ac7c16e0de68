#pragma once
// Writers of the raster driver's files for tests.
#include <cstdint>
#include <string>
#include <vector>

struct WispenFileLayout
{
    uint8_t magic0 = 0x1B;
    uint8_t magic1 = 0x1F;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t planes = 1;
    int32_t recordsWritten = -1; // line records in the file; -1: height
};

// A file of width x height with planes planes, every other field at its default.
WispenFileLayout WispenFile(int32_t width, int32_t height, uint8_t planes);

// The byte a test file holds at a file offset within the records: differs for every offset of a small file,
// so a line, plane or prefix taken from the wrong place shows.
uint8_t WispenFileByte(int64_t offset);
// Header and records; every record byte (prefixes and trailer included) is WispenFileByte of its offset.
std::vector<uint8_t> BuildWispenFile(const WispenFileLayout& desc);
// The data bytes of one plane line as the file holds them.
std::vector<uint8_t> WispenPlaneBytes(const WispenFileLayout& desc, int line, int plane);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
