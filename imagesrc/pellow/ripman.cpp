/*
 * Parses RIP description files into heap items, each with a linked chain of colour tables, and
 * keeps them in a vector whose index 0 is the most recently added. A file holds a magic, a fixed
 * item record, up to kRipMaxTables table records and a byte-sum checksum. EnumAllRiptype clears
 * the list and the default, passes every ".rdv" regular file of a folder, in sorted name order,
 * through InsertRsp and ParseRsp, then reads a four-byte default signature. Lookups walk the
 * vector front to back, so the first match wins, and the signature lookup falls back to the
 * default. FreeRipItem frees items and tables, through RemoveList on reload or destruction, or for
 * a caller holding an unlisted item.
 */
#include "imagesrc/pellow/ripman.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/byte_order.h"
#include "common/checksum.h"
#include "platform/kernel/log.h"

namespace {

// Writes a zero into the last byte whatever the field holds, so strlen stops within N-1 bytes; a
// 128-byte name with no zero in it reads as 127 characters.
template <size_t N> void Terminate(char (&field)[N])
{
    field[N - 1] = '\0';
}

bool EndsWithRdv(const std::string& name)
{
    // Needs more than four characters, so a name that is only ".rdv" is not taken; "b.RDV" matches
    // because the comparison ignores ASCII case.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".rdv") == 0;
}

// Reads at most size bytes from the start of a regular file; -1 when path is anything else or cannot be read.
// A named pipe or device under a description's name must never block the folder scan.
long ReadRegularFileStart(const char* path, uint8_t* buffer, size_t size)
{
    // O_NONBLOCK keeps open from waiting for a writer when path is a FIFO; the fstat check below
    // then refuses it anyway.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size_t got = 0;
    // read may return fewer bytes than asked, so this loops; an interrupted read is retried, and
    // end of file stops early with the short count.
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Never more than size, so a longer file is seen only up to size bytes.
    return static_cast<long>(got);
}

} // namespace

void FreeRipItem(tag_RIPITEM* item)
{
    // Null is accepted, so the result of a failed parse can be passed here unchecked.
    if (!item) return;
    tag_RIPCOLORTABLE* t = item->pColorTable;
    // The next link is saved before each delete, because the table holding it is gone afterwards.
    while (t) {
        tag_RIPCOLORTABLE* next = t->pNext;
        delete t;
        t = next;
    }
    delete item;
}

CRipManager::CRipManager()
{
    m_items.reserve(10);
}

CRipManager::~CRipManager()
{
    // Frees only what is in m_items; an item taken with InsertRsp(add 0) and never added is still
    // the caller's.
    RemoveList();
}

void CRipManager::RemoveList()
{
    for (tag_RIPITEM* item : m_items)
        FreeRipItem(item);
    m_items.clear();
}

void CRipManager::DeleteItem(tag_RIPITEM* item)
{
    // Only for items outside m_items: the list is not searched, so freeing a listed item leaves
    // its pointer there.
    FreeRipItem(item);
}

tag_RIPITEM* CRipManager::ParseRsp(const uint8_t* data, size_t size)
{
    // Four bytes are the least that holds a magic; null or shorter data is no description.
    if (!data || size < 4) return nullptr;
    const uint32_t magic = LoadLeU32(data);
    size_t recordSize;
    // The magic alone fixes the size of every table record that follows.
    if (magic == kRdvMagic72)
        recordSize = sizeof(tag_RIPCOLORTABLE_FILE72);
    else if (magic == kRdvMagic40)
        recordSize = sizeof(tag_RIPCOLORTABLE_FILE40);
    else
        return nullptr;
    size_t pos = 4;
    // pos never exceeds size here, so the subtraction cannot wrap; the checks inside the loop and
    // before the checksum follow the same rule, because pos only grows after such a check.
    if (size - pos < sizeof(tag_RIPITEM_FILE)) return nullptr;
    tag_RIPITEM_FILE stored;
    std::memcpy(&stored, data + pos, sizeof stored);
    pos += sizeof stored;
    // The checksum starts with every byte of the stored item, its table slot included.
    uint32_t sum = CalcByteSum(&stored, sizeof stored);

    auto* item = new tag_RIPITEM(RipItemFromFile(stored));
    tag_RIPCOLORTABLE* last = nullptr;
    // The stored dwTableCount is kept as it is, but the loop is bounded by kRipMaxTables, which
    // also bounds the bytes a valid file can need to kMaxRdvSize.
    const uint32_t count = std::min(item->dwTableCount, kRipMaxTables);
    for (uint32_t i = 0; i < count; ++i) {
        if (size - pos < recordSize) {
            FreeRipItem(item);
            return nullptr;
        }
        // Value-initialised, so the bytes of a table past the copied part stay zero, as they do
        // for 40-byte records.
        auto* table = new tag_RIPCOLORTABLE{};
        // Bytes 64..71 of a 72-byte record are a stale pointer slot: ignored and summed as zero.
        const size_t used = std::min<size_t>(recordSize, 64);
        std::memcpy(table, data + pos, used);
        sum += CalcByteSum(data + pos, static_cast<uint32_t>(used));
        // pos moves by the whole record, skipping the bytes that are neither copied nor summed.
        pos += recordSize;
        table->pNext = nullptr;
        // Appending at the tail keeps the tables in file order; GetItemColorTable returns the
        // first table whose plane count matches.
        if (last)
            last->pNext = table;
        else
            item->pColorTable = table;
        last = table;
    }
    // The checksum is a little-endian 32-bit value right after the last table; any bytes after it
    // are ignored.
    if (size - pos < 4 || LoadLeU32(data + pos) != sum) {
        FreeRipItem(item);
        return nullptr;
    }
    // The strings come from a file: keep every one inside its field.
    Terminate(item->szName);
    Terminate(item->szExt);
    Terminate(item->szDriver);
    Terminate(item->szFileName);
    return item;
}

