/*
 * Keeps the media of one folder in memory, each record paired with its file's path, and changes a
 * file on disk before it changes the list. Load fills the list through ReadMediumFile and
 * MediumFromBytes, which take a record only when its stored byte sum matches. Add, Rename and Save
 * reseal the sum with SealMedium before writing, so the next load accepts the file again. The id
 * counter holds the largest id seen and grows only when an Add is written.
 */
#include "app/formats/medium_man.h"

#include "app/formats/internal/record_folder.h"
#include "app/formats/text_rules.h"
#include "common/checksum.h"

#include <algorithm>

using namespace record_folder;

namespace {

constexpr uint32_t kMediumSumBytes = offsetof(tag_Medium_Property, dwSum);

// Must run after the last field change and before any write, because MediumFromBytes skips a
// record whose sum does not match on the next load.
void SealMedium(tag_Medium_Property& rec)
{
    rec.dwSum = CalcByteSum(&rec, kMediumSumBytes);
}

} // namespace

BOOL CMediumMan::Load(const char* folder)
{
    m_folder = folder ? folder : "";
    const std::vector<std::string> files = ScanFiles(m_folder, kExt);
    // Returns before the list is touched, so an empty or missing folder keeps the media already
    // loaded; a folder whose files are all rejected gives an empty list and TRUE.
    if (files.empty()) return FALSE;
    std::vector<Entry> media;
    uint32_t counter = 0;
    for (const std::string& path : files) {
        std::unique_ptr<tag_Medium_Property> rec = ReadMediumFile(path);
        if (!rec) continue;
        // The largest id read, so that the next medium's id is new whatever order the files come in.
        counter = std::max(counter, rec->dwId);
        media.push_back({std::move(rec), path});
    }
    m_media = std::move(media);
    m_idCounter = counter;
    return TRUE;
}

std::unique_ptr<tag_Medium_Property> CMediumMan::ReadMediumFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadRecordBytes(path, sizeof(tag_Medium_Property), bytes)) return nullptr;
    return MediumFromBytes(path, bytes);
}

std::unique_ptr<tag_Medium_Property> CMediumMan::MediumFromBytes(const std::string& path,
                                                                 std::span<const uint8_t> bytes)
{
    auto rec = std::make_unique<tag_Medium_Property>();
    if (!RecordFromBytes(path, bytes, rec.get(), sizeof *rec)) return nullptr;
    if (CalcByteSum(rec.get(), kMediumSumBytes) != rec->dwSum) {
        LogSkipped(path, "its checksum does not match (damaged medium)");
        return nullptr;
    }
    // Set after the sum check, so a file whose name fills all 32 bytes is still accepted, yet any
    // read of the name stops within its field.
    rec->szName[kMaxName] = '\0';
    return rec;
}

bool CMediumMan::IsNameAllowed(const char* name)
{
    return name && IsFileName(CutUtf8(name, kMaxName));
}

tag_Medium_Property* CMediumMan::Add(const tag_Medium_Property& rec, const char* name)
{
    const std::string stored = CutUtf8(name ? name : "", kMaxName);
    if (!IsFileName(stored) || IsNameExist(stored.c_str())) return nullptr;
    auto copy = std::make_unique<tag_Medium_Property>(rec);
    // Example: with the counter at 7 the copy gets id 8, and the counter becomes 8 only once the
    // file is written, so a failed write uses up no id.
    copy->dwId = m_idCounter + 1;
    SetFieldText(copy->szName, stored);
    SealMedium(*copy);
    const std::string path = PathOf(m_folder, stored, kExt);
    if (!WriteRecord(path, copy.get(), sizeof *copy)) return nullptr;
    m_idCounter = copy->dwId;
    m_media.push_back({std::move(copy), path});
    // The record lives on the heap behind its unique_ptr, so this pointer stays valid when later
    // pushes move the vector's entries.
    return m_media.back().rec.get();
}

BOOL CMediumMan::Rename(int i, const char* newName)
{
    const std::string stored = CutUtf8(newName ? newName : "", kMaxName);
    // A name equal to this medium's own name, case aside, is found as well and refused.
    if (!GetAt(i) || !IsFileName(stored) || IsNameExist(stored.c_str())) return FALSE;
    Entry& e = m_media[static_cast<size_t>(i)];
    // Works on a copy, so the listed record and path change only after MoveRecord succeeds.
    tag_Medium_Property renamed = *e.rec;
    SetFieldText(renamed.szName, stored);
    SealMedium(renamed);
    const std::string path = PathOf(m_folder, stored, kExt);
    if (!MoveRecord(e.path, path, &renamed, sizeof renamed)) return FALSE;
    *e.rec = renamed;
    e.path = path;
    return TRUE;
}

BOOL CMediumMan::Save(int i)
{
    if (!GetAt(i)) return FALSE;
    Entry& e = m_media[static_cast<size_t>(i)];
    SealMedium(*e.rec);
    return WriteRecord(e.path, e.rec.get(), sizeof *e.rec);
}

BOOL CMediumMan::Delete(int i)
{
    if (!GetAt(i) || !RemoveRecord(m_media[static_cast<size_t>(i)].path)) return FALSE;
    m_media.erase(m_media.begin() + i);
    return TRUE;
}

tag_Medium_Property* CMediumMan::FindByName(const char* name) const
{
    if (!name) return nullptr;
    for (const Entry& e : m_media)
        if (SameNameNoCase(FieldText(e.rec->szName), name)) return e.rec.get();
    return nullptr;
}

tag_Medium_Property* CMediumMan::GetAt(int i) const
{
    if (i < 0 || i >= GetCount()) return nullptr;
    return m_media[static_cast<size_t>(i)].rec.get();
}
