#pragma once
// Print-file header layouts and the checks every header passes before its values are used.
#include <cstdint>

#include "common/image_records.h"
#include "imagesrc/pellow/pellow_export.h"

PELLOW_INTERFACE_BEGIN

// Why an open was refused (CImgDataSrc::GetOpenError); the open itself answers 1 or 0.
enum class EImageOpen : int {
    Ok = 0,
    AlreadyOpen,     // the source has an image open
    BadMode,         // bits 0-1 clear with bit 2 set
    NoDescription,   // no RIP description for the extension or the signature
    StreamFailed,    // the file or the spool could not be opened
    ShortHeader,     // the header ends early
    BadHeaderSize,   // the description's header size is outside 4..280
    BadHeaderValues, // resolutions, sizes or plane count out of range
    NoPlaneTable,    // the description has no plane-order table for the plane count
    BadPlaneTable,   // a table entry names a plane the image does not have
    NoMemory,        // the line buffer could not be allocated
};
const char* ImageOpenErrorText(EImageOpen error);

constexpr int kMaxImagePlanes = kRipTableEntries;     // 15
constexpr int64_t kMaxLineBytes = 64LL * 1024 * 1024; // one line of all planes

// Fills info (cleared first) from a whole file header of headerSize bytes, by the format that size (and for 48
// bytes, the first word) selects; any size other than 48, 152 and 280 is the general layout.
// Bits per pixel is not yet recomputed.
void FillImageInfoFromHeader(const uint8_t* header, uint32_t headerSize, tag_PRT_IMAGE_INFO* info);
// Refuses values no image can have before anything is computed from them: resolutions above 0, 1..15 planes,
// bytes per line above 0 with one line of all planes at most kMaxLineBytes, height and width not negative.
EImageOpen CheckImageInfo(const tag_PRT_IMAGE_INFO& info);
// Bits per pixel from bytes per line and width, when the width is above 0 (after CheckImageInfo).
void DeriveBitsPerPixel(tag_PRT_IMAGE_INFO* info);
// Snaps the X resolution to a whole fraction of the encoder resolution; sets the flags word to 256 when it
// changed it. An encoder resolution that is not a positive finite number leaves the X resolution alone.
void SnapXResolution(float encoderDpi, tag_PRT_IMAGE_INFO* info);
// Every used entry of a plane-order table must name a plane the image has.
EImageOpen CheckPlaneTable(const tag_RIPCOLORTABLE* table, int planes);

PELLOW_INTERFACE_END