tag_RIPITEM* CRipManager::InsertRsp(const char* path, int add)
{
    if (!path) return nullptr;
    // A valid description is never longer than this; bytes after the checksum are not read.
    uint8_t buffer[kMaxRdvSize];
    // At most kMaxRdvSize bytes are read; whatever they hold is left for ParseRsp to judge.
    const long got = ReadRegularFileStart(path, buffer, sizeof buffer);
    if (got < 0) return nullptr;
    tag_RIPITEM* item = ParseRsp(buffer, static_cast<size_t>(got));
    // At the front, the item shadows earlier items with the same signature or extension; with add
    // 0 the caller keeps it.
    if (item && add) m_items.insert(m_items.begin(), item);
    return item;
}

int CRipManager::EnumAllRiptype(const char* folder)
{
    namespace fs = std::filesystem;
    // A reload starts from nothing: neither the items nor the default of the folder read before survive it.
    RemoveList();
    m_defaultSignature = kNoDefaultSignature;
    m_defaultSet = 0;
    if (!folder) return 0;
    const fs::path dir(folder);
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form throws nothing: an unreadable folder ends the loop, leaves names empty
    // and returns 0.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EndsWithRdv(name)) names.push_back(name);
    }
    // Returns before the default file is read, so IsDefaultSet stays false.
    if (names.empty()) return 0;
    // The file system gives no order; name order makes shadowing the same on every machine.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const fs::path path = dir / name;
        // A directory named like a description is logged and skipped before InsertRsp opens it.
        if (fs::is_directory(path, ec)) {
            Logf(LogLevel::Warning, "pellow", "RIP description %s skipped: a folder, not a description", path.c_str());
            continue;
        }
        tag_RIPITEM* item = InsertRsp(path.c_str(), 0);
        if (!item) {
            // Its file kind is then unknown to the program: say so, once a scan.
            Logf(LogLevel::Warning, "pellow",
                 "RIP description %s skipped: unreadable, or not a description (its magic, length or checksum is "
                 "wrong)",
                 path.c_str());
            continue;
        }
        // The file name stored in the description is replaced by the bare file name, cut to the
        // field size minus one and zero-padded.
        std::memset(item->szFileName, 0, sizeof item->szFileName);
        std::memcpy(item->szFileName, name.data(), std::min(name.size(), sizeof item->szFileName - 1));
        // After the loop the last sorted name sits at index 0: a.rdv, b.rdv and c.rdv end up as c,
        // b, a.
        m_items.insert(m_items.begin(), item);
    }
    uint8_t sig[4];
    // Taken only when exactly four bytes are read; a missing, shorter, non-regular or unreadable
    // file leaves the default unset.
    if (ReadRegularFileStart((dir / "default").c_str(), sig, sizeof sig) == 4) {
        m_defaultSignature = LoadLeU32(sig);
        m_defaultSet = 1;
    }
    return 1;
}

int CRipManager::GetRipItemCount() const
{
    return static_cast<int>(m_items.size());
}

tag_RIPITEM* CRipManager::GetRipItemByIndex(int index) const
{
    // Any index outside 0..count-1 gives null instead of reaching the vector.
    if (index < 0 || index >= GetRipItemCount()) return nullptr;
    return m_items[static_cast<size_t>(index)];
}

tag_RIPITEM* CRipManager::GetRipItemBySignature(unsigned signature) const
{
    for (tag_RIPITEM* item : m_items)
        if (item->dwSignature == signature) return item;
    // The fallback runs only after an exact search fails, and still gives null when no item
    // carries the default signature.
    if (m_defaultSet == 1)
        for (tag_RIPITEM* item : m_items)
            if (item->dwSignature == m_defaultSignature) return item;
    return nullptr;
}

int CRipManager::IsExistSignautre(unsigned signature) const
{
    // Exact only: unlike GetRipItemBySignature, the default is never consulted.
    for (const tag_RIPITEM* item : m_items)
        if (item->dwSignature == signature) return 1;
    return 0;
}

tag_RIPITEM* CRipManager::GetRipItemDrvByExtName(const char* ext) const
{
    if (!ext) return nullptr;
    // A non-empty szDriver marks a driver item; the extension is compared without ASCII case.
    for (tag_RIPITEM* item : m_items)
        if (item->szDriver[0] != '\0' && strcasecmp(item->szExt, ext) == 0) return item;
    return nullptr;
}

tag_RIPITEM* CRipManager::GetRipItemNoDrvByExtName(const char* ext) const
{
    if (!ext) return nullptr;
    for (tag_RIPITEM* item : m_items)
        if (item->szDriver[0] == '\0' && strcasecmp(item->szExt, ext) == 0) return item;
    return nullptr;
}

tag_RIPCOLORTABLE* CRipManager::GetItemColorTable(const tag_RIPITEM* item, unsigned planes) const
{
    if (!item) return nullptr;
    // The first table in file order whose dwPlanes equals planes.
    for (tag_RIPCOLORTABLE* t = item->pColorTable; t; t = t->pNext)
        if (t->dwPlanes == planes) return t;
    return nullptr;
}

tag_RIPCOLORTABLE* CRipManager::GetItemColorTable(unsigned signature, unsigned planes) const
{
    // When neither the signature nor the default names an item, the null item gives a null table.
    return GetItemColorTable(GetRipItemBySignature(signature), planes);
}
