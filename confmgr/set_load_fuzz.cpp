// Feeds arbitrary bytes to the configuration set's load as a file, under a name whose extension the first byte
// picks (a set file, the two older formats in either case, no extension): the load goes by the name and the
// first word with the configuration manager's importers, and converts older sets' positions. A refused file
// leaves the set as it was; an accepted one, saved as the manager saves it, loads back as the same set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/pcs_file.h"
#include "confmgr/internal/importers.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

namespace {

std::vector<uint8_t> Bytes(const CPcsSet& set)
{
    return PcsEncode(set.ToPlain(), PcsSumRule::Plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The refusals are what the fuzzer finds most: not worth a log line each.
    static const LogSink stderrSink = SetLogSink([](LogLevel, const char*, const std::string&) {});
    (void)stderrSink;
    static const std::string base = GetPrivateTempFolder() + "/set-load-fuzz-" + std::to_string(getpid());
    if (size < 1) return 0;
    static const char* const kExtensions[] = {".pcm", ".cfg", ".hln", ".CFG", ".Hln", ""};
    const std::string path = base + kExtensions[data[0] % 6];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    CPcsSet set;
    set.SetImporters(ImportCfg, ImportHln);
    set.NewRecord("before");
    const std::vector<uint8_t> before = Bytes(set);
    const int loaded = set.Load(path);
    std::remove(path.c_str());
    if (loaded != 1) {
        if (loaded != 0 || set.GetLoadError() == kPcsOk || Bytes(set) != before) std::abort();
        return 0;
    }
    // The manager's save marks the set as of the current version.
    set.Header()->dwVersion = kPcsVersion;
    const std::string again = base + "-again.pcm";
    if (set.Store(again) != 1) std::abort();
    CPcsSet back;
    if (back.Load(again) != 1 || back.IsConverted() || Bytes(back) != Bytes(set)) std::abort();
    std::remove(again.c_str());
    return 0;
}
