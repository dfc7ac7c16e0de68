/*
 * Tests the record conversion helpers, the parsing of description bytes and the CRipManager
 * registry. Description bytes come from BuildRdv on a layout made by MakeRdv; they are either
 * parsed in memory through ParseRsp or written into a CTestFolder whose RIP folder EnumAllRiptype
 * scans. Each test frees what it parses itself with FreeRipItem and leaves listed items to the
 * manager's destructor.
 */
#include "imagesrc/pellow/ripman.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/image_records.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "platform/kernel/log.h"

namespace {

RdvLayout MakeRdv(uint32_t sig, const char* ext, const char* name = "rip")
{
    RdvLayout s;
    s.signature = sig;
    s.ext = ext;
    s.name = name;
    // Three tables of one, two and four entries; BothMagicsParseWithTheirTables finds the
    // four-entry one, {3, 2, 1, 0}, with planes 4.
    s.tables = {{0}, {1, 0}, {3, 2, 1, 0}};
    return s;
}

tag_RIPITEM* Parse(const std::vector<uint8_t>& bytes)
{
    return CRipManager::ParseRsp(bytes.data(), bytes.size());
}

} // namespace

TEST(ImageRecords, HeadIsTheFirst48BytesOfTheInformation)
{
    tag_PRT_IMAGE_INFO info;
    // The 0xAB fill makes any byte the conversion fails to carry show up; the comparison covers
    // only the head's size.
    std::memset(&info, 0xAB, sizeof info);
    info.nXDpi = 720;
    info.dwFlags = kImageFlagXSnapped;
    const tag_PRT_IMAGE_HEAD head = ImageHeadOf(info);
    EXPECT_EQ(0, std::memcmp(&head, &info, sizeof head));
    const tag_PRT_IMAGE_INFO back = ImageInfoOf(head);
    EXPECT_EQ(0, std::memcmp(&back, &info, sizeof head));
    // Past the head, the rebuilt information is zero rather than 0xAB: only the head travels.
    for (uint8_t b : back.reserved48)
        EXPECT_EQ(b, 0);
}

TEST(ImageRecords, StoredItemNeverCarriesAPointerIn)
{
    tag_RIPITEM_FILE stored;
    // The 0x5A fill puts a nonzero value in the table slot, yet the item's pointer must come out
    // null.
    std::memset(&stored, 0x5A, sizeof stored);
    const tag_RIPITEM item = RipItemFromFile(stored);
    EXPECT_EQ(item.pColorTable, nullptr);
    EXPECT_EQ(item.dwSignature, stored.dwSignature);
    // Handing the stored slot back yields the original bytes exactly, so the conversion loses
    // nothing else.
    const tag_RIPITEM_FILE again = RipItemToFile(item, stored.tableSlot);
    EXPECT_EQ(0, std::memcmp(&again, &stored, sizeof stored));
}

TEST(RdvFile, BothMagicsParseWithTheirTables)
{
    // Both record sizes must yield the same tables and strings.
    for (uint32_t magic : {kRdvMagic72, kRdvMagic40}) {
        RdvLayout s = MakeRdv(1234, "prt", "Both");
        s.magic = magic;
        tag_RIPITEM* item = Parse(BuildRdv(s));
        ASSERT_NE(item, nullptr) << std::hex << magic;
        EXPECT_STREQ(item->szName, "Both");
        CRipManager man;
        // GetItemColorTable on an item needs no list, so an empty manager serves.
        const tag_RIPCOLORTABLE* t = man.GetItemColorTable(item, 4);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->dwEntry[0], 3u);
        EXPECT_EQ(t->dwEntry[3], 0u);
        EXPECT_EQ(t->pNext, nullptr);
        // No table has five planes, so the chain is walked to its end.
        EXPECT_EQ(man.GetItemColorTable(item, 5), nullptr);
        FreeRipItem(item);
    }
}

