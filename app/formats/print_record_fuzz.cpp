// Feeds arbitrary bytes to the print-record reader as the record file: every record it takes is whole and good,
// every whole record is either taken or counted as damaged, and a trailing part is neither.
#include "app/formats/print_record.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PrintRecordFile found = ParsePrintRecords(data, size);
    if (found.count != size / sizeof(tag_PRINT_RECORD)) std::abort();
    if (found.records.size() + found.damaged != found.count) std::abort();
    for (const tag_PRINT_RECORD& r : found.records) {
        if (!IsGoodPrintRecord(r)) std::abort();
        if (r.Task.qwPrtModeSlot != 0) std::abort();
    }
    // The texts of any good record are made without fault.
    for (const tag_PRINT_RECORD& r : found.records) {
        (void)PrintRecordSizeText(r);
        (void)PrintRecordDurationText(r);
        (void)PrintRecordTimeText(r.tmStart);
        (void)PrintRecordUsageText(r);
    }
    return 0;
}
