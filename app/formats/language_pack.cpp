/*
 * Builds and reads language packs: named files serialized into one byte stream, scrambled byte by
 * byte and written whole. Reading reverses each step: the file is read under a size cap,
 * unscrambled and decoded with bounds and name checks. The first entry then becomes the resource
 * text, the rest pictures that a CResourcePack fetches by name. UseLanguagePack reads the pack
 * from the program folder and, when that works, adds it to the resource chain.
 */
#include "app/formats/language_pack.h"

#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/ui/resource.h"

#include <cstring>
#include <map>
#include <set>

namespace {

// Compared with the decoded stream's first eight bytes before any other field is read.
constexpr char kPackMagic[8] = {'V', 'K', 'L', 'P', 'A', 'C', 'K', '1'};
// A pack of every text and picture of the program is a few megabytes; anything far larger is not one.
constexpr size_t kPackMaxBytes = 64u << 20;

// Lowest byte first, only the low `bytes` bytes: 0x0102 with bytes = 2 gives 02 01.
void PackPutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool PackGetLe(const uint8_t*& p, const uint8_t* end, int bytes, uint32_t& v)
{
    // Fails without moving p when fewer than `bytes` remain.
    if (end - p < bytes) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    p += bytes;
    return true;
}

// Empty names, ".", any '/', '\\' or NUL, and ".." anywhere (so "a..b" too) are refused.
bool IsBarePackName(const std::string& name)
{
    return !name.empty() && name != "." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

} // namespace

void ScrambleLanguagePack(std::vector<uint8_t>& bytes)
{
    // Each byte gets its index mod 256 added, then is inverted: 0x05 at index 3 becomes 0x08, then
    // 0xF7.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(~uint8_t(bytes[i] + uint8_t(i)));
}

void UnscrambleLanguagePack(std::vector<uint8_t>& bytes)
{
    // Inverse of the scramble: 0xF7 at index 3 inverts to 0x08, minus 3 gives 0x05.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(uint8_t(~bytes[i]) - uint8_t(i));
}

std::vector<uint8_t> EncodeLanguagePack(const std::vector<LanguagePackFile>& files)
{
    // Layout: magic, 4-byte file count, then for each file a 2-byte name length, the name, a
    // 4-byte data length and the data.
    std::vector<uint8_t> out(kPackMagic, kPackMagic + sizeof kPackMagic);
    PackPutLe(out, uint32_t(files.size()), 4);
    for (const LanguagePackFile& f : files) {
        PackPutLe(out, uint32_t(f.name.size()), 2);
        out.insert(out.end(), f.name.begin(), f.name.end());
        PackPutLe(out, uint32_t(f.bytes.size()), 4);
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

bool DecodeLanguagePack(const uint8_t* data, size_t size, std::vector<LanguagePackFile>& files)
{
    files.clear();
    if (size < sizeof kPackMagic || std::memcmp(data, kPackMagic, sizeof kPackMagic) != 0) return false;
    const uint8_t* p = data + sizeof kPackMagic;
    const uint8_t* end = data + size;
    uint32_t count = 0;
    // A count of zero is refused, so a successful decode always leaves files[0], which
    // ReadLanguagePack relies on.
    if (!PackGetLe(p, end, 4, count) || count == 0) return false;
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0, dataLength = 0;
        // Each length is checked against the bytes left before anything is copied.
        if (!PackGetLe(p, end, 2, nameLength) || size_t(end - p) < nameLength) return false;
        std::string name(reinterpret_cast<const char*>(p), nameLength);
        p += nameLength;
        // A name seen twice fails the set insert and the whole pack.
        if (!IsBarePackName(name) || !names.insert(name).second) return false;
        if (!PackGetLe(p, end, 4, dataLength) || size_t(end - p) < dataLength) return false;
        files.push_back({std::move(name), std::vector<uint8_t>(p, p + dataLength)});
        p += dataLength;
    }
    // Bytes left after the last file fail the decode; on any failure files keeps the entries
    // decoded so far.
    return p == end;
}

bool WriteLanguagePack(const std::string& path, const std::vector<LanguagePackFile>& files)
{
    std::vector<uint8_t> bytes = EncodeLanguagePack(files);
    // The magic is scrambled too, so the stored file does not begin with it.
    ScrambleLanguagePack(bytes);
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}

std::shared_ptr<CResourcePack> ReadLanguagePack(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A missing file stays quiet in the file reader; every non-Ok result is logged here at Info
    // level.
    const ReadResult got = ReadWholeFile(path, kPackMaxBytes, bytes, MissingFile::Quiet);
    if (got != ReadResult::Ok) {
        Logf(LogLevel::Info, "app", "language pack %s: %s", path.c_str(), ReadResultText(got));
        return nullptr;
    }
    UnscrambleLanguagePack(bytes);
    std::vector<LanguagePackFile> files;
    if (!DecodeLanguagePack(bytes.data(), bytes.size(), files)) {
        Logf(LogLevel::Warning, "app", "language pack %s is damaged", path.c_str());
        return nullptr;
    }
    // The first entry is the text whatever its name.
    const std::string text(files[0].bytes.begin(), files[0].bytes.end());
    auto pictures = std::make_shared<std::map<std::string, std::vector<uint8_t>>>();
    for (size_t i = 1; i < files.size(); ++i)
        (*pictures)[files[i].name] = std::move(files[i].bytes);
    auto pack = std::make_shared<CResourcePack>();
    // The reader holds the picture map through a shared pointer, keeping it alive as long as the
    // pack keeps the reader; each lookup copies the bytes out.
    pack->SetFileReader([pictures](const std::string& name, std::vector<uint8_t>& out) {
        const auto it = pictures->find(name);
        if (it == pictures->end()) return false;
        out = it->second;
        return true;
    });
    std::string error;
    if (!pack->LoadText(text, "", &error)) {
        Logf(LogLevel::Warning, "app", "language pack %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    return pack;
}

std::shared_ptr<CResourcePack> UseLanguagePack(const std::string& programFolder)
{
    std::shared_ptr<CResourcePack> pack = ReadLanguagePack(JoinPath(programFolder, kLanguagePackFile));
    // Added only when the read succeeded; the caller gets null otherwise.
    if (pack) CResourceChain::Get().AddModule(kLanguagePackModule, pack, 0);
    return pack;
}