TEST(RdvFile, StalePointerSlotsAreIgnored)
{
    // Slot bytes are summed for the item but count as zero in 72-byte tables, and never become pointers.
    RdvLayout s = MakeRdv(77, "prt");
    // A nonzero slot value must change neither the parse result nor any link.
    s.slotBytes = 0x1122334455667788ull;
    tag_RIPITEM* item = Parse(BuildRdv(s));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->pColorTable, nullptr);
    int tables = 0;
    for (tag_RIPCOLORTABLE* t = item->pColorTable; t; t = t->pNext)
        ++tables;
    // All three stored tables are chained despite the slot bytes.
    EXPECT_EQ(tables, 3);
    FreeRipItem(item);
}

TEST(RdvFile, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = BuildRdv(MakeRdv(5, "prt"));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto bad = good;
    // One flipped bit in the magic matches neither known value.
    bad[0] ^= 1;
    cases.push_back({"unknown magic", bad});
    bad = good;
    // Byte 100 lies inside the item, so the computed sum no longer equals the stored checksum.
    bad[100] ^= 1;
    cases.push_back({"checksum", bad});
    // Without its last four bytes the file has no room for the checksum.
    cases.push_back({"no checksum", {good.begin(), good.end() - 4}});
    cases.push_back({"ends inside a table", {good.begin(), good.begin() + 684 + 30}});
    cases.push_back({"ends inside the item", {good.begin(), good.begin() + 300}});
    // The magic is accepted, but no item record follows it.
    cases.push_back({"magic only", {good.begin(), good.begin() + 4}});
    cases.push_back({"empty", {}});
    RdvLayout many = MakeRdv(5, "prt");
    many.tableCount = 0xFFFFFFFFu - 1; // far more than are stored: 16 are read and the sum fails
    cases.push_back({"table count above 16", BuildRdv(many)});
    for (const Case& c : cases) {
        tag_RIPITEM* item = Parse(c.bytes);
        EXPECT_EQ(item, nullptr) << c.what;
        // Called on null as well, which FreeRipItem accepts.
        FreeRipItem(item);
    }
}

TEST(RdvFile, UnterminatedStringsAreCutInsideTheirFields)
{
    RdvLayout s = MakeRdv(9, "prt");
    // Every string is longer than its field, so none of them is zero-terminated inside it.
    s.name = std::string(200, 'N');
    s.ext = std::string(40, 'e');
    s.driver = std::string(400, 'd');
    std::vector<uint8_t> bytes = BuildRdv(s);
    // Fill the file-name field too, then fix the checksum so only the strings are wrong.
    for (size_t i = 4 + 420; i < 4 + 672; ++i)
        bytes[i] = 'f';
    uint32_t sum = 0; // the slots are zero here, so every stored byte counts
    for (size_t i = 4; i < bytes.size() - 4; ++i)
        sum += bytes[i];
    std::memcpy(bytes.data() + bytes.size() - 4, &sum, 4);
    tag_RIPITEM* item = Parse(bytes);
    ASSERT_NE(item, nullptr);
    // Each length is the field size minus one, since the parser zeros the last byte; the file-name
    // field spans item bytes 420 to 671, 252 bytes, which gives 251.
    EXPECT_EQ(std::strlen(item->szName), 127u);
    EXPECT_EQ(std::strlen(item->szExt), 15u);
    EXPECT_EQ(std::strlen(item->szDriver), 259u);
    EXPECT_EQ(std::strlen(item->szFileName), 251u);
    FreeRipItem(item);
}

