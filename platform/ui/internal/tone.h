#pragma once
// Tones through the sound device: a sine wave of the tone's pitch, played on the calling thread.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace ui_p {

// The sample rate of the tones (samples a second, one channel of 16-bit signed samples).
constexpr unsigned kToneRate = 48000;

// count samples of a sine of frequency Hz, starting at sample index first of the tone, at a quarter of full scale.
void ToneSamples(uint32_t frequency, uint64_t first, int16_t* out, size_t count);

// Plays a tone of frequency Hz for ms milliseconds on the sound device (an ALSA device name, "default" for the
// user's) and returns once it has sounded; stop, when given, is asked between 50 ms pieces and ends the tone early.
// False, with nothing played, when the device cannot be opened or set up for the tone.
bool PlayTone(const char* device, uint32_t frequency, uint32_t ms, const std::function<bool()>& stop);

} // namespace ui_p
