// Moves print data into the main board's image memory. IMG_WriteImgData arms the board and returns at once; a
// writer thread of its own pushes the block over the bulk endpoint against a deadline, so that the caller can
// prepare the next pass meanwhile and abort a write that the board stopped taking. The board's CRC over image
// memory and the host's CRC over the same bytes let a caller prove a block arrived whole; the row-to-column
// conversion lives here because its output is what those writes carry. Kept apart from the register and mailbox
// code because it alone runs a thread and owns the image-write lock.
#include "board/quandle/internal/image.h"

#include "board/quandle/internal/lockorder.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/quandle.h"
#include "board/quandle/regmap.h"

#include "common/checksum.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace quandle {

namespace {

// Shared between the caller's thread and the writer thread; each word is read and written whole.
struct ImageWriteState
{
    std::atomic<const uint8_t*> data{nullptr}; // non-null while a writer runs
    std::atomic<int32_t> sent{0};
    std::atomic<int32_t> remaining{0};
    std::atomic<uint32_t> idleTries{0}; // pieces of the current or last write that moved nothing
    std::atomic<int> abort{0};
    std::atomic<uint32_t> lastStart{0};  // 16-byte units
    std::atomic<uint32_t> lastLength{0}; // 16-byte units
    std::atomic<int> end{int(ImageWriteEnd::Complete)};
    std::atomic<uint32_t> address{0};
    CEvent over{true, true}; // set while no writer runs: what a caller waiting for the write's end waits on
    CThread writer;          // joined before the next write starts, and at unload
    // The writer's reports: one after every piece it tried (whatever it moved) and one at its end. A caller
    // that waits for the next report learns of progress, or of a try that moved nothing, whenever the writer
    // gets to run, however long the wait lasts on the clock.
    std::mutex reportLock;
    std::condition_variable reported;
    uint32_t reports = 0; // under reportLock

    void Report()
    {
        {
            std::lock_guard lock(reportLock);
            ++reports;
        }
        reported.notify_all();
    }

    ~ImageWriteState()
    {
        abort = 1;
        writer.Join();
    }
};

ImageWriteState& Image()
{
    // Built at the first write, after the transport state, so it goes (joining its writer) before that.
    static ImageWriteState state;
    return state;
}

void ImageWriterThread(CThread&)
{
    ImageWriteState& s = Image();
    const uint8_t* data = s.data.load();
    const uint64_t start = GetTickCount64();
    for (;;) {
        const int32_t remaining = s.remaining.load();
        if (remaining < 1) break;
        const uint64_t tried = GetTickCount64();
        const int32_t n = BulkWritePiece(data + s.sent.load(), std::min(remaining, kImagePieceBytes));
        if (n > 0) {
            s.sent += n;
            s.remaining -= n;
        } else {
            ++s.idleTries;
        }
        s.Report();
        if (n <= 0 && GetTickCount64() == tried) {
            // Refused at once (no device, a failed transfer): the next try waits on the clock rather than spinning.
            Sleep(kImageRetryPauseMs);
        }
        if (GetTickCount64() - start > kImageWriteDeadlineMs || s.abort.load()) break;
    }
    const bool whole = s.remaining.load() <= 0;
    if (!whole)
        Logf(LogLevel::Warning, "board", "image write at 0x%08X ended short: %d of %d bytes sent (%s)",
             s.address.load(), s.sent.load(), s.sent.load() + s.remaining.load(),
             s.abort.load() ? "aborted" : "time-out");
    s.end = int(whole ? ImageWriteEnd::Complete : ImageWriteEnd::Short);
    s.data = nullptr; // what IMG_WriteIsOver sees
    s.Report();
}

// The writer, and the signal of its end to whoever waits for it.
void ImageWriterMain(CThread& thread)
{
    ImageWriterThread(thread);
    Image().over.Set();
}

} // namespace

bool WaitImageWriteOver(uint32_t ms)
{
    return Image().over.Wait(ms);
}

ImageWriteEnd LastImageWriteEnd()
{
    return ImageWriteEnd(Image().end.load());
}

int32_t ImageBytesSent()
{
    return Image().sent.load();
}

void StopImageWrite()
{
    ImageWriteState& s = Image();
    s.abort = 1;
    s.writer.Join();
}

} // namespace quandle

using namespace quandle;