TEST(RipManager, FolderScanShadowsByNameOrderAndReadsTheDefault)
{
    CTestFolder folder;
    folder.AddRdv("a.rdv", MakeRdv(100, "prt", "first"));
    // The upper-case extension is still scanned.
    folder.AddRdv("b.RDV", MakeRdv(100, "prt", "second"));
    folder.AddRdv("c.rdv", MakeRdv(200, "tif", "third"));
    // Three bytes: not even a magic and an item, so it is logged and skipped.
    folder.AddBytes("Driver/RIP/broken.rdv", {1, 2, 3});
    // Valid contents under a name without ".rdv" are never looked at.
    folder.AddBytes("Driver/RIP/notes.txt", BuildRdv(MakeRdv(300, "txt")));
    // A folder named like a description is skipped without being opened.
    std::filesystem::create_directories(folder.RipFolder() + "dir.rdv");
    const uint32_t def = 200;
    // The default file's four bytes name signature 200, the item named "third".
    folder.AddBytes("Driver/RIP/default",
                    {reinterpret_cast<const uint8_t*>(&def), reinterpret_cast<const uint8_t*>(&def) + 4});

    CRipManager man;
    const CLogCapture log;
    ASSERT_EQ(man.EnumAllRiptype(folder.RipFolder().c_str()), 1);
    // Only a.rdv, b.RDV and c.rdv give items.
    ASSERT_EQ(man.GetRipItemCount(), 3);
    // The damaged description is told, once, by its path: its file kind is unknown until it is mended.
    const std::vector<CLogCapture::Line> lines = log.Lines();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const CLogCapture::Line& l) { return l.message.find("broken.rdv skipped") != std::string::npos; }),
              1)
        << "the damaged description";
    // Later names stand in front: c, b, a.
    EXPECT_STREQ(man.GetRipItemByIndex(0)->szName, "third");
    EXPECT_STREQ(man.GetRipItemByIndex(1)->szFileName, "b.RDV");
    // b.RDV stands in front of a.rdv, so it wins the shared signature 100.
    EXPECT_STREQ(man.GetRipItemBySignature(100)->szName, "second");
    EXPECT_EQ(man.GetRipItemByIndex(-1), nullptr);
    EXPECT_EQ(man.GetRipItemByIndex(3), nullptr);
    // Unknown signatures fall back to the default one; exact queries do not.
    EXPECT_STREQ(man.GetRipItemBySignature(999)->szName, "third");
    EXPECT_EQ(man.IsExistSignautre(999), 0);
    EXPECT_EQ(man.IsExistSignautre(200), 1);
    // 999 falls back to signature 200, whose item has a two-entry table.
    EXPECT_NE(man.GetItemColorTable(999u, 2u), nullptr);
    // Extensions ignore case; driver and driverless lookups are apart.
    EXPECT_STREQ(man.GetRipItemNoDrvByExtName("TIF")->szName, "third");
    // "third" has no driver, so only the driverless lookup finds it.
    EXPECT_EQ(man.GetRipItemDrvByExtName("tif"), nullptr);
}

TEST(RipManager, DefaultNamingNoItemAndNoRdvAtAll)
{
    CTestFolder folder;
    const uint32_t def = 4242;
    folder.AddBytes("Driver/RIP/default",
                    {reinterpret_cast<const uint8_t*>(&def), reinterpret_cast<const uint8_t*>(&def) + 4});
    CRipManager man;
    // No description: 0, and the default file is not read.
    EXPECT_EQ(man.EnumAllRiptype(folder.RipFolder().c_str()), 0);
    EXPECT_FALSE(man.IsDefaultSet());
    // With no items and no default, every lookup is null.
    EXPECT_EQ(man.GetRipItemBySignature(1), nullptr);

    folder.AddRdv("x.rdv", MakeRdv(1, "prt"));
    ASSERT_EQ(man.EnumAllRiptype(folder.RipFolder().c_str()), 1);
    EXPECT_TRUE(man.IsDefaultSet());
    EXPECT_EQ(man.GetRipItemBySignature(7), nullptr); // the default names no item
}

