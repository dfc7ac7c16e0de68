// Waveform files come from outside: every format's parse must refuse what it cannot use without reading past
// the bytes it was given.
#include "board/quandle/waveform_file.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Stands in for the cipher so that the fuzzer reaches the checksum and the table behind it.
int CopyCipher(const unsigned char*, int, const unsigned char* in, unsigned char* out, int len)
{
    std::memmove(out, in, size_t(len));
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quandle;
    const WaveKeyWords words{{1, 2, 3, 4}};
    auto table = std::make_unique<tag_WAVE_TABLE>();
    DecodeWaveFile(data, size, words, CopyCipher, *table);

    uint8_t image[kHexImageBytes];
    BuildWaveHexImage(data, size, image);

    if (size >= kSegmentFileBytes) {
        SegmentFileSumOk(data);
        for (int r = -1; r <= kSegmentRecordCount; ++r)
            SegmentFileRecord(data, r);
    }
    if (size >= sizeof(tag_WAVE_ENTRY)) {
        tag_WAVE_ENTRY wave;
        std::memcpy(&wave, data, sizeof wave);
        for (int p = 0; p < 8; ++p) {
            WavePhaseMaskWord(3, wave, p);
            WavePhaseMaskWord(1, wave, p);
            for (int s = 0; s < 8; ++s) {
                WaveStepWord(4, 10, p * 8 + s, wave.Phase[p].fLevel[s], wave.Phase[p].fDuration[s]);
                WaveStepWord(1, 0, p * 8 + s, wave.Phase[p].fLevel[s], wave.Phase[p].fDuration[s]);
            }
        }
    }
    return 0;
}
