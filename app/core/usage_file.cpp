// The usage file: the driver's usage block kept across runs, with a ".bak" mirror.
#include "app/core/internal/app_log.h"
#include "app/core/velkor_app.h"
#include "common/checksum.h"
#include "common/job_records.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr size_t kUsageSumBytes = offsetof(tag_USAGE_BLOCK, dwCheck);

// Reads one copy of the usage record; false unless the file holds a whole record whose check word is right.
bool ReadUsageRecord(const std::string& path, tag_USAGE_BLOCK& out)
{
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, sizeof out, bytes, MissingFile::Quiet) != ReadResult::Ok || bytes.size() != sizeof out)
        return false;
    tag_USAGE_BLOCK record;
    std::memcpy(&record, bytes.data(), sizeof record);
    if (record.dwCheck != UsageCheckWord(&record, kUsageSumBytes)) return false;
    out = record;
    return true;
}

tag_USAGE_DATE Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    tag_USAGE_DATE d;
    d.wYear = now.wYear;
    d.bMonth = static_cast<uint8_t>(now.wMonth);
    d.bDay = static_cast<uint8_t>(now.wDay);
    return d;
}

} // namespace

uint32_t UsageCheckWord(const void* data, UINT n)
{
    return CalcByteSum(data, n) + kUsageCheckAddend;
}

BOOL CVelkorApp::FindUsageFile()
{
    const std::string data = GetUserFolder(UserFolder::Data);
    if (data.empty()) return FALSE;
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    const std::string folder = JoinPath(data, kRegistryKey);
    if (!EnsurePrivateFolder(folder)) {
        Logf(LogLevel::Warning, kAppLogModule, "%s: no private folder for the usage file", folder.c_str());
        return FALSE;
    }
    m_strUsageFile = JoinPath(folder, "RURUVID.dat");
    return TRUE;
}

void CVelkorApp::ChooseUsageFile()
{
    if (!FindUsageFile()) m_strUsageFile = JoinPath(m_strAppDir, "global_usage.dat");
}

BOOL CVelkorApp::LoadUsageFile(void* block)
{
    tag_USAGE_BLOCK record{};
    const bool valid = ReadUsageRecord(m_strUsageFile, record) || ReadUsageRecord(m_strUsageFile + ".bak", record);
    const tag_USAGE_DATE today = Today();
    if (valid) {
        record.LastStart = today;
    } else {
        record = tag_USAGE_BLOCK{};
        record.FirstUse = today;
        record.LastStart = today;
    }
    std::memset(record.wSession, 0, sizeof record.wSession);
    record.dwSession1972 = 0;
    record.dwArea1 = 0;
    record.dwLength1 = 0;
    std::memcpy(block, &record, sizeof record);
    return valid ? TRUE : FALSE;
}

BOOL CVelkorApp::SaveUsageFile(void* block)
{
    if (!block) block = &m_Kestrin.GetCurPrinterInfo()->Usage;
    auto* record = static_cast<tag_USAGE_BLOCK*>(block);
    record->dwCheck = UsageCheckWord(record, kUsageSumBytes);
    for (const std::string& path : {m_strUsageFile, m_strUsageFile + ".bak"})
        if (!WriteFileAtomic(path, record, sizeof *record, 0600))
            Logf(LogLevel::Warning, kAppLogModule, "%s: usage record not written", path.c_str());
    return TRUE;
}