TEST(RipManager, InsertRspAddsAtTheFrontOrHandsTheItemOver)
{
    CTestFolder folder;
    folder.AddRdv("one.rdv", MakeRdv(1, "prt", "one"));
    folder.AddRdv("two.rdv", MakeRdv(2, "drv", "two"));
    CRipManager man;
    ASSERT_EQ(man.EnumAllRiptype(folder.RipFolder().c_str()), 1);
    // With add 0 the list is untouched, as the unchanged count shows.
    tag_RIPITEM* loose = man.InsertRsp((folder.RipFolder() + "one.rdv").c_str(), 0);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(man.GetRipItemCount(), 2);
    // The item is outside the list, so freeing it leaves no pointer behind.
    man.DeleteItem(loose);
    RdvLayout withDriver = MakeRdv(3, "drv", "three");
    withDriver.driver = "Driver3.dll";
    folder.AddRdv("three.rdv", withDriver);
    tag_RIPITEM* added = man.InsertRsp((folder.RipFolder() + "three.rdv").c_str(), 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(man.GetRipItemByIndex(0), added);
    // "DRV" matches "drv" despite case, and only "three" has a driver.
    EXPECT_EQ(man.GetRipItemDrvByExtName("DRV"), added);
    EXPECT_STREQ(man.GetRipItemNoDrvByExtName("drv")->szName, "two");
    // A missing file gives null and adds nothing: the count stays 3.
    EXPECT_EQ(man.InsertRsp((folder.RipFolder() + "missing.rdv").c_str(), 1), nullptr);
    EXPECT_EQ(man.GetRipItemCount(), 3);
}

TEST(RipManager, AReloadForgetsTheDefaultOfTheFolderReadBefore)
{
    CTestFolder withDefault, without, empty;
    withDefault.AddRdv("a.rdv", MakeRdv(100, "prt", "a"));
    const uint32_t def = 100;
    withDefault.AddBytes("Driver/RIP/default",
                         {reinterpret_cast<const uint8_t*>(&def), reinterpret_cast<const uint8_t*>(&def) + 4});
    without.AddRdv("b.rdv", MakeRdv(100, "prt", "b"));

    struct Case
    {
        const char* what;
        const CTestFolder* folder;
        int result;
    };
    const Case cases[] = {
        {"a folder with descriptions but no default", &without, 1},
        {"a folder without any description", &empty, 0},
    };
    for (const Case& c : cases) {
        CRipManager man;
        // The first scan sets the default to 100.
        ASSERT_EQ(man.EnumAllRiptype(withDefault.RipFolder().c_str()), 1) << c.what;
        ASSERT_TRUE(man.IsDefaultSet()) << c.what;
        // 555 is unknown, so the default picks "a".
        ASSERT_STREQ(man.GetRipItemBySignature(555)->szName, "a") << c.what;
        // The second folder either lacks a default file or has no descriptions at all; either way
        // the scan resets the default.
        EXPECT_EQ(man.EnumAllRiptype(c.folder->RipFolder().c_str()), c.result) << c.what;
        EXPECT_FALSE(man.IsDefaultSet()) << c.what;
        EXPECT_EQ(man.DefaultSignature(), kNoDefaultSignature) << c.what;
        EXPECT_EQ(man.GetRipItemBySignature(555), nullptr) << c.what; // no stale default picks an item
    }
}

TEST(RipManager, OnlyRegularFilesAreReadFromTheRipFolder)
{
    // Nobody ever writes to these pipes: opening one for reading in the usual way waits for ever.
    struct Case
    {
        const char* what;
        const char* pipeName;
    };
    const Case cases[] = {
        {"a pipe named like a description", "pipe.rdv"},
        {"a pipe named default", "default"},
    };
    for (const Case& c : cases) {
        CTestFolder folder;
        folder.AddRdv("good.rdv", MakeRdv(100, "prt", "good"));
        // A FIFO with no writer; a blocking open on it would never return.
        ASSERT_EQ(::mkfifo((folder.RipFolder() + c.pipeName).c_str(), 0600), 0) << c.what;
        CRipManager man;
        ASSERT_EQ(man.EnumAllRiptype(folder.RipFolder().c_str()), 1) << c.what;
        // pipe.rdv is refused by the regular-file check, leaving only good.rdv.
        EXPECT_EQ(man.GetRipItemCount(), 1) << c.what;
        // The pipe named default is refused as well, so no default is set.
        EXPECT_FALSE(man.IsDefaultSet()) << c.what;
        // InsertRsp called directly on the pipe also returns null instead of waiting.
        EXPECT_EQ(man.InsertRsp((folder.RipFolder() + c.pipeName).c_str(), 1), nullptr) << c.what;
    }
}
