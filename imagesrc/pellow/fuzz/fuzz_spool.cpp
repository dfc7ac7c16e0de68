// The spool header as another process may leave it: the first 48 bytes are the header, byte 48 chooses the read
// length and the state the writer leaves, the rest fills the ring.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imagesrc/pellow/internal/exstream.h"
#include "platform/kernel/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVirtualClock clock;
    static CClockScope scope(clock);
    static std::vector<uint8_t> view(kSpoolMapSize);
    std::fill(view.begin(), view.begin() + kSpoolHeaderSize, 0);
    if (size > 0) std::memcpy(view.data(), data, std::min<size_t>(size, kSpoolHeaderSize));
    const uint8_t knob = size > kSpoolHeaderSize ? data[kSpoolHeaderSize] : 0;
    if (size > kSpoolHeaderSize + 1)
        std::memcpy(view.data() + kSpoolHeaderSize, data + kSpoolHeaderSize + 1,
                    std::min<size_t>(size - kSpoolHeaderSize - 1, kSpoolRingMax));

    const uint32_t state = reinterpret_cast<tag_SPOOL_HEADER*>(view.data())->dwState;
    CExSpool spool;
    spool.AttachMemory(view.data());
    if (knob & 0x80)
        reinterpret_cast<tag_SPOOL_HEADER*>(view.data())->dwState = state; // whatever the writer left there
    spool.SetCancel(1); // a reader without data would otherwise wait for ever
    std::vector<char> buffer(70000);
    const int length = 1 + (knob & 0x3F) * 1000;
    spool.Read(buffer.data(), length);
    spool.Seek(spool.Seek(0, 2) + (knob & 0x40 ? 65536 : 17), 0);
    spool.GetLength();
    spool.Close(knob & 3);
    return 0;
}
