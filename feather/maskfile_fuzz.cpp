// Feeds arbitrary bytes to the feathering module as its wave mask files. The first 16 bytes choose the module's
// parameters, the pass it processes and where the rest is cut into the two mask files. The module takes the masks
// exactly when both files hold a whole mask (their first bytes become the masks), and processing a pass only
// clears bits of the pass data (the sanitizers watch that it stays within the data and the masks).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "feather/internal/eclosion_proc.h"
#include "platform/kernel/log.h"

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The module's files below a private folder of this process, removed when it ends.
struct FuzzHost
{
    std::string root, wave;
    FuzzHost()
    {
        const char* tmp = std::getenv("TMPDIR");
        root = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvane-fuzz-XXXXXX";
        if (!::mkdtemp(root.data())) std::abort();
        ::setenv("VELKOR_HOME", root.c_str(), 1);
        wave = root + "/Template/WAVE/";
        if (::mkdir((root + "/Template").c_str(), 0700) != 0 || ::mkdir(wave.c_str(), 0700) != 0) std::abort();
    }
    ~FuzzHost()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzHost host;
    const std::string& wave = host.wave;
    static const LogSink stderrSink = SetLogSink([](LogLevel, const char*, const std::string&) {});
    (void)stderrSink;
    if (size < 16) return 0;
    static const char* const kFiles[3][2] = {{"2b", "1b"}, {"4b", "3b"}, {"6b", "5b"}};
    const int wave3 = data[0] % 3;
    const int bits = data[1] % 3 == 0 ? 1 : data[1] % 3 == 1 ? 2 : 4;
    tag_ECLOSION_PARAM param{};
    param.enable = 1;
    param.maskType = 1;
    param.level = uint16_t(10 + 40 * wave3);
    param.bitsPerPixel = uint16_t(bits);
    param.step = 1 + data[2] % 8;
    param.rowMultiplier = uint16_t(data[3] % 4);
    param.leadingOffset = data[4];
    param.trailingOffset = data[5];
    param.trailingShift = data[6];
    const size_t rest = size - 16;
    const size_t sizeA = std::min<size_t>(rest, size_t(data[14] | data[15] << 8));
    const std::string suffix = std::to_string(bits) + ".tb";
    WriteFile(wave + kFiles[wave3][0] + suffix, data + 16, sizeA);
    WriteFile(wave + kFiles[wave3][1] + suffix, data + 16 + sizeA, rest - sizeA);

    CEclosionProc proc;
    const int init = proc.Init(&param);
    const size_t bytes = size_t(proc.MaskHeight()) * size_t(proc.MaskStride());
    if (init != (sizeA >= bytes && rest - sizeA >= bytes ? 1 : 0)) std::abort();
    if (!init) return 0;
    if (std::memcmp(proc.MaskA(), data + 16, bytes) != 0 || std::memcmp(proc.MaskB(), data + 16 + sizeA, bytes) != 0)
        std::abort();

    const int rows = 1 + data[10] % 64, bytesPerRow = 1 + data[11] % 64, blocks = 1 + data[13] % 3;
    std::vector<uint8_t> pass(size_t(blocks) * size_t(rows) * size_t(bytesPerRow));
    for (size_t i = 0; i < pass.size(); ++i)
        pass[i] = uint8_t(data[i % size] ^ 0xFF);
    const std::vector<uint8_t> before = pass;
    proc.Process(data[7], data[8] & 1, 1 + (data[8] >> 1) % 4, data[9], blocks, pass.data(), rows, bytesPerRow,
                 int8_t(data[12]), 0);
    for (size_t i = 0; i < pass.size(); ++i)
        if (pass[i] & ~before[i]) std::abort();
    return 0;
}
