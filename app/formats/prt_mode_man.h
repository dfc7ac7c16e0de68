#pragma once
// CPrtModeMan: the print modes of the media folder, one ".pmc" file each (the record itself, byte for byte, its
// byte sum in the last word). Names are compared with case, as the record holds them.
#include "common/task_records.h"
#include "platform/ui/uitypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CPrtModeMan
{
  public:
    static constexpr const char* kExt = ".pmc";
    // The longest name the manager stores (the field keeps its last byte zero).
    static constexpr size_t kMaxName = 63;

    // Scans folder: each ".pmc" file (sorted by name, case aside) that ReadFile accepts is taken in that order
    // with id = its position and word 4 = 1; the next id is then their count. FALSE, the list unchanged, when no
    // file matches; the folder is kept either way.
    BOOL Load(const char* folder);
    // The record of the file at path: exactly 764 bytes whose last word is the byte sum of the rest; null
    // otherwise.
    static std::unique_ptr<tag_PRTMODE_PARAM> ReadFile(const std::string& path);
    // The same on the file's bytes as read; path names the file in the log.
    static std::unique_ptr<tag_PRTMODE_PARAM> FromBytes(const std::string& path, std::span<const uint8_t> bytes);

    int GetCount() const { return static_cast<int>(m_modes.size()); }
    // Null outside the list.
    tag_PRTMODE_PARAM* GetAt(int i) const;
    tag_PRTMODE_PARAM* FindById(UINT id) const;
    // Exact name, case counting.
    tag_PRTMODE_PARAM* FindByName(const char* name) const;
    BOOL NameExists(const char* name) const { return FindByName(name) != nullptr; }

    // Writes rec to folder/name.pmc (name null: its own name) after setting word 4 and the sum in rec. FALSE when
    // the name cannot be a file name or the file is not written.
    BOOL Write(tag_PRTMODE_PARAM* rec, const char* name = nullptr);
    // Adds a copy of rec under name (cut to 63 characters) with the next id and writes it. Null, nothing
    // changed, when that name exists, cannot be a file name, or the file is not written.
    tag_PRTMODE_PARAM* Add(const tag_PRTMODE_PARAM& rec, const char* name);
    // Renames the mode: writes it under the new name (cut to 63 characters), then removes the old file; the id
    // stays. FALSE, the record and the old file as they were, for an unknown id, a name that exists or cannot be
    // a file name, or a failed write.
    BOOL Rename(UINT id, const char* newName);
    // Removes the mode and its file. FALSE, nothing changed, for an unknown id or a file that cannot be removed.
    BOOL Delete(UINT id);

    // Whether name (cut to 63 characters) may name a mode: one path component, not empty, without separators,
    // "." or "..", or control characters.
    static bool IsNameAllowed(const char* name);

    const std::string& Folder() const { return m_folder; }

  private:
    struct Entry
    {
        std::unique_ptr<tag_PRTMODE_PARAM> rec;
        std::string path; // the file it was read from or last written to
    };
    const Entry* EntryOf(UINT id) const;

    UINT m_nextId = 0;
    std::string m_folder;
    std::vector<Entry> m_modes;
};
