#pragma once
// Image records shared by the image data source, the RIP image drivers, the pass processor, the print-job
// library and the main program: the image information of an open print file, the RIP description item and its
// plane-order tables, and the on-disk form of a RIP description file (".rdv").
//
// Header-only. All records are little-endian with fixed-width fields. The in-memory records that carry pointers
// (tag_RIPITEM +672, tag_RIPCOLORTABLE +64) keep an 8-byte slot on every word size; files never carry a pointer:
// the *_FILE forms below hold the raw slot bytes instead, and conversions between the two forms clear the
// pointer on the way in and write the stored slot bytes on the way out.
#include <cstddef>
#include <cstdint>
#include <cstring>

// Natural alignment gives every named offset below (checked at the end); nothing needs packing.

// ---------------------------------------------------------------------------------------------------------------
// Image information.

// The first 48 bytes of tag_PRT_IMAGE_INFO: what task records (+1984) and the job-handover mapping embed.
struct tag_PRT_IMAGE_HEAD
{
    uint32_t dwSignature;  // +0  the RIP description the file was opened with (1578, 1579, 6943, 8210 special)
    int32_t nXDpi;         // +4  X resolution after snapping to the encoder resolution
    int32_t nYDpi;         // +8  Y resolution
    int32_t nBytesPerLine; // +12 bytes per line of one plane
    int32_t nHeight;       // +16 height in lines
    int32_t nWidth;        // +20 width in pixels
    uint8_t reserved24[4]; // +24
    int32_t nPlanes;       // +28 plane count
    uint32_t dwExtra;      // +32 layout-dependent header word, not interpreted
    int32_t nBitsPerPixel; // +36 bits per pixel of one plane
    int32_t nLineWidth;    // +40 reserved in an image's own information; a job's line width before X stretch
    uint32_t dwFlags;      // +44 kImageFlagXSnapped when the X resolution was snapped
};

// The image information of one open print file (72 bytes): the head above plus 24 reserved bytes.
struct tag_PRT_IMAGE_INFO
{
    uint32_t dwSignature;   // +0
    int32_t nXDpi;          // +4
    int32_t nYDpi;          // +8
    int32_t nBytesPerLine;  // +12
    int32_t nHeight;        // +16
    int32_t nWidth;         // +20
    uint8_t reserved24[4];  // +24
    int32_t nPlanes;        // +28
    uint32_t dwExtra;       // +32
    int32_t nBitsPerPixel;  // +36
    int32_t nLineWidth;     // +40
    uint32_t dwFlags;       // +44
    uint8_t reserved48[24]; // +48
};

constexpr uint32_t kImageFlagXSnapped = 256;

// Signatures with a meaning of their own.
constexpr uint32_t kSigOwnHeader = 0x51560000; // the system's own 48-byte header
constexpr uint32_t kSigHeader280 = 1578;       // files with the 280-byte header
constexpr uint32_t kSigHeader152 = 1579;       // files with the 152-byte header
constexpr uint32_t kSigRasterDriver = 6943;    // files of the system's RIP image driver (0x1B1F)
constexpr uint32_t kSigAdjustFile = 8210;      // calibration adjust files (0x2012); no plane table needed

// The bits a pixel the heads fire: the pass processor turns pixels of 1, 2 or 4 bits into head data (a depth of 0
// is read as 1). An image of any other depth has no dot the heads can print: an 8-bit image, and so every image one
// pixel wide, whose bits a pixel the image source takes from its bytes a line.
constexpr bool HeadsFireBitsPerPixel(int bits)
{
    return bits <= 1 || bits == 2 || bits == 4;
}

// The 48-byte head of an image information record, and back (the reserved tail is cleared).
inline tag_PRT_IMAGE_HEAD ImageHeadOf(const tag_PRT_IMAGE_INFO& info)
{
    tag_PRT_IMAGE_HEAD head;
    std::memcpy(&head, &info, sizeof head);
    return head;
}
inline tag_PRT_IMAGE_INFO ImageInfoOf(const tag_PRT_IMAGE_HEAD& head)
{
    tag_PRT_IMAGE_INFO info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(&info, &head, sizeof head);
    return info;
}

