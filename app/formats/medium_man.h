#pragma once
// CMediumMan: the media of the media folder, one ".mat" file each (the record itself, its byte sum in the last
// word). Names are at most 31 characters and compared without case; each medium has an id the manager gives.
#include "app/formats/media_records.h"
#include "platform/ui/uitypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CMediumMan
{
  public:
    static constexpr const char* kExt = ".mat";
    static constexpr size_t kMaxName = 31;

    // Scans folder: each ".mat" file (sorted by name, case aside) that ReadMediumFile accepts is taken in that
    // order, and the id counter becomes the largest id read. FALSE, the list unchanged, when no file matches; the
    // folder is kept either way.
    BOOL Load(const char* folder);
    // The medium of the file at path: exactly 400 bytes whose last word is the byte sum of the rest; null
    // otherwise.
    static std::unique_ptr<tag_Medium_Property> ReadMediumFile(const std::string& path);
    // The same on the file's bytes as read; path names the file in the log.
    static std::unique_ptr<tag_Medium_Property> MediumFromBytes(const std::string& path,
                                                                std::span<const uint8_t> bytes);

    // Adds a copy of rec under name (cut to 31 characters) with the next id and writes it. Null, nothing
    // changed, when that name exists (case aside), cannot be a file name, or the file is not written.
    tag_Medium_Property* Add(const tag_Medium_Property& rec, const char* name);
    // Writes the medium under the new name (cut to 31 characters), then removes the old file; the id stays.
    // FALSE, the medium and the old file as they were, for an index outside the list, a name that exists (case
    // aside) or cannot be a file name, or a failed write.
    BOOL Rename(int i, const char* newName);
    // Writes the medium (changed in place by the caller) to its file.
    BOOL Save(int i);
    // Removes the medium and its file. FALSE, nothing changed, for an index outside the list or a file that
    // cannot be removed.
    BOOL Delete(int i);
    void Clear() { m_media.clear(); }

    // Whether name (cut to 31 characters) may name a medium: one path component, not empty, without separators,
    // "." or "..", or control characters.
    static bool IsNameAllowed(const char* name);

    // Case aside.
    tag_Medium_Property* FindByName(const char* name) const;
    BOOL IsNameExist(const char* name) const { return FindByName(name) != nullptr; }
    int GetCount() const { return static_cast<int>(m_media.size()); }
    // Null outside the list.
    tag_Medium_Property* GetAt(int i) const;
    uint32_t IdCounter() const { return m_idCounter; }
    const std::string& Folder() const { return m_folder; }

  private:
    struct Entry
    {
        std::unique_ptr<tag_Medium_Property> rec;
        std::string path;
    };

    uint32_t m_idCounter = 0;
    std::string m_folder;
    std::vector<Entry> m_media;
};
