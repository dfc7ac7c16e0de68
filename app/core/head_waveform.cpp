/*
 * Loads a head waveform file into the print parameter block. The header magic is checked, then the
 * key words come from the program folder, then the decipher function comes from the cipher library
 * loaded from that folder. The deciphered table is patched for the fixed-timing head kind and
 * copied into the block. The block is written only at the very end, so every failure leaves it
 * unchanged. CHeadWaveform::Load wraps this for the application's settings and program folder, and
 * records success in the start state.
 */
#include "app/core/head_waveform.h"

#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/start_state.h"

#include "board/quandle/waveform_file.h"
#include "common/print_param.h"
#include "platform/kernel/library.h"
#include "platform/kernel/log.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

// The deciphered table must fit in the parameter block from dwWaveHead onward, or the final copy
// would run past the block's end.
static_assert(offsetof(tag_PRINT_PARAM, dwWaveHead) + sizeof(quandle::tag_WAVE_TABLE) <= sizeof(tag_PRINT_PARAM));
// The patched timing words must end before the table's check word, so patching never touches it.
static_assert(kWaveFixedTimingOffset + 4 * kWaveFixedTimingCount <= offsetof(quandle::tag_WAVE_TABLE, dwCheckSum));

bool LoadHeadWaveformFile(const std::string& path, const std::string& programFolder, tag_PRINT_PARAM& param)
{
    uint8_t header[quandle::kWaveFileHeaderBytes];
    std::vector<uint8_t> file;
    if (quandle::ReadWaveFile(path, header, file) != quandle::kWaveParseOk) {
        Logf(LogLevel::Error, "app", "head waveform %s cannot be read", path.c_str());
        return false;
    }
    // The first four header bytes are read as a little-endian word, so the result is the same on
    // any host byte order.
    const uint32_t magic =
        uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
    if (magic != quandle::kWaveFileMagic) {
        Logf(LogLevel::Error, "app", "head waveform %s is not an enciphered waveform file", path.c_str());
        return false;
    }
    quandle::WaveKeyWords words;
    if (!quandle::ReadWaveKeyWords(programFolder, words)) {
        Logf(LogLevel::Error, "app", "no waveform key in %s/%s; the head waveform is not loaded", programFolder.c_str(),
             quandle::kWaveKeyFile);
        return false;
    }
    // Bound from the program folder only, as the board library binds it.
    CLibrary cipher;
    const quandle::BlowFishFn decipher =
        cipher.Load(programFolder, "Tessik.dll") ? cipher.GetProcAs<quandle::BlowFishFn>("SEC_BlowFishDec") : nullptr;
    if (!decipher) {
        // The key words are wiped before this early return, because the decoder that would
        // otherwise wipe them is never reached.
        quandle::WipeSecret(&words, sizeof words);
        Logf(LogLevel::Error, "app", "the cipher library of %s is missing; the head waveform is not loaded",
             programFolder.c_str());
        return false;
    }
    // The reader hands back the header and the rest of the file separately, but the decoder is
    // given them joined as one buffer.
    file.insert(file.begin(), header, header + quandle::kWaveFileHeaderBytes);
    // The table is deciphered into its own buffer rather than straight into param, so a failed
    // check leaves param untouched.
    auto table = std::make_unique<quandle::tag_WAVE_TABLE>();
    const int r = quandle::DecodeWaveFile(file.data(), file.size(), words, decipher, *table);
    // The key words are wiped right after the decode, whether or not it succeeded.
    quandle::WipeSecret(&words, sizeof words);
    if (r != quandle::kWaveParseOk) {
        Logf(LogLevel::Error, "app", "head waveform %s does not decipher to a table with a right check (%d)",
             path.c_str(), r);
        return false;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(table.get());
    // The timing words are written after the decoder's check has passed, so the check covers the
    // table as stored in the file, not as patched.
    if (table->dwHead == kWaveHeadFixedTiming)
        for (int i = 0; i < kWaveFixedTimingCount; ++i) {
            const uint32_t word = kWaveFixedTimingWord;
            std::memcpy(bytes + kWaveFixedTimingOffset + 4 * i, &word, 4);
        }
    std::memcpy(reinterpret_cast<uint8_t*>(&param) + offsetof(tag_PRINT_PARAM, dwWaveHead), bytes,
                sizeof(quandle::tag_WAVE_TABLE));
    return true;
}

BOOL CHeadWaveform::Load(LPCTSTR path)
{
    // A null path returns FALSE without loading anything, and the start state is set only after a
    // successful load.
    if (!path || !LoadHeadWaveformFile(path, m_files.AppDir(), m_settings.MutableParam())) return FALSE;
    m_startState.SetWaveformLoaded(1);
    return TRUE;
}