// ---------------------------------------------------------------------------------------------------------------
// RIP descriptions, in memory.

constexpr int kRipTableEntries = 15;   // plane-order entries of one table (so at most 15 planes)
constexpr int kRipTableEntries40 = 9;  // entries held by a 40-byte table record
constexpr uint32_t kRipMaxTables = 16; // tables read from one description file
constexpr uint32_t kRipMaxHeaderSize = 280;

// One plane-order table of an item (72 bytes); an item's tables form a singly linked list in file order.
struct tag_RIPCOLORTABLE
{
    uint32_t dwPlanes;                  // +0 the plane count this table serves
    uint32_t dwEntry[kRipTableEntries]; // +4 entry c: file plane that supplies plane c of the system's order
    union {                             // +64 next table of the same item, null at the end
        tag_RIPCOLORTABLE* pNext;
        uint64_t qwNextSlot; // keeps the slot 8 bytes wide on every word size
    };
};

// One RIP description (680 bytes). Owned by the RIP manager; copied whole into the main program's cache files.
struct tag_RIPITEM
{
    uint32_t dwSignature;  // +0   first four bytes of this RIP's print files
    uint32_t dwHeaderSize; // +4   file header length in front of the raster lines; selects the layout
    uint8_t reserved8[4];  // +8
    char szName[128];      // +12  display name
    uint32_t dwTableCount; // +140 plane-order tables that follow the item in its file
    char szExt[16];        // +144 extension of the print files, without the dot
    char szDriver[260];    // +160 file name of the RIP image driver in the RIP folder; empty: read directly
    char szFileName[252];  // +420 name of the description file (251 characters and a terminator)
    union {                // +672 first plane-order table, null when there is none
        tag_RIPCOLORTABLE* pColorTable;
        uint64_t qwTableSlot;
    };
};

// ---------------------------------------------------------------------------------------------------------------
// RIP description file (".rdv"): magic, the item as stored, the tables as stored, u32 checksum.

constexpr uint32_t kRdvMagic72 = 0x20051016; // tables of 72 bytes
constexpr uint32_t kRdvMagic40 = 0x20070808; // tables of 40 bytes

// The item as stored: the pointer slot is just 8 bytes (summed in the checksum, ignored when read).
struct tag_RIPITEM_FILE
{
    uint32_t dwSignature;
    uint32_t dwHeaderSize;
    uint8_t reserved8[4];
    char szName[128];
    uint32_t dwTableCount;
    char szExt[16];
    char szDriver[260];
    char szFileName[252];
    uint8_t tableSlot[8];
};

// A 72-byte table record as stored; bytes 64..71 are ignored and count as zero in the checksum.
struct tag_RIPCOLORTABLE_FILE72
{
    uint32_t dwPlanes;
    uint32_t dwEntry[kRipTableEntries];
    uint8_t nextSlot[8];
};

// A 40-byte table record: the plane count and 9 entries.
struct tag_RIPCOLORTABLE_FILE40
{
    uint32_t dwPlanes;
    uint32_t dwEntry[kRipTableEntries40];
};

// Stored item -> in-memory item: the pointer slot is cleared, never taken from the file.
inline tag_RIPITEM RipItemFromFile(const tag_RIPITEM_FILE& f)
{
    tag_RIPITEM item;
    std::memcpy(&item, &f, offsetof(tag_RIPITEM_FILE, tableSlot));
    item.qwTableSlot = 0;
    return item;
}
// In-memory item -> stored item, with the given slot bytes (zero unless a file is rewritten as it stood).
inline tag_RIPITEM_FILE RipItemToFile(const tag_RIPITEM& item, const uint8_t* slot = nullptr)
{
    tag_RIPITEM_FILE f;
    std::memcpy(&f, &item, offsetof(tag_RIPITEM_FILE, tableSlot));
    if (slot)
        std::memcpy(f.tableSlot, slot, sizeof f.tableSlot);
    else
        std::memset(f.tableSlot, 0, sizeof f.tableSlot);
    return f;
}

