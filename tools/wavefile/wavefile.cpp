// wavefile: enciphers a head waveform table into a waveform file of the main format, with the key formed from
// the program folder's key setting, so that operators and tests can make waveform files the board library loads.
//
//   wavefile [--folder DIR] [--set-sum] TABLE OUT
//
// wavefile --help explains every option with its default.
#include "board/quandle/waveform_file.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/library.h"
#include "platform/kernel/system.h"
#include "tools/cli/cli.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quandle;
using namespace toolcli;

namespace {

const Tool kWavefile{
    "wavefile",
    "wavefile [--folder DIR] [--set-sum] TABLE OUT",
    "Enciphers the head waveform table TABLE (51,712 bytes, checksum included) into the waveform file OUT,\n"
    "with the key that the key setting of DIR gives, so that the board library loads it. OUT is written\n"
    "whole or not at all.",
    {
        {"folder", "DIR",
         "folder with the key setting and the cipher library (default: the program\n"
         "folder, where this tool lives)"},
        {"set-sum", nullptr,
         "write the table's checksum before enciphering (default: a table whose\n"
         "checksum is wrong is refused)"},
    }};

int Encipher(const Arguments& options)
{
    const std::string folder = options.Get("folder", GetProgramFolder());
    const bool setSum = options.Has("set-sum");
    const std::vector<std::string>& args = options.operands;
    if (args.size() < 2) return Refuse(kWavefile, std::cerr, args.empty() ? "no TABLE named" : "no OUT named");
    if (args.size() > 2) return Refuse(kWavefile, std::cerr, "one TABLE and one OUT only, not also " + args[2]);

    std::vector<uint8_t> bytes;
    // Nothing larger than a table is read: a wrong file named by mistake costs no memory.
    const ReadResult got = ReadWholeFile(args[0], sizeof(tag_WAVE_TABLE), bytes);
    if (got == ReadResult::Unreadable) {
        std::fprintf(stderr, "wavefile: %s cannot be read (missing, or not a regular file)\n", args[0].c_str());
        return kExitFailed;
    }
    if (got != ReadResult::Ok || bytes.size() != sizeof(tag_WAVE_TABLE)) {
        std::fprintf(stderr, "wavefile: %s is not a waveform table of %zu bytes\n", args[0].c_str(),
                     sizeof(tag_WAVE_TABLE));
        return kExitFailed;
    }
    auto table = std::make_unique<tag_WAVE_TABLE>();
    std::memcpy(table.get(), bytes.data(), bytes.size());
    if (setSum) SetWaveTableSum(*table);
    if (!WaveTableSumOk(*table)) {
        std::fprintf(stderr, "wavefile: the table's checksum is wrong (use --set-sum to write it)\n");
        return kExitFailed;
    }

    WaveKeyWords words;
    if (!ReadWaveKeyWords(folder, words)) {
        std::fprintf(stderr, "wavefile: no waveform key in %s/%s\n", folder.c_str(), kWaveKeyFile);
        return kExitFailed;
    }
    // Kept loaded until the process ends: the cipher's one-time set-up lives in the library's memory.
    static CLibrary& cipher = *new CLibrary;
    if (!cipher.Load(folder, "Tessik.dll")) {
        WipeSecret(&words, sizeof words);
        // The loader has logged why (to stderr: this tool sets no other sink).
        std::fprintf(stderr, "wavefile: cannot load the cipher library from %s\n", folder.c_str());
        return kExitFailed;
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
        return kExitFailed;
    }
    if (!WriteFileAtomic(args[1], file.data(), file.size())) {
        std::fprintf(stderr, "wavefile: cannot write %s\n", args[1].c_str());
        return kExitFailed;
    }
    std::printf("wavefile: wrote %s: waveform file of %zu bytes, key from %s\n", args[1].c_str(), file.size(),
                folder.c_str());
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    return Run(kWavefile, argc, argv, Encipher);
}
