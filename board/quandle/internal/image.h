#pragma once
// Image memory transfer: the image write with its writer thread, the board's CRC over image memory, the host
// CRC and the conversion of image rows into head columns.
#include <cstdint>

namespace quandle {

constexpr uint32_t kImageWriteUnit = 4096;       // image writes go in whole multiples of this
constexpr int32_t kImagePieceBytes = 0x1E00000;  // handed to the bulk endpoint at once
constexpr uint64_t kImageWriteDeadlineMs = 5000; // the whole block must arrive within this
constexpr uint32_t kCheckSlackUnits = 1024;      // 16 KB the write pointer may lag
constexpr uint32_t kImageRetryPauseMs = 1;       // after a piece refused at once

// How the last image write ended.
enum class ImageWriteEnd : int { Complete = 1, Running = 2, Short = 0, Failed = -1 };
ImageWriteEnd LastImageWriteEnd();
// Waits on the clock until no image write runs; false when ms passed first (INFINITE waits for the end, which the
// writer's deadline bounds). The way to wait for IMG_WriteIsOver without polling it.
[[nodiscard]] bool WaitImageWriteOver(uint32_t ms);
// Bytes the writer has sent of the current or last write.
int32_t ImageBytesSent();
// Ends a running write as an abort does and waits for its writer to finish with the device. Called under the
// image-write lock, as the start of a write is.
void StopImageWrite();

} // namespace quandle
