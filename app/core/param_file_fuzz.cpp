// Feeds arbitrary bytes to the parameter file's load as the primary file, the mirror or both. Whatever the files
// hold, a load that reports failure leaves the block as it was apart from the fix-ups, and one that succeeds holds
// a block that passes its check or is the older size. The load runs on the bytes, as the file reader hands them
// over: no file is written per input.
//
// The input's first byte chooses the files (bit 0 primary, bit 1 mirror) and how the rest of the input makes their
// bytes (bits 2 and 3): 0, the rest as it stands; 1, a file of the block's size; 2, one of the older block's size;
// 3, one of the block's size less the next byte's value (the sizes around the checksum word). Sized files are
// zeros with the rest of the input laid over them in patches of five bytes (an offset, little-endian, wrapped to
// the size, then the byte). Bit 4 then stores the checksum a whole block needs. Blocks of 132 KB are so reached
// from inputs of a few bytes: libFuzzer's own handling of a 132 KB input costs many times the load.
#include "app/core/velkor_app.h"
#include "common/checksum.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// The file's bytes the input stands for; false when the file reader would not have read them (over the block).
bool FileBytesOf(const uint8_t* data, size_t size, uint8_t form, std::vector<uint8_t>& bytes)
{
    const unsigned shape = (form >> 2) & 3;
    if (shape == 0) {
        if (size > kPrintParamSize) return false;
        bytes.assign(data, data + size);
        return true;
    }
    size_t length = shape == 2 ? kPrintParamOldSize : kPrintParamSize;
    if (shape == 3 && size > 0) {
        length -= data[0];
        ++data;
        --size;
    }
    bytes.assign(length, 0);
    for (; size >= 5; data += 5, size -= 5) {
        uint32_t offset = 0;
        std::memcpy(&offset, data, sizeof offset);
        bytes[offset % length] = data[4];
    }
    if ((form & 16) && length == kPrintParamSize) {
        const uint32_t sum = CalcParamSum(bytes.data(), kPrintParamSumOffset);
        std::memcpy(&bytes[kPrintParamSumOffset], &sum, sizeof sum);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVelkorApp* app = [] {
        SetLogThreshold(LogLevel::Error);
        // The blocks are larger than the C library's threshold for memory of its own mapping: mapped and unmapped at
        // each input, their pages would be faulted in anew each time.
        (void)mallopt(M_MMAP_THRESHOLD, 1 << 22);
        (void)mallopt(M_TRIM_THRESHOLD, 1 << 24);
        return new CVelkorApp;
    }();
    static const auto block = std::make_unique<tag_PRINT_PARAM>();
    static const auto before = std::make_unique<tag_PRINT_PARAM>();
    static std::vector<uint8_t> bytes;
    if (size == 0) return 0;
    const uint8_t form = data[0];
    const bool read = FileBytesOf(data + 1, size - 1, form, bytes);
    const std::vector<uint8_t>* primary = read && (form & 1) ? &bytes : nullptr;
    const std::vector<uint8_t>* mirror = read && (form & 2) ? &bytes : nullptr;

    std::memset(block.get(), 0x5A, sizeof *block);
    *before = *block;
    app->Settings().ApplyFixups(*before, false);
    const BOOL good = app->Settings().LoadBytes(block.get(), "sysparam.cfg", primary, mirror, (form & 3) != 0);
    if (!good && std::memcmp(block.get(), before.get(), sizeof *block) != 0) std::abort();
    if (good) {
        // The taken bytes are the file's, the fix-ups aside: at least 11 and at most the block's size, and a whole-size
        // block passed its check before the fix-ups changed it.
        if (!read || bytes.size() > kPrintParamSize || bytes.size() < 11) std::abort();
        uint32_t stored = 0;
        if (bytes.size() == kPrintParamSize) std::memcpy(&stored, &bytes[kPrintParamSumOffset], sizeof stored);
        if (bytes.size() == kPrintParamSize && CalcParamSum(bytes.data(), kPrintParamSumOffset) != stored) std::abort();
    }
    // A pair that is there but not taken holds the program's own saves.
    if (app->Settings().SavesHeld() != (!good && (form & 3) != 0)) std::abort();
    return 0;
}
