#pragma once
// The write-data callback the pass processor hands every prepared pass to, and the wait for the board's image
// writer that the print move repeats before it prints a pass. Plain functions (no driver object needed), run on
// the print thread; the module's write watermark (module_state.h) ties a long write to its print.
#include "jobdriver/boardpattern.h"
#include "jobdriver/kestrin_export.h"

KESTRIN_INTERFACE_BEGIN

#include <cstddef>
#include <cstdint>

// Waits until the board has taken the previous image write: 1 done, 0 when the wait ran out of budget (the write
// is then abandoned, trace 120). With checkWatermark set and a watermark in force the board's write address must
// also have reached the watermark; an address below it, or an address that cannot be read, fails (trace 143).
int WaitWriteDataOver(int checkWatermark);

// Starts writing length bytes of data into image-memory bank after the previous write is over: 1 when the board
// took the data (the watermark is then set for a write above 1 MiB, else cleared), 0 when it did not.
int _WritePrintData(int bank, unsigned char* data, unsigned length);

// The write path holds a lease on the block it handed to the board, from the moment the board took it until the
// write's end has been seen (a wait above saw it over). Memory under the lease must not be freed: whoever lets go
// of memory that may hold it calls this first with that memory (null: whatever is leased), and the lease ends by
// aborting the write and waiting until the board's writer has ended, never sooner. The pass processor's buffers
// call it as they are released (the job's end, a stop, the driver's end, a new job), so no order of calls can
// free a block under a write.
void EndWriteLease(const uint8_t* begin, size_t bytes);
// Forgets the lease without a word to the board: the module's return to its load state, once no driver is left.
void ForgetWriteLease();

// The same path for the patterns printed from board memory (nozzle status, purge).
class CWriteDataPath final : public IBoardMemoryWriter
{
  public:
    int WritePrintData(int bank, const uint8_t* data, uint32_t length) override;
    int WaitWriteDataOver(int checkWatermark) override;
};

KESTRIN_INTERFACE_END
