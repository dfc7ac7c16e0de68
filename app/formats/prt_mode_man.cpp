/*
 * Keeps the print modes of one folder in memory, each record owned by an Entry together with the
 * file it was read from or last written to. Load fills the list from ScanFiles and ReadFile. Add,
 * Rename and Delete change the list only after their disk step succeeds, so a failed write or
 * remove leaves the list as it was. SealMode sets the in-use flag and the sum just before each
 * write, and FromBytes checks the same sum on reading.
 */
#include "app/formats/prt_mode_man.h"

#include "app/formats/internal/record_folder.h"
#include "app/formats/text_rules.h"
#include "common/checksum.h"

#include <algorithm>

using namespace record_folder;

namespace {

// The sum covers every byte before dwSum; any bytes after it are not summed.
constexpr uint32_t kModeSumBytes = offsetof(tag_PRTMODE_PARAM, dwSum);

void SealMode(tag_PRTMODE_PARAM& rec)
{
    // The flag is set before the sum is taken, so the stored sum covers the flag as written.
    rec.bInUse = 1;
    rec.dwSum = CalcByteSum(&rec, kModeSumBytes);
}

} // namespace

BOOL CPrtModeMan::Load(const char* folder)
{
    // A null folder becomes the empty string, and the folder is kept even when the scan then finds
    // nothing.
    m_folder = folder ? folder : "";
    const std::vector<std::string> files = ScanFiles(m_folder, kExt);
    // An empty scan returns before m_modes is touched, so a previous list stays.
    if (files.empty()) return FALSE;
    std::vector<Entry> modes;
    for (const std::string& path : files) {
        std::unique_ptr<tag_PRTMODE_PARAM> rec = ReadFile(path);
        if (!rec) continue;
        // Ids count accepted files only: of three files whose second fails its sum, the other two
        // get ids 0 and 1.
        rec->nId = static_cast<uint32_t>(modes.size());
        rec->bInUse = 1;
        modes.push_back({std::move(rec), path});
    }
    // The previous records are freed here, so pointers returned by GetAt or FindById before this
    // call no longer point at them.
    m_modes = std::move(modes);
    m_nextId = static_cast<UINT>(m_modes.size());
    return TRUE;
}

std::unique_ptr<tag_PRTMODE_PARAM> CPrtModeMan::ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadRecordBytes(path, sizeof(tag_PRTMODE_PARAM), bytes)) return nullptr;
    return FromBytes(path, bytes);
}

std::unique_ptr<tag_PRTMODE_PARAM> CPrtModeMan::FromBytes(const std::string& path, std::span<const uint8_t> bytes)
{
    auto rec = std::make_unique<tag_PRTMODE_PARAM>();
    if (!RecordFromBytes(path, bytes, rec.get(), sizeof *rec)) return nullptr;
    // A mismatch is logged and null returned, so Load skips the file and goes on with the next.
    if (CalcByteSum(rec.get(), kModeSumBytes) != rec->dwSum) {
        LogSkipped(path, "its checksum does not match (damaged print mode)");
        return nullptr;
    }
    // The name's last byte is zero in every file this program writes; a foreign file gets it here.
    rec->szName[kMaxName] = '\0';
    return rec;
}

bool CPrtModeMan::IsNameAllowed(const char* name)
{
    // Cut the way Add and Rename cut names, so a name longer than 63 bytes is judged by its first
    // 63, never splitting a UTF-8 character.
    return name && IsFileName(CutUtf8(name, kMaxName));
}

tag_PRTMODE_PARAM* CPrtModeMan::GetAt(int i) const
{
    if (i < 0 || i >= GetCount()) return nullptr;
    return m_modes[static_cast<size_t>(i)].rec.get();
}

const CPrtModeMan::Entry* CPrtModeMan::EntryOf(UINT id) const
{
    // Linear search by id; after a Delete, ids no longer match positions, because erasing shifts
    // later entries but keeps their ids.
    for (const Entry& e : m_modes)
        if (e.rec->nId == id) return &e;
    return nullptr;
}

tag_PRTMODE_PARAM* CPrtModeMan::FindById(UINT id) const
{
    const Entry* e = EntryOf(id);
    return e ? e->rec.get() : nullptr;
}

tag_PRTMODE_PARAM* CPrtModeMan::FindByName(const char* name) const
{
    if (!name) return nullptr;
    for (const Entry& e : m_modes)
        if (FieldText(e.rec->szName) == name) return e.rec.get();
    return nullptr;
}

BOOL CPrtModeMan::Write(tag_PRTMODE_PARAM* rec, const char* name)
{
    if (!rec) return FALSE;
    // A given name wins over the record's own; it is not cut here, and szName stays unchanged.
    const std::string fileName = name ? name : FieldText(rec->szName);
    if (!IsFileName(fileName)) return FALSE;
    // Sealed before the write, so rec carries the new flag and sum even if the write then fails.
    SealMode(*rec);
    const std::string path = PathOf(m_folder, fileName, kExt);
    if (!WriteRecord(path, rec, sizeof *rec)) return FALSE;
    // Only the entry holding this very pointer gets the new path; a record outside the list is
    // written but not tracked.
    for (Entry& e : m_modes)
        if (e.rec.get() == rec) e.path = path;
    return TRUE;
}

tag_PRTMODE_PARAM* CPrtModeMan::Add(const tag_PRTMODE_PARAM& rec, const char* name)
{
    // Cut before the checks, so the duplicate test sees the name as it will be stored.
    const std::string stored = CutUtf8(name ? name : "", kMaxName);
    if (!IsFileName(stored) || NameExists(stored.c_str())) return nullptr;
    auto copy = std::make_unique<tag_PRTMODE_PARAM>(rec);
    copy->nId = m_nextId;
    SetFieldText(copy->szName, stored);
    SealMode(*copy);
    const std::string path = PathOf(m_folder, stored, kExt);
    if (!WriteRecord(path, copy.get(), sizeof *copy)) return nullptr;
    // The id is used up only once the file exists, so a failed write leaves m_nextId unchanged.
    ++m_nextId;
    m_modes.push_back({std::move(copy), path});
    return m_modes.back().rec.get();
}

BOOL CPrtModeMan::Rename(UINT id, const char* newName)
{
    const std::string stored = CutUtf8(newName ? newName : "", kMaxName);
    auto it = std::find_if(m_modes.begin(), m_modes.end(), [id](const Entry& e) { return e.rec->nId == id; });
    // The existing-name check includes this mode itself, so renaming a mode to its current name
    // returns FALSE.
    if (it == m_modes.end() || !IsFileName(stored) || NameExists(stored.c_str())) return FALSE;
    // Works on a copy, so the entry keeps its old name and sum until MoveRecord succeeds.
    tag_PRTMODE_PARAM renamed = *it->rec;
    SetFieldText(renamed.szName, stored);
    SealMode(renamed);
    const std::string path = PathOf(m_folder, stored, kExt);
    if (!MoveRecord(it->path, path, &renamed, sizeof renamed)) return FALSE;
    *it->rec = renamed;
    it->path = path;
    return TRUE;
}

BOOL CPrtModeMan::Delete(UINT id)
{
    auto it = std::find_if(m_modes.begin(), m_modes.end(), [id](const Entry& e) { return e.rec->nId == id; });
    // RemoveRecord counts a missing file as removed, so a mode whose file has vanished can still
    // be deleted.
    if (it == m_modes.end() || !RemoveRecord(it->path)) return FALSE;
    m_modes.erase(it);
    return TRUE;
}
