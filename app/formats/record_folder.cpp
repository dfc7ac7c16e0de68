/*
 * Holds the file helpers behind the record managers: listing a folder's files of one extension,
 * checking and building file names, taking a record's exact bytes, and writing, moving and
 * removing record files. Failures are logged here with the path, so callers see only a bool.
 * WriteRecord makes the parent folder before WriteFileAtomic, and MoveRecord builds on WriteRecord
 * and RemoveRecord, writing the new file before removing the old.
 */
#include "app/formats/internal/record_folder.h"

#include "app/formats/internal/formats_log.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace record_folder {

namespace {

char LowerAscii(char c)
{
    // ASCII letters only; bytes of UTF-8 characters stay as they are, so SameNameNoCase ignores
    // case just for A to Z.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const std::string& name, const char* ext)
{
    const size_t n = std::strlen(ext);
    // Using <= rejects a name that is nothing but the extension, such as ".pmc" alone.
    if (name.size() <= n) return false;
    return strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    const int c = strcasecmp(a.c_str(), b.c_str());
    // Names equal apart from case fall back to a byte compare, so the order is total and
    // repeatable: "A.pmc" sorts before "a.pmc".
    return c != 0 ? c < 0 : a < b;
}

} // namespace

std::vector<std::string> ScanFiles(const std::string& folder, const char* ext)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which Load treats like a folder without
    // records.
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (!EndsWithNoCase(name, ext)) continue;
        struct stat st
        {
        };
        // Anything else under a record's name (a folder, a pipe, a device, a dangling link) is no record: said
        // once a scan, never opened.
        const std::string path = JoinPath(folder, name);
        // stat follows links, so a link to a regular file is kept and a link to nothing is logged
        // and skipped.
        if (stat(path.c_str(), &st) != 0) {
            LogSkipped(path, "it cannot be reached (a dangling link?)");
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            LogSkipped(path, S_ISDIR(st.st_mode)    ? "a folder, not a record file"
                             : S_ISFIFO(st.st_mode) ? "a named pipe, not a record file"
                                                    : "not a regular file");
            continue;
        }
        names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order; the sort makes positions, and with them Load's ids, the same
    // on every scan.
    std::sort(names.begin(), names.end(), LessNoCase);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back(JoinPath(folder, name));
    return paths;
}

bool IsFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Only separators, control bytes and DEL are refused; bytes of 0x80 and above pass, so
        // UTF-8 names are allowed.
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
}

std::string PathOf(const std::string& folder, const std::string& name, const char* ext)
{
    // ext is appended as given, and name is joined without being checked here.
    return JoinPath(folder, name + ext);
}

bool ReadRecordBytes(const std::string& path, size_t size, std::vector<uint8_t>& bytes)
{
    // Every ReadResult other than Ok is folded into false.
    return ReadWholeFile(path, size, bytes) == ReadResult::Ok;
}

bool RecordFromBytes(const std::string& path, std::span<const uint8_t> bytes, void* out, size_t size)
{
    // out is written only when the byte count equals the record size exactly.
    if (bytes.size() != size) {
        Logf(LogLevel::Warning, kAppLogModule, "%s skipped: %zu bytes, its record has %zu", path.c_str(), bytes.size(),
             size);
        return false;
    }
    std::memcpy(out, bytes.data(), size);
    return true;
}

void LogSkipped(const std::string& path, const char* why)
{
    Logf(LogLevel::Warning, kAppLogModule, "%s skipped: %s", path.c_str(), why);
}

bool WriteRecord(const std::string& path, const void* data, size_t size)
{
    // A program folder installed without its media folder gets one at the first record written.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // An existing folder is left alone; a failure to create one is logged, but the write is still
    // tried and its own result decides.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec) &&
        !std::filesystem::create_directories(folder, ec) && ec)
        Logf(LogLevel::Error, kAppLogModule, "cannot make the folder %s: %s", folder.c_str(), ec.message().c_str());
    return WriteFileAtomic(path, data, size);
}

bool RemoveRecord(const std::string& path)
{
    // A file that is already gone counts as removed, so removing the same path twice succeeds.
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    Logf(LogLevel::Warning, kAppLogModule, "%s could not be removed: %s", path.c_str(), std::strerror(errno));
    return false;
}

bool MoveRecord(const std::string& oldPath, const std::string& newPath, const void* data, size_t size)
{
    if (!WriteRecord(newPath, data, size)) return false;
    // With equal paths the write above already replaced the file, and removing oldPath now would
    // delete the only copy.
    if (oldPath == newPath) return true;
    if (RemoveRecord(oldPath)) return true;
    // Two files of one record would both load at the next start: the new one goes again.
    if (!RemoveRecord(newPath))
        Logf(LogLevel::Warning, kAppLogModule, "%s and %s now hold the same record", oldPath.c_str(), newPath.c_str());
    // False either way, including when the new file could not be taken back and both files remain.
    return false;
}

bool SameNameNoCase(const std::string& a, const std::string& b)
{
    // Comparing byte counts first is exact, because LowerAscii changes only ASCII letters and
    // never a length.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

} // namespace record_folder
