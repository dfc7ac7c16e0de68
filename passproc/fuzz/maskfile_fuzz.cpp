// Feeds arbitrary bytes to the mask data file expansion. The first four bytes choose the row length, the rows and
// the bits a pixel; the rest is the file. A mask comes back exactly when the file holds a whole record, and a row
// made from an all-zero record stays zero (the sanitizers watch that no row is written past its length).
//
// The expansion's work grows with the row length, a bit at a time of up to a whole record a row (a clamped row of
// 12,288 bytes or more takes tens of milliseconds under the sanitizers), so rows are kept to 1,024 bytes: the fuzzer
// then runs thousands of inputs a second. Rows past a whole record are the unit tests' part.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "passproc/internal/screens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const int rowLength = 1 + (data[0] | (data[1] & 0x03) << 8);
    const int rows = 1 + data[2] % 16;
    const int pixelBits = 1 + data[3] % 8;
    const std::vector<uint8_t> file(data + 4, data + size);
    ScreenBlock mask = ExpandMaskRecords(file, rowLength, rows, pixelBits);
    if (bool(mask) != (file.size() >= size_t(kMaskRecordBytes))) std::abort();
    if (!mask) return 0;
    const size_t records = file.size() / kMaskRecordBytes;
    // Compared with the library's memcmp: a loop of the target's own over a record would cost more than the
    // expansion it checks.
    static const std::vector<uint8_t> zero(kMaskRecordBytes, 0);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* record = file.data() + (size_t(r) % records) * kMaskRecordBytes;
        if (std::memcmp(record, zero.data(), kMaskRecordBytes) != 0) continue;
        for (int i = 0; i < rowLength; ++i)
            if (mask[size_t(r) * rowLength + i] != 0) std::abort();
    }
    return 0;
}
