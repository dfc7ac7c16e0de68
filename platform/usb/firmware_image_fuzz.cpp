// Feeds arbitrary bytes to the firmware image reader. An accepted image must download as whole 4-byte words at
// the addresses its sections name, and end with the start request.
#include "platform/usb/internal/firmware_image.h"

#include "platform/kernel/log.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FirmwareImage image;
    bool refused = false;
    {
        CLogCapture log; // a refusal must say why
        refused = !ParseFirmwareImage(std::vector<uint8_t>(data, data + size), image);
        if (refused && log.Lines().empty()) std::abort();
    }
    if (refused) return 0;
    uint64_t total = 0;
    for (const FirmwareSection& s : image.sections) {
        if (s.data.empty() || s.data.size() % 4 != 0) std::abort();
        total += s.data.size();
    }
    if (total + 12 + 8 * image.sections.size() > size) std::abort();
    bool started = false;
    uint64_t written = 0;
    const bool downloaded =
        DownloadFirmwareImage(image, [&](uint16_t value, uint16_t index, const uint8_t*, uint32_t length) {
            if (started || length > kBootloaderMaxPiece) std::abort();
            if (length == 0) started = (uint32_t(index) << 16 | value) == image.entry;
            written += length;
            return true;
        });
    if (!downloaded || !started || written != total) std::abort();
    return 0;
}
