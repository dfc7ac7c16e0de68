#include "platform/usb/firmware_image.h"

#include <algorithm>

namespace {

uint32_t ReadWord(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace

bool ParseFirmwareImage(const std::vector<uint8_t>& bytes, FirmwareImage& image, std::string& error)
{
    image = FirmwareImage{};
    if (bytes.size() < 4 || bytes[0] != 0x43 || bytes[1] != 0x59) {
        error = "not a firmware image (signature)";
        return false;
    }
    if (bytes[2] & 1) {
        error = "the image is not a RAM image";
        return false;
    }
    if (bytes[3] != 0xB0) {
        error = "unknown image type";
        return false;
    }
    size_t at = 4;
    uint32_t sum = 0;
    for (;;) {
        if (bytes.size() - at < 8) {
            error = "image ends inside a section header";
            return false;
        }
        uint32_t words = ReadWord(bytes, at);
        uint32_t address = ReadWord(bytes, at + 4);
        at += 8;
        if (words == 0) {
            image.entry = address;
            break;
        }
        if (uint64_t(words) * 4 > bytes.size() - at) {
            error = "image ends inside a section";
            return false;
        }
        FirmwareSection section;
        section.address = address;
        section.data.assign(bytes.begin() + long(at), bytes.begin() + long(at + size_t(words) * 4));
        for (uint32_t w = 0; w < words; ++w)
            sum += ReadWord(bytes, at + size_t(w) * 4);
        at += size_t(words) * 4;
        image.sections.push_back(std::move(section));
    }
    if (bytes.size() - at < 4) {
        error = "image has no checksum";
        return false;
    }
    if (ReadWord(bytes, at) != sum) {
        error = "image checksum does not match";
        return false;
    }
    return true;
}

int DownloadFirmwareImage(const FirmwareImage& image, const BootloaderWrite& write)
{
    for (const FirmwareSection& section : image.sections) {
        uint32_t address = section.address;
        size_t offset = 0;
        for (uint32_t piece : SplitIntoPieces(section.data.size(), kBootloaderMaxPiece)) {
            if (!write(uint16_t(address & 0xFFFF), uint16_t(address >> 16), section.data.data() + offset, piece))
                return -1;
            offset += piece;
            address += piece;
        }
    }
    return write(uint16_t(image.entry & 0xFFFF), uint16_t(image.entry >> 16), nullptr, 0) ? 0 : -1;
}

std::vector<uint32_t> SplitIntoPieces(uint64_t total, uint32_t pieceSize)
{
    std::vector<uint32_t> pieces;
    if (pieceSize == 0) pieceSize = 1;
    while (total > 0) {
        uint32_t piece = uint32_t(std::min<uint64_t>(total, pieceSize));
        pieces.push_back(piece);
        total -= piece;
    }
    return pieces;
}
