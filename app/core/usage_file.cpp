/*
 * Keeps the usage record in two copies, the file and its ".bak", each a whole tag_USAGE_BLOCK
 * guarded by a check word over the bytes before dwCheck. Find or Choose sets the path first. Load
 * reads both copies, and RecordFromBytes takes the first valid one or starts from zero, then dates
 * it. When neither copy is valid, KeepDamaged moves them aside; if it cannot, it sets m_bSaveHeld
 * and Save writes nothing for the rest of the run.
 */
#include "app/core/usage_file.h"

#include "app/core/internal/app_log.h"
#include "app/core/internal/keep_aside.h"
#include "app/core/machine_ops.h"
#include "app/core/program_files.h"
#include "common/checksum.h"
#include "common/job_records.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/ui/dialog.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// The sum stops where dwCheck begins, so the stored check word never counts toward its own value.
constexpr size_t kUsageSumBytes = offsetof(tag_USAGE_BLOCK, dwCheck);

// Takes one copy of the usage record from its bytes (null: it could not be read); false unless they are a whole
// record whose check word is right.
bool UsageRecordOf(const std::vector<uint8_t>* bytes, tag_USAGE_BLOCK& out)
{
    // A copy that could not be read, or whose size differs from the record by even one byte, is
    // refused before anything is copied.
    if (!bytes || bytes->size() != sizeof out) return false;
    tag_USAGE_BLOCK record;
    std::memcpy(&record, bytes->data(), sizeof record);
    // The record is checked as a local copy, so out is left as it was when the check fails.
    if (record.dwCheck != UsageCheckWord(&record, kUsageSumBytes)) return false;
    out = record;
    return true;
}

// One copy's bytes when it is a regular file of at most a record's size; false otherwise.
bool ReadUsageBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    return ReadWholeFile(path, sizeof(tag_USAGE_BLOCK), bytes, MissingFile::Quiet) == ReadResult::Ok;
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

BOOL CUsageFile::Find()
{
    const std::string data = GetUserFolder(UserFolder::Data);
    if (data.empty()) return FALSE;
    std::error_code ec;
    // Errors are ignored here; EnsurePrivateFolder decides whether the folder can be used.
    std::filesystem::create_directories(data, ec);
    const std::string folder = JoinPath(data, kUsageDataFolder);
    // On failure the path is left unchanged, and Choose then falls back to the program folder.
    if (!EnsurePrivateFolder(folder)) {
        Logf(LogLevel::Warning, kAppLogModule, "%s: no private folder for the usage file", folder.c_str());
        return FALSE;
    }
    m_files.SetUsageFile(JoinPath(folder, "RURUVID.dat"));
    return TRUE;
}

void CUsageFile::Choose()
{
    if (!Find()) m_files.SetUsageFile(JoinPath(m_files.AppDir(), "global_usage.dat"));
}

BOOL CUsageFile::Load(void* block)
{
    std::vector<uint8_t> primary, mirror;
    const bool primaryRead = ReadUsageBytes(m_files.UsageFile(), primary);
    const bool mirrorRead = ReadUsageBytes(m_files.UsageFile() + ".bak", mirror);
    // Cleared on each load, so a later start that can move the copies aside lets saves run again;
    // KeepDamaged may set it again.
    m_bSaveHeld = 0;
    const BOOL valid = RecordFromBytes(block, primaryRead ? &primary : nullptr, mirrorRead ? &mirror : nullptr);
    if (!valid) KeepDamaged();
    return valid;
}

BOOL CUsageFile::RecordFromBytes(void* block, const std::vector<uint8_t>* primary, const std::vector<uint8_t>* mirror)
{
    tag_USAGE_BLOCK record{};
    // The mirror is tried only when the primary copy is missing, the wrong size, or fails its
    // check, because || stops at the first success.
    const bool valid = UsageRecordOf(primary, record) || UsageRecordOf(mirror, record);
    const tag_USAGE_DATE today = Today();
    if (valid) {
        record.LastStart = today;
    } else {
        record = tag_USAGE_BLOCK{};
        record.FirstUse = today;
        record.LastStart = today;
    }
    // The session counters are cleared on both paths; the bytes after them keep the file's values.
    std::memset(record.wSession, 0, sizeof record.wSession);
    record.dwSession1972 = 0;
    record.dwArea1 = 0;
    record.dwLength1 = 0;
    record.dwArea1Rest = 0;
    record.dwLength1Rest = 0;
    std::memcpy(block, &record, sizeof record);
    return valid ? TRUE : FALSE;
}

void CUsageFile::KeepDamaged()
{
    // Whatever stands under the names (a damaged record, a folder, a pipe, a link) is moved, never opened.
    std::vector<std::string> kept;
    // If the copies cannot be moved aside, nothing is ever opened or written under these names for
    // the run.
    if (!KeepFilesAside({m_files.UsageFile(), m_files.UsageFile() + ".bak"}, kept)) {
        Logf(LogLevel::Error, kAppLogModule, "%s cannot be read nor moved aside: the usage file is not written",
             m_files.UsageFile().c_str());
        m_bSaveHeld = 1;
        m_report(0, 0, "The usage file cannot be read: the usage counters of this run are not saved.");
        return;
    }
    // An empty list means nothing was moved, so the operator is not told.
    if (kept.empty()) return;
    const std::string text =
        "The usage file could not be read: its counters start again from zero. The file was kept as " +
        JoinedNames(kept) + ".";
    Logf(LogLevel::Warning, kAppLogModule, "%s", text.c_str());
    (void)AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

BOOL CUsageFile::Save(void* block)
{
    // No usage file chosen (an application object that never ran its start): nothing to write.
    if (m_files.UsageFile().empty()) return TRUE;
    // Returns TRUE so that exit goes on, while the unread file stays as it was.
    if (m_bSaveHeld) {
        Logf(LogLevel::Warning, kAppLogModule, "%s: not written (it could not be read at start)",
             m_files.UsageFile().c_str());
        return TRUE;
    }
    if (!block) block = &m_machine.PrinterInfo()->Usage;
    auto* record = static_cast<tag_USAGE_BLOCK*>(block);
    // The check word is recomputed in the caller's block on each save, so changes to the counters
    // since Load are covered.
    record->dwCheck = UsageCheckWord(record, kUsageSumBytes);
    // Both copies are written even when the first write fails; each failure is only logged, and
    // the result is TRUE either way.
    for (const std::string& path : {m_files.UsageFile(), m_files.UsageFile() + ".bak"})
        if (!WriteFileAtomic(path, record, sizeof *record, 0600))
            Logf(LogLevel::Warning, kAppLogModule, "%s: usage record not written", path.c_str());
    return TRUE;
}
