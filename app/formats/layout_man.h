#pragma once
// CPrtLayoutMan: the layer layouts of the media folder, one ".lay" file each (the layout data and their byte
// sum; the name is the file name without ".lay"). Names are 1..31 characters and compared without case.
#include "app/formats/media_records.h"
#include "platform/ui/uitypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CPrtLayoutMan
{
  public:
    static constexpr const char* kExt = ".lay";
    static constexpr size_t kMaxName = 31;

    // Scans folder: each ".lay" file (sorted by name, case aside) that ReadLayoutFile accepts is taken in that
    // order. FALSE, the list unchanged, when no file matches; the folder is kept either way.
    BOOL Load(const char* folder);
    // The layout of the file at path: exactly 40 bytes whose sum matches, a layer count of 1..8 and a name of
    // 1..31 characters; null otherwise.
    static std::unique_ptr<tag_PrtLayoutItem> ReadLayoutFile(const std::string& path);
    // The same on the file's bytes as read; path gives the layout's name and names the file in the log.
    static std::unique_ptr<tag_PrtLayoutItem> LayoutFromBytes(const std::string& path, std::span<const uint8_t> bytes);
    // Writes folder/name.lay: the data and their sum. FALSE when the name cannot be a file name or the file is
    // not written.
    BOOL SaveLayout(const tag_LAYER_DATA& data, const char* name);

    // Adds and writes a layout. Null, nothing changed, when the name exists (case aside), is not 1..31
    // characters, cannot be a file name, or the file is not written.
    tag_PrtLayoutItem* Add(const tag_LAYER_DATA& data, const char* name);
    // Writes the layout under the new name, then removes the old file. FALSE, the layout and the old file as
    // they were, for an index outside the list, a name that exists (case aside), is not 1..31 characters or
    // cannot be a file name, or a failed write.
    BOOL Rename(int i, const char* newName);
    // Writes the layout's data (changed in place by the caller) to its file.
    BOOL Save(int i);
    // Removes the layout and its file. FALSE, nothing changed, for an index outside the list or a file that
    // cannot be removed.
    BOOL Delete(int i);

    // Case aside.
    tag_PrtLayoutItem* FindByName(const char* name) const;
    BOOL IsNameExist(const char* name) const { return FindByName(name) != nullptr; }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Null outside the list.
    tag_PrtLayoutItem* GetAt(int i) const;
    const std::string& Folder() const { return m_folder; }

    // A name a layout may have: 1..31 characters, a file name.
    static bool IsLayoutName(const std::string& name);

  private:
    struct Entry
    {
        std::unique_ptr<tag_PrtLayoutItem> item;
        std::string path;
    };

    std::string m_folder;
    std::vector<Entry> m_items;
};