extern "C" {

int IMG_WriteImgData(const void* data, int length, uint32_t address)
{
    ImageWriteState& s = Image();
    const int32_t whole = length > 0 ? int32_t(uint32_t(length) / kImageWriteUnit * kImageWriteUnit) : 0;
    // Image memory takes whole units only; the tail is not written. The pass writer hands a tail with every pass
    // (its lines are padded to the unit at the board), so the cut is a debug line, not a warning.
    if (whole != length)
        Logf(LogLevel::Debug, "board", "image write of %d bytes at 0x%08X cut to %d bytes", length, address, whole);
    if (whole > 0 && !data) return 0;
    CBoardLock lock(Locks().imageWrite, LockRank::ImageWrite);
    if (s.data.load()) return 0;
    if (!PrepareImageWrite()) return 0;
    bool ok = true;
    uint32_t control = 0;
    if (!RegReadRetry(reg::kImageControl, &control)) {
        ok = false;
        control = 0;
    }
    ok = RegWriteRetry(reg::kImageAddress, address / 128) && ok;
    ok = RegWriteRetry(reg::kImageControl, control | image::kPointerReset) && ok;
    ok = RegWriteRetry(reg::kImageControl,
                       (control & ~(image::kPointerReset | image::kWriteBit2)) | image::kWriteMode) &&
         ok;
    if (ok && whole > 0) {
        s.writer.Join(); // the writer before has cleared the data pointer; let it go
        // The abort flag is cleared here rather than by the new thread, so that an abort given right after this
        // call returns is never lost.
        s.abort = 0;
        s.sent = 0;
        s.idleTries = 0;
        s.remaining = whole;
        s.address = address;
        s.end = int(ImageWriteEnd::Running);
        s.over.Reset();
        s.data = static_cast<const uint8_t*>(data);
        if (!s.writer.Start(&ImageWriterMain)) {
            s.data = nullptr;
            s.over.Set();
            ok = false;
        }
    }
    if (!ok)
        s.end = int(ImageWriteEnd::Failed);
    else if (whole == 0)
        s.end = int(ImageWriteEnd::Complete);
    s.lastStart = address / 16;
    s.lastLength = uint32_t(whole) / 16;
    return ok ? 1 : 0;
}

int IMG_WriteIsOver(void)
{
    return Image().data.load() ? 0 : 1;
}

int IMG_WriteProgress(uint32_t* reports, uint32_t* idleTries, int wait)
{
    ImageWriteState& s = Image();
    std::unique_lock lock(s.reportLock);
    if (wait && reports) {
        const uint32_t seen = *reports;
        // No clock: the writer reports after every piece, and its deadline and the bulk time-out bound them.
        s.reported.wait(lock, [&] { return s.reports != seen || !s.data.load(); });
    }
    if (reports) *reports = s.reports;
    if (idleTries) *idleTries = s.idleTries.load();
    return s.data.load() ? 1 : 0;
}

int IMG_AbortWriteData(void)
{
    Image().abort = 1;
    return 1;
}

int IMG_CheckLastWdIsOk(void)
{
    ImageWriteState& s = Image();
    const ImageWriteEnd end = ImageWriteEnd(s.end.load());
    // A write that ended short, or never started, did not put its block in memory, however small it was.
    if (end == ImageWriteEnd::Short || end == ImageWriteEnd::Failed) return 0;
    const uint32_t start = s.lastStart.load();
    const uint32_t length = s.lastLength.load();
    if (length <= kCheckSlackUnits) return 1;
    uint32_t pointer = 0;
    if (!RegReadRetry(reg::kWritePointer, &pointer)) return 0; // an unreadable pointer proves nothing
    return pointer >= start + length - kCheckSlackUnits ? 1 : 0;
}

uint32_t IMG_GetMemDataCrc(uint32_t address, uint32_t length)
{
    if (!RegWriteRetry(reg::kImageAddress, address / 128)) return 0xFFFFFFFFu;
    if (!RegWriteRetry(reg::kCrcLength, length / 4)) return 0xFFFFFFFEu;
    uint32_t control = 0;
    if (!RegReadRetry(reg::kImageControl, &control)) return 0xFFFFFFFFu;
    control &= ~(image::kCrcStart | image::kWriteMode | image::kCrcMode);
    if (!RegWriteRetry(reg::kImageControl, control)) return 0xFFFFFFFFu;
    if (!RegWriteRetry(reg::kImageControl, control | image::kCrcStart | image::kCrcMode)) return 0xFFFFFFFFu;
    bool done = false;
    for (int poll = 0; poll < 1000; ++poll) {
        uint32_t v = 0;
        if (RegReadRetry(reg::kImageControl, &v) && (v & image::kCrcDone)) {
            done = true;
            break;
        }
        Sleep(1);
    }
    if (!done) return 0xFFFFFFFFu;
    uint32_t crc = 0;
    return RegReadRetry(reg::kCrcResult, &crc) ? crc : 0xFFFFFFFFu;
}

uint32_t IMG_CalDataCrc(const void* data, int length)
{
    if (!data || length <= 0) return Crc32NoFinalXor(nullptr, 0);
    return Crc32NoFinalXor(data, size_t(length));
}

int IMG_DataRcConvert(const uint8_t* source, uint8_t* destination, int rowLength, int rows, int stride,
                      int bitsPerGroup, int forward, int reverseRows)
{
    if (!source || !destination || rowLength < 1 || rows < 8 || rows % 8 != 0) return 0;
    const int g = bitsPerGroup;
    // A group must sit inside one byte.
    if (g != 1 && g != 2 && g != 4 && g != 8) return 0;
    const int64_t bits = int64_t(rowLength) * 8;
    const int64_t groups = bits / g;
    for (int64_t k = 0; k < groups; ++k) {
        const int64_t p0 = forward ? k * g : bits - (k + 1) * g;
        uint8_t* out = destination + k * int64_t(stride);
        const int64_t byte = p0 / 8;
        const int shift = 8 - int(p0 % 8) - g; // the group's bits at the bottom
        const uint8_t mask = uint8_t((1u << g) - 1);
        for (int r = 0; r < rows; ++r) {
            const int sourceRow = reverseRows ? rows - 1 - r : r;
            const uint8_t bitsOfGroup = uint8_t((source[int64_t(sourceRow) * rowLength + byte] >> shift) & mask);
            if (!bitsOfGroup) continue;
            // Output bits r*G .. r*G+G-1, counted from the most significant bit, inside one byte since G divides 8.
            const int64_t q = int64_t(r) * g;
            out[q / 8] |= uint8_t(bitsOfGroup << (8 - int(q % 8) - g));
        }
    }
    return 1;
}

} // extern "C"
