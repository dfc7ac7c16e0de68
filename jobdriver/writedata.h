#pragma once
// The write-data callback the pass processor hands every prepared pass to, and the wait for the board's image
// writer that the print move repeats before it prints a pass. Plain functions (no driver object needed), run on
// the print thread; the module's write watermark (module_state.h) ties a long write to its print.
#include "jobdriver/boardpattern.h"
#include "jobdriver/kestrin_export.h"

KESTRIN_INTERFACE_BEGIN

// Waits until the board has taken the previous image write: 1 done, 0 when the wait ran out of budget (the write
// is then abandoned, trace 120). With checkWatermark set and a watermark in force the board's write address must
// also have reached the watermark; an address below it, or an address that cannot be read, fails (trace 143).
int WaitWriteDataOver(int checkWatermark);

// Starts writing length bytes of data into image-memory bank after the previous write is over: 1 when the board
// took the data (the watermark is then set for a write above 1 MiB, else cleared), 0 when it did not.
int _WritePrintData(int bank, unsigned char* data, unsigned length);

// The same path for the patterns printed from board memory (nozzle status, purge).
class CWriteDataPath final : public IBoardMemoryWriter
{
  public:
    int WritePrintData(int bank, const uint8_t* data, uint32_t length) override;
    int WaitWriteDataOver(int checkWatermark) override;
};

KESTRIN_INTERFACE_END
