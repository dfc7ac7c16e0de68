/*
 * Reads a boot loader RAM image into its load sections and entry point, then replays a parsed
 * image as a series of boot loader writes. ParseFirmwareImage checks the four header bytes. It
 * then walks the section headers and data words, adding each word to a running sum, and accepts
 * the image only when the word after the terminating section equals that sum.
 * DownloadFirmwareImage sends each section in pieces no longer than kBootloaderMaxPiece, using
 * SplitIntoPieces. It ends with a zero-length write addressed to the entry point.
 */
#include "platform/usb/internal/firmware_image.h"

#include "platform/kernel/log.h"

#include <algorithm>

namespace {

uint32_t ReadWord(const std::vector<uint8_t>& b, size_t at)
{
    // Little-endian: bytes 01 02 03 04 give 0x04030201. The caller must make sure that at + 3 is
    // in range.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace

bool ParseFirmwareImage(const std::vector<uint8_t>& bytes, FirmwareImage& image)
{
    // The image is cleared here and again on every refusal, so a failed parse never leaves a
    // partial image behind.
    image = FirmwareImage{};
    auto refuse = [&](const char* why) {
        Logf(LogLevel::Warning, "usb", "firmware image of %zu bytes refused: %s", bytes.size(), why);
        image = FirmwareImage{};
        return false;
    };
    if (bytes.size() < 4 || bytes[0] != 0x43 || bytes[1] != 0x59) return refuse("not a firmware image (signature)");
    if (bytes[2] & 1) return refuse("the image is not a RAM image");
    if (bytes[3] != 0xB0) return refuse("unknown image type");
    size_t at = 4;
    uint32_t sum = 0;
    for (;;) {
        // The subtraction cannot wrap, because at never passes bytes.size(): every advance is
        // length-checked first.
        if (bytes.size() - at < 8) return refuse("image ends inside a section header");
        uint32_t words = ReadWord(bytes, at);
        uint32_t address = ReadWord(bytes, at + 4);
        at += 8;
        if (words == 0) {
            image.entry = address;
            break;
        }
        // The count is widened to 64 bits so a huge word count cannot wrap. In 32 bits, words
        // 0x40000001 would give 4 bytes and pass the check.
        if (uint64_t(words) * 4 > bytes.size() - at) return refuse("image ends inside a section");
        FirmwareSection section;
        section.address = address;
        section.data.assign(bytes.begin() + long(at), bytes.begin() + long(at + size_t(words) * 4));
        for (uint32_t w = 0; w < words; ++w)
            sum += ReadWord(bytes, at + size_t(w) * 4);
        at += size_t(words) * 4;
        image.sections.push_back(std::move(section));
    }
    if (bytes.size() - at < 4) return refuse("image has no checksum");
    if (ReadWord(bytes, at) != sum) return refuse("image checksum does not match");
    return true;
}

bool DownloadFirmwareImage(const FirmwareImage& image, const BootloaderWrite& write)
{
    for (const FirmwareSection& section : image.sections) {
        uint32_t address = section.address;
        size_t offset = 0;
        for (uint32_t piece : SplitIntoPieces(section.data.size(), kBootloaderMaxPiece)) {
            // The address is split into 16-bit halves: 0x00012340 goes as value 0x2340 and index
            // 0x0001.
            if (!write(uint16_t(address & 0xFFFF), uint16_t(address >> 16), section.data.data() + offset, piece)) {
                Logf(LogLevel::Error, "usb", "firmware download: the write of %u bytes at 0x%08X failed", piece,
                     address);
                return false;
            }
            offset += piece;
            // The address advances by bytes. A 10,000-byte section at 0x1000 goes as 4096 bytes at
            // 0x1000, 4096 at 0x2000 and 1808 at 0x3000.
            address += piece;
        }
    }
    // This is the start request: a null data pointer with length 0.
    if (!write(uint16_t(image.entry & 0xFFFF), uint16_t(image.entry >> 16), nullptr, 0)) {
        Logf(LogLevel::Error, "usb", "firmware download: the start at 0x%08X failed", image.entry);
        return false;
    }
    return true;
}

std::vector<uint32_t> SplitIntoPieces(uint64_t total, uint32_t pieceSize)
{
    std::vector<uint32_t> pieces;
    // A zero piece size becomes 1 so the loop still ends. A total of 0 yields an empty list.
    if (pieceSize == 0) pieceSize = 1;
    while (total > 0) {
        // For example, total 10000 with size 4096 gives 4096, 4096, 1808.
        uint32_t piece = uint32_t(std::min<uint64_t>(total, pieceSize));
        pieces.push_back(piece);
        total -= piece;
    }
    return pieces;
}
