// Feeds arbitrary bytes to the mask data file expansion. The first four bytes choose the row length, the rows and
// the bits a pixel; the rest is the file. A mask comes back exactly when the file holds a whole record, and a row
// made from an all-zero record stays zero (the sanitizers watch that no row is written past its length).
//
// The expansion's work grows with the row length (a bit at a time of up to a whole record a row), so rows are
// mostly short (up to 1,024 bytes, up to 16 of them) and a row past a whole record's bits (up to 30,000 bytes,
// where the record no longer fills the row) is a rare pick of a single row: the fuzzer then runs thousands of
// inputs a second and still reaches both ends.
#include <cstdlib>
#include <vector>

#include "passproc/screens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const bool longRow = data[1] == 0xFF;
    const int rowLength = longRow ? 1 + (data[0] | data[2] << 8) % 30000 : 1 + (data[0] | (data[1] & 0x03) << 8);
    const int rows = longRow ? 1 : 1 + data[2] % 16;
    const int pixelBits = 1 + data[3] % 8;
    const std::vector<uint8_t> file(data + 4, data + size);
    ScreenBlock mask = ExpandMaskRecords(file, rowLength, rows, pixelBits);
    if (bool(mask) != (file.size() >= size_t(kMaskRecordBytes))) std::abort();
    if (!mask) return 0;
    const size_t records = file.size() / kMaskRecordBytes;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* record = file.data() + (size_t(r) % records) * kMaskRecordBytes;
        bool anySet = false;
        for (int i = 0; i < kMaskRecordBytes && !anySet; ++i)
            anySet = record[i] != 0;
        if (anySet) continue;
        for (int i = 0; i < rowLength; ++i)
            if (mask[size_t(r) * rowLength + i] != 0) std::abort();
    }
    return 0;
}
