#pragma once
// The RIP description registry: one per process, filled from the ".rdv" files of the RIP folder.
//
// No lock: the first image data source's Init fills it before any open; items added later with InsertRsp(add 1)
// must not race with lookups on other threads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/image_records.h"
#include "imagesrc/pellow/pellow_export.h"

PELLOW_INTERFACE_BEGIN

constexpr uint32_t kNoDefaultSignature = 0xFFFFFFF4;

class CRipManager
{
  public:
    CRipManager();
    virtual ~CRipManager();
    CRipManager(const CRipManager&) = delete;
    CRipManager& operator=(const CRipManager&) = delete;

    // Rebuilds the list from folder's "*.rdv" files, taken in name order, each put at the front (so a later name
    // shadows an earlier one). 1 when at least one "*.rdv" name was found (the "default" file is then read).
    int EnumAllRiptype(const char* folder);
    // Reads one description; with add nonzero a valid one goes to the front. Null when the file is not valid.
    // With add 0 the caller owns the item (add it or free it with DeleteItem).
    tag_RIPITEM* InsertRsp(const char* path, int add);
    // Frees the item's tables and the item; does not unlink it from the list.
    void DeleteItem(tag_RIPITEM* item);

    int GetRipItemCount() const;
    tag_RIPITEM* GetRipItemByIndex(int index) const;
    // The first item with that signature; else, with a default set, the first with the default signature.
    tag_RIPITEM* GetRipItemBySignature(unsigned signature) const;
    int IsExistSignautre(unsigned signature) const;
    // First item with that extension (ASCII case ignored) and a driver / without a driver.
    tag_RIPITEM* GetRipItemDrvByExtName(const char* ext) const;
    tag_RIPITEM* GetRipItemNoDrvByExtName(const char* ext) const;
    tag_RIPCOLORTABLE* GetItemColorTable(const tag_RIPITEM* item, unsigned planes) const;
    tag_RIPCOLORTABLE* GetItemColorTable(unsigned signature, unsigned planes) const;

    uint32_t DefaultSignature() const { return m_defaultSignature; }
    bool IsDefaultSet() const { return m_defaultSet != 0; }

    // Parses a description file held in memory; null when it is not valid. Every string field comes back
    // terminated within its field. The caller owns the result (DeleteItem).
    static tag_RIPITEM* ParseRsp(const uint8_t* data, size_t size);
    // Largest file a valid description can be: magic, item, 16 tables of 72 bytes, checksum.
    static constexpr size_t kMaxRdvSize = 4 + sizeof(tag_RIPITEM_FILE) + kRipMaxTables * 72 + 4;

  private:
    void RemoveList();

    std::vector<tag_RIPITEM*> m_items; // front to back
    uint32_t m_defaultSignature = kNoDefaultSignature;
    int m_defaultSet = 0;
};

// Frees an item and its tables (what DeleteItem does, without a manager).
void FreeRipItem(tag_RIPITEM* item);

PELLOW_INTERFACE_END
