/*
 * Converts ink curve records to and from their file form, and lists and reads the ".ifg" files of
 * one folder. InkCurveFileBytes copies the record, rotates its four curve blocks and recomputes
 * the trailing byte sum; InkCurveFromFile undoes the rotation. ScanFolder stores the folder and
 * its sorted bare names, which GetName and IsNameExist then read. ReadInkFile builds paths from
 * that stored folder unless given a full path, and refuses a short or badly summed file before
 * touching the output record.
 */
#include "app/formats/ink_files.h"

#include "common/byte_order.h"
#include "common/checksum.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <strings.h>

namespace {

constexpr size_t kCurveAt = offsetof(tag_InkCurveCfg, Curve);
constexpr size_t kCurveBytes = sizeof(tag_InkCurveCfg::Curve[0]);

bool HasIfgExtension(const std::string& name)
{
    const size_t n = std::strlen(kInkCurveExt);
    // The name must be longer than the extension, so a file called exactly ".ifg" is left out.
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, kInkCurveExt) == 0;
}

} // namespace

std::vector<uint8_t> InkCurveFileBytes(const tag_InkCurveCfg& cfg)
{
    std::vector<uint8_t> file(kInkCurveFileBytes);
    std::memcpy(file.data(), &cfg, kInkCurveFileBytes);
    // File block f takes record block (f + 3) mod 4: f = 0 takes block 3, f = 1 takes block 0. The
    // sum is taken after this, over the file bytes, and replaces the record's dwSum.
    for (int f = 0; f < 4; ++f)
        std::memcpy(&file[kCurveAt + size_t(f) * kCurveBytes], cfg.Curve[(f + 3) % 4], kCurveBytes);
    StoreLeU32(&file[kInkCurveFileBytes - 4], CalcByteSum(file.data(), uint32_t(kInkCurveFileBytes - 4)));
    return file;
}

void InkCurveFromFile(const uint8_t* file, tag_InkCurveCfg& cfg)
{
    // The whole record is copied first, so bLoaded and dwSum are the file's words; the loop then
    // puts file block f back at record block (f + 3) mod 4.
    std::memcpy(&cfg, file, kInkCurveFileBytes);
    for (int f = 0; f < 4; ++f)
        std::memcpy(cfg.Curve[(f + 3) % 4], file + kCurveAt + size_t(f) * kCurveBytes, kCurveBytes);
}

void CInkCurveFileMan::ScanFolder(const std::string& folder)
{
    m_strFolder = folder;
    m_names.clear();
    std::error_code ec;
    // Any iteration error ends the loop quietly; a missing folder leaves the list empty.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // Regular files only: a directory named "d.ifg" is skipped.
        if (!HasIfgExtension(file) || !it->is_regular_file(ec)) continue;
        m_names.push_back(file.substr(0, file.size() - std::strlen(kInkCurveExt)));
    }
    // Ties under the case-blind compare fall back to byte order, so "A" sorts before "a" and the
    // order never depends on the directory.
    std::sort(m_names.begin(), m_names.end(), [](const std::string& a, const std::string& b) {
        const int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
}

int CInkCurveFileMan::ReadInkFile(const char* name, tag_InkCurveCfg* out, int bFullPath) const
{
    if (!name) return 0;
    // The folder is joined without a separator, so it must end in one.
    std::string path = bFullPath ? std::string(name) : m_strFolder + name;
    // The search is case-sensitive and anywhere in the name: "curve.IFG" still gets ".ifg"
    // appended.
    if (!bFullPath && !std::strstr(name, kInkCurveExt)) path += kInkCurveExt;
    std::FILE* f = OpenRegularFile(path);
    if (!f) return 0;
    std::vector<uint8_t> file(kInkCurveFileBytes);
    const size_t got = std::fread(file.data(), 1, file.size(), f);
    std::fclose(f);
    // At most kInkCurveFileBytes are read, so a longer file is taken by its first bytes; only a
    // shorter one fails here.
    if (got != kInkCurveFileBytes) {
        Logf(LogLevel::Warning, "app", "ink configuration %s refused: %zu bytes, shorter than its %zu", path.c_str(),
             got, kInkCurveFileBytes);
        return 0;
    }
    if (LoadLeU32(&file[kInkCurveFileBytes - 4]) != CalcByteSum(file.data(), uint32_t(kInkCurveFileBytes - 4))) {
        Logf(LogLevel::Warning, "app", "ink configuration %s refused: its checksum does not match", path.c_str());
        return 0;
    }
    if (out) {
        InkCurveFromFile(file.data(), *out);
        // Set after the copy, overriding whatever loaded word the file stored.
        out->bLoaded = 1;
    }
    return 1;
}

int CInkCurveFileMan::WriteInkFile(const std::string& path, const tag_InkCurveCfg& cfg)
{
    const std::vector<uint8_t> file = InkCurveFileBytes(cfg);
    return WriteFileAtomic(path, file.data(), file.size()) ? 1 : 0;
}

void CInkCurveFileMan::GetName(std::string& out, int i) const
{
    if (i < 0 || i >= GetCount()) throw std::invalid_argument("ink configuration index out of range");
    out = m_names[size_t(i)];
}

int CInkCurveFileMan::IsNameExist(const char* name) const
{
    return name && std::find(m_names.begin(), m_names.end(), name) != m_names.end() ? 1 : 0;
}

std::string InkCfgFolder(const std::string& appDir)
{
    // Ends in a separator, as ScanFolder and ReadInkFile expect.
    return appDir + "/InkCfg/";
}
