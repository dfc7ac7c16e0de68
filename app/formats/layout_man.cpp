/*
 * Keeps the layer layouts of one folder as a list of items, each paired with its file path. Each
 * file holds a fixed-size record: the layout data and a byte sum over that data. Load scans the
 * folder and keeps what ReadLayoutFile accepts. Add, Rename, Save and Delete write or remove the
 * file first and change the list only when that succeeds, so the list and the folder stay in step.
 * The file holds no name: the name comes from the file name, which is judged before any byte is
 * read.
 */
#include "app/formats/layout_man.h"

#include "app/formats/internal/record_folder.h"
#include "common/checksum.h"

#include <optional>

using namespace record_folder;

namespace {

tag_PrtLayoutFile LayoutFileOf(const tag_LAYER_DATA& data)
{
    // The data are copied in first and the sum is taken over the copy, so the stored sum matches
    // exactly what is written.
    tag_PrtLayoutFile file{};
    file.Data = data;
    file.dwSum = CalcByteSum(&file.Data, sizeof file.Data);
    return file;
}

} // namespace

bool CPrtLayoutMan::IsLayoutName(const std::string& name)
{
    // kMaxName is also the limit LayoutNameOf applies when loading, so any name that passes here
    // can be read back from its file.
    return name.size() <= kMaxName && IsFileName(name);
}

namespace {

// The layout's name from its file's path (the file name without ".lay"); none, logged, when it is no layout's name.
std::optional<std::string> LayoutNameOf(const std::string& path)
{
    // Only '/' counts as a separator; what follows the last one is the bare file name.
    const size_t slash = path.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    // The last four characters are dropped as the extension without being compared. A file name of
    // four characters or fewer, such as ".lay" alone, leaves no name and is refused without a log
    // line.
    if (fileName.size() <= 4) return std::nullopt;
    std::string name = fileName.substr(0, fileName.size() - 4);
    if (!CPrtLayoutMan::IsLayoutName(name)) {
        LogSkipped(path, "its name is not a layer layout's name");
        return std::nullopt;
    }
    return name;
}

} // namespace

BOOL CPrtLayoutMan::Load(const char* folder)
{
    m_folder = folder ? folder : "";
    const std::vector<std::string> files = ScanFiles(m_folder, kExt);
    // Returning here leaves m_items untouched, but m_folder is already set, so a later Add writes
    // into that folder.
    if (files.empty()) return FALSE;
    // The list is built apart and moved in whole; each file the reader refuses is simply left out.
    std::vector<Entry> items;
    for (const std::string& path : files)
        if (std::unique_ptr<tag_PrtLayoutItem> item = ReadLayoutFile(path)) items.push_back({std::move(item), path});
    m_items = std::move(items);
    return TRUE;
}

std::unique_ptr<tag_PrtLayoutItem> CPrtLayoutMan::ReadLayoutFile(const std::string& path)
{
    // The name is judged before a byte is read.
    if (!LayoutNameOf(path)) return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadRecordBytes(path, sizeof(tag_PrtLayoutFile), bytes)) return nullptr;
    return LayoutFromBytes(path, bytes);
}

std::unique_ptr<tag_PrtLayoutItem> CPrtLayoutMan::LayoutFromBytes(const std::string& path,
                                                                  std::span<const uint8_t> bytes)
{
    const std::optional<std::string> name = LayoutNameOf(path);
    if (!name) return nullptr;
    tag_PrtLayoutFile file{};
    // The bytes must fill the record exactly; on failure no further check runs.
    if (!RecordFromBytes(path, bytes, &file, sizeof file)) return nullptr;
    // The sum covers the data only, not the sum field itself.
    if (CalcByteSum(&file.Data, sizeof file.Data) != file.dwSum) {
        LogSkipped(path, "its checksum does not match (damaged layer layout)");
        return nullptr;
    }
    // The driver indexes the eight layer words by the count a task copies from here.
    if (file.Data.nLayerCount < kMinLayers || file.Data.nLayerCount > kMaxLayers) {
        LogSkipped(path, "its layer count is outside 1 to 8");
        return nullptr;
    }
    auto item = std::make_unique<tag_PrtLayoutItem>();
    item->Data = file.Data;
    // The name always comes from the path, never from the bytes.
    SetFieldText(item->szName, *name);
    return item;
}

BOOL CPrtLayoutMan::SaveLayout(const tag_LAYER_DATA& data, const char* name)
{
    if (!name || !IsFileName(name)) return FALSE;
    const tag_PrtLayoutFile file = LayoutFileOf(data);
    return WriteRecord(PathOf(m_folder, name, kExt), &file, sizeof file);
}

tag_PrtLayoutItem* CPrtLayoutMan::Add(const tag_LAYER_DATA& data, const char* name)
{
    // A longer name would be written but never loaded again: it is refused before anything is written.
    if (!name || !IsLayoutName(name) || IsNameExist(name)) return nullptr;
    const std::string path = PathOf(m_folder, name, kExt);
    const tag_PrtLayoutFile file = LayoutFileOf(data);
    // The file is written before the list changes, so a failed write leaves both as they were.
    if (!WriteRecord(path, &file, sizeof file)) return nullptr;
    auto item = std::make_unique<tag_PrtLayoutItem>();
    item->Data = data;
    SetFieldText(item->szName, name);
    m_items.push_back({std::move(item), path});
    // The pointer is owned by the list and is valid until the entry is deleted or a Load replaces
    // the list.
    return m_items.back().item.get();
}

BOOL CPrtLayoutMan::Rename(int i, const char* newName)
{
    // IsNameExist ignores case, so renaming a layout to its own name in another case is refused
    // because it finds itself.
    if (!GetAt(i) || !newName || !IsLayoutName(newName) || IsNameExist(newName)) return FALSE;
    Entry& e = m_items[static_cast<size_t>(i)];
    const std::string path = PathOf(m_folder, newName, kExt);
    const tag_PrtLayoutFile file = LayoutFileOf(e.item->Data);
    // Name and path change only after the move succeeds, so a failed move leaves the entry
    // pointing at its old file.
    if (!MoveRecord(e.path, path, &file, sizeof file)) return FALSE;
    SetFieldText(e.item->szName, newName);
    e.path = path;
    return TRUE;
}

BOOL CPrtLayoutMan::Save(int i)
{
    if (!GetAt(i)) return FALSE;
    Entry& e = m_items[static_cast<size_t>(i)];
    const tag_PrtLayoutFile file = LayoutFileOf(e.item->Data);
    return WriteRecord(e.path, &file, sizeof file);
}

BOOL CPrtLayoutMan::Delete(int i)
{
    // The file goes first; if it cannot be removed, the entry stays.
    if (!GetAt(i) || !RemoveRecord(m_items[static_cast<size_t>(i)].path)) return FALSE;
    // Later entries shift down by one, so an index a caller holds past i now names the next
    // layout.
    m_items.erase(m_items.begin() + i);
    return TRUE;
}

tag_PrtLayoutItem* CPrtLayoutMan::FindByName(const char* name) const
{
    if (!name) return nullptr;
    for (const Entry& e : m_items)
        if (SameNameNoCase(FieldText(e.item->szName), name)) return e.item.get();
    return nullptr;
}

tag_PrtLayoutItem* CPrtLayoutMan::GetAt(int i) const
{
    // GetCount returns an int, so a negative index is refused before the cast to size_t.
    if (i < 0 || i >= GetCount()) return nullptr;
    return m_items[static_cast<size_t>(i)].item.get();
}
