// wavefile: enciphers a head waveform table into a waveform file of the main format, with the key formed from
// the program folder's key setting, so that operators and tests can make waveform files the board library loads.
//
//   wavefile [--folder DIR] [--set-sum] TABLE OUT
//
// TABLE is a waveform table of 51,712 bytes. Its checksum must be right, or --set-sum writes it first. DIR holds
// the key setting and the cipher library (default: the program folder). OUT is written whole or not at all.
#include "board/quandle/waveform_file.h"
#include "common/file_io.h"
#include "platform/kernel/library.h"
#include "platform/kernel/system.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quandle;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: wavefile [--folder DIR] [--set-sum] TABLE OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = GetProgramFolder();
    bool setSum = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--folder" && i + 1 < argc)
            folder = argv[++i];
        else if (a == "--set-sum")
            setSum = true;
        else if (a.size() > 1 && a[0] == '-')
            return Usage();
        else
            args.push_back(a);
    }
    if (args.size() != 2) return Usage();

    std::vector<uint8_t> bytes;
    if (ReadWholeFile(args[0], sizeof(tag_WAVE_TABLE), bytes) != ReadResult::Ok || bytes.size() != sizeof(tag_WAVE_TABLE)) {
        std::fprintf(stderr, "wavefile: %s is not a waveform table of %zu bytes\n", args[0].c_str(),
                     sizeof(tag_WAVE_TABLE));
        return 1;
    }
    auto table = std::make_unique<tag_WAVE_TABLE>();
    std::memcpy(table.get(), bytes.data(), bytes.size());
    if (setSum) SetWaveTableSum(*table);
    if (!WaveTableSumOk(*table)) {
        std::fprintf(stderr, "wavefile: the table's checksum is wrong (use --set-sum to write it)\n");
        return 1;
    }

    WaveKeyWords words;
    if (!ReadWaveKeyWords(folder, words)) {
        std::fprintf(stderr, "wavefile: no waveform key in %s/%s\n", folder.c_str(), kWaveKeyFile);
        return 1;
    }
    // Kept loaded until the process ends: the cipher's one-time set-up lives in the library's memory.
    static CLibrary& cipher = *new CLibrary;
    if (!cipher.Load(folder, "Tessik.dll")) {
        WipeSecret(&words, sizeof words);
        // The loader has logged why (to stderr: this tool sets no other sink).
        std::fprintf(stderr, "wavefile: cannot load the cipher library from %s\n", folder.c_str());
        return 1;
    }
    auto encipher = cipher.GetProcAs<BlowFishFn>("SEC_BlowFishEnc");
    uint32_t salt[7];
    std::random_device random;
    for (uint32_t& s : salt)
        s = random();
    std::vector<uint8_t> file;
    bool ok = EncodeWaveFile(*table, salt, words, encipher, file);
    WipeSecret(&words, sizeof words);
    if (!ok) {
        std::fprintf(stderr, "wavefile: the table could not be enciphered\n");
        return 1;
    }
    if (!WriteFileAtomic(args[1], file.data(), file.size())) {
        std::fprintf(stderr, "wavefile: cannot write %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}
