#pragma once
// The firmware image that the USB controller's boot loader takes into RAM, and the download that puts it there.
//
// Image layout (all words 32-bit little-endian):
//   bytes 0-1  signature 0x43 0x59
//   byte 2     image control; bit 0 must be 0 (an image to run, not data for a boot memory)
//   byte 3     image type; 0xB0 (plain image followed by a checksum)
//   sections   word count n, load address, then n data words; a section with n = 0 ends the list and its
//              address is the entry point
//   checksum   the 32-bit sum (wrapping) of every data word of every section
//
// Download: each section is written to RAM with vendor OUT requests 0xA0, wValue the low and wIndex the high
// half of the RAM address, in pieces of at most 4,096 bytes (the address advancing with each piece); then one
// vendor OUT request 0xA0 with no data stage, wValue/wIndex the entry point, starts the firmware, after which
// the device leaves the bus and comes back with the board's own identity. The boot loader answers a vendor IN
// request 0xA0 of one byte (a RAM read at address 0), which is how a host sees that it runs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr uint8_t kBootloaderRequest = 0xA0;
constexpr uint32_t kBootloaderMaxPiece = 4096;

struct FirmwareSection
{
    uint32_t address = 0;
    std::vector<uint8_t> data;
};

struct FirmwareImage
{
    std::vector<FirmwareSection> sections;
    uint32_t entry = 0;
};

// Parses bytes as a firmware image; false (the reason logged) when they are not one.
[[nodiscard]] bool ParseFirmwareImage(const std::vector<uint8_t>& bytes, FirmwareImage& image);

// Sends one vendor OUT request 0xA0 (value, index, data, length); true when every byte went.
using BootloaderWrite = std::function<bool(uint16_t value, uint16_t index, const uint8_t* data, uint32_t length)>;

// Writes every section and starts the entry point; stops at the first write that fails (logged) and returns false.
[[nodiscard]] bool DownloadFirmwareImage(const FirmwareImage& image, const BootloaderWrite& write);

// Lengths of the pieces in which total bytes go through an endpoint of transfer size pieceSize.
std::vector<uint32_t> SplitIntoPieces(uint64_t total, uint32_t pieceSize);
