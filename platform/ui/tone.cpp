// Tones through the sound device (ALSA).
#include "platform/ui/internal/tone.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "platform/kernel/log.h"

namespace {

// The library's own error printer writes to standard error for every device it cannot find; a machine without
// sound is an ordinary case here, said once by the caller's fallback.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void ui_p::ToneSamples(uint32_t frequency, uint64_t first, int16_t* out, size_t count)
{
    constexpr double kAmplitude = 32767.0 / 4;
    const double step = 2.0 * M_PI * double(frequency) / double(kToneRate);
    for (size_t i = 0; i < count; ++i) {
        // The phase of the whole tone, reduced per period so that long tones keep their precision.
        const uint64_t n = first + i;
        const double phase = step * double(n % kToneRate);
        out[i] = int16_t(std::lround(kAmplitude * std::sin(phase)));
    }
}

bool ui_p::PlayTone(const char* device, uint32_t frequency, uint32_t ms, const std::function<bool()>& stop)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    // A tenth of a second of latency: a stop is heard within that.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kToneRate, 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    constexpr uint64_t kPiece = kToneRate / 20; // 50 ms
    const uint64_t total = uint64_t(ms) * kToneRate / 1000;
    std::vector<int16_t> samples(kPiece);
    bool stopped = false;
    for (uint64_t done = 0; done < total && !stopped;) {
        if (stop && stop()) {
            stopped = true;
            break;
        }
        const uint64_t count = std::min(kPiece, total - done);
        ToneSamples(frequency, done, samples.data(), size_t(count));
        for (uint64_t written = 0; written < count;) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + written, count - written);
            if (n < 0) {
                // An underrun or a suspend is recovered once; anything else ends the tone.
                if (snd_pcm_recover(pcm, int(n), 1) < 0) {
                    Logf(LogLevel::Warning, "ui", "the tone of %u Hz stopped: %s", frequency, snd_strerror(int(n)));
                    stopped = true;
                    break;
                }
                continue;
            }
            written += uint64_t(n);
        }
        done += count;
    }
    if (stopped)
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return true;
}
