// Feeds arbitrary settings text to both INI readers. The input is the file's text, then (each after a NUL byte)
// a section, a key and a value to write. The read-only reader must list only keys it can answer; the read-write
// profile, given the text as its file, must read back a value it wrote exactly as written and keep every other
// key of that section as it read before the write.
#include "platform/kernel/log.h"
#include "platform/kernel/profile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string& ScratchFile()
{
    static const std::string path = [] {
        char folder[] = "/tmp/profile-fuzz-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        return std::string(folder) + "/fuzz.ini";
    }();
    return path;
}

// Splits at the first three NUL bytes; the last part keeps any further NULs.
std::vector<std::string> Split(const std::string& input)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() < 3) {
        const size_t nul = input.find('\0', from);
        if (nul == std::string::npos) break;
        parts.push_back(input.substr(from, nul - from));
        from = nul + 1;
    }
    parts.push_back(input.substr(from));
    return parts;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Refused writes are logged; thousands of runs a second would drown the fuzzer's own output.
    static const bool quiet = [] {
        SetLogSink([](LogLevel, const char*, const std::string&) {});
        return true;
    }();
    (void)quiet;

    const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data), size));
    const std::string& text = parts[0];
    const std::string section = parts.size() > 1 ? parts[1] : "Main";
    const std::string key = parts.size() > 2 ? parts[2] : "Value";
    const std::string value = parts.size() > 3 ? parts[3] : "text";
    const std::string missing("\x01missing", 8);

    CIniReader reader;
    reader.LoadText(text);
    (void)reader.GetInt(section, key, 0);
    (void)reader.GetDouble(section, key, 0.0);
    const std::vector<std::string> keys = reader.Keys(section);
    if (!keys.empty() && !reader.HasSection(section)) std::abort();
    // A key answers when it gives its value rather than the fallback; the text may hold a fallback as a value, so
    // a key counts as unanswered only when it gives back each of two different fallbacks.
    const std::string missing2("\x02missing", 8);
    for (const std::string& k : keys)
        if (reader.GetString(section, k, missing) == missing && reader.GetString(section, k, missing2) == missing2)
            std::abort();

    {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    CProfile profile("fuzz", ScratchFile());
    std::vector<std::pair<std::string, std::string>> others;
    for (const std::string& k : keys)
        others.emplace_back(k, profile.GetString(section, k, missing));
    if (!profile.WriteString(section, key, value)) return 0;
    if (profile.GetString(section, key, missing) != value) std::abort();
    for (const auto& [k, before] : others) {
        // The listed keys are in lower case; the key written may be one of them under another spelling.
        if (k != Lower(key) && profile.GetString(section, k, missing) != before) std::abort();
    }
    return 0;
}