// ---------------------------------------------------------------------------------------------------------------
// Layout checks.

static_assert(sizeof(tag_PRT_IMAGE_HEAD) == 48);
static_assert(sizeof(tag_PRT_IMAGE_INFO) == 72);
#define VELKOR_IMAGE_OFFSETS(T)                                                                                        \
    static_assert(offsetof(T, dwSignature) == 0);                                                                      \
    static_assert(offsetof(T, nXDpi) == 4);                                                                            \
    static_assert(offsetof(T, nYDpi) == 8);                                                                            \
    static_assert(offsetof(T, nBytesPerLine) == 12);                                                                   \
    static_assert(offsetof(T, nHeight) == 16);                                                                         \
    static_assert(offsetof(T, nWidth) == 20);                                                                          \
    static_assert(offsetof(T, reserved24) == 24);                                                                      \
    static_assert(offsetof(T, nPlanes) == 28);                                                                         \
    static_assert(offsetof(T, dwExtra) == 32);                                                                         \
    static_assert(offsetof(T, nBitsPerPixel) == 36);                                                                   \
    static_assert(offsetof(T, nLineWidth) == 40);                                                                      \
    static_assert(offsetof(T, dwFlags) == 44)
VELKOR_IMAGE_OFFSETS(tag_PRT_IMAGE_HEAD);
VELKOR_IMAGE_OFFSETS(tag_PRT_IMAGE_INFO);
#undef VELKOR_IMAGE_OFFSETS
static_assert(offsetof(tag_PRT_IMAGE_INFO, reserved48) == 48);

static_assert(sizeof(tag_RIPCOLORTABLE) == 72);
static_assert(offsetof(tag_RIPCOLORTABLE, dwPlanes) == 0);
static_assert(offsetof(tag_RIPCOLORTABLE, dwEntry) == 4);
static_assert(offsetof(tag_RIPCOLORTABLE, pNext) == 64);
static_assert(offsetof(tag_RIPCOLORTABLE, qwNextSlot) == 64);

static_assert(sizeof(tag_RIPITEM) == 680);
static_assert(offsetof(tag_RIPITEM, dwSignature) == 0);
static_assert(offsetof(tag_RIPITEM, dwHeaderSize) == 4);
static_assert(offsetof(tag_RIPITEM, reserved8) == 8);
static_assert(offsetof(tag_RIPITEM, szName) == 12);
static_assert(offsetof(tag_RIPITEM, dwTableCount) == 140);
static_assert(offsetof(tag_RIPITEM, szExt) == 144);
static_assert(offsetof(tag_RIPITEM, szDriver) == 160);
static_assert(offsetof(tag_RIPITEM, szFileName) == 420);
static_assert(offsetof(tag_RIPITEM, pColorTable) == 672);
static_assert(offsetof(tag_RIPITEM, qwTableSlot) == 672);

static_assert(sizeof(tag_RIPITEM_FILE) == 680);
static_assert(offsetof(tag_RIPITEM_FILE, dwSignature) == 0);
static_assert(offsetof(tag_RIPITEM_FILE, dwHeaderSize) == 4);
static_assert(offsetof(tag_RIPITEM_FILE, szName) == 12);
static_assert(offsetof(tag_RIPITEM_FILE, dwTableCount) == 140);
static_assert(offsetof(tag_RIPITEM_FILE, szExt) == 144);
static_assert(offsetof(tag_RIPITEM_FILE, szDriver) == 160);
static_assert(offsetof(tag_RIPITEM_FILE, szFileName) == 420);
static_assert(offsetof(tag_RIPITEM_FILE, tableSlot) == 672);

static_assert(sizeof(tag_RIPCOLORTABLE_FILE72) == 72);
static_assert(offsetof(tag_RIPCOLORTABLE_FILE72, dwEntry) == 4);
static_assert(offsetof(tag_RIPCOLORTABLE_FILE72, nextSlot) == 64);
static_assert(sizeof(tag_RIPCOLORTABLE_FILE40) == 40);
static_assert(offsetof(tag_RIPCOLORTABLE_FILE40, dwEntry) == 4);
