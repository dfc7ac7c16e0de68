/*
 * Turns a raw print-file header into image info and vets it. FillImageInfoFromHeader picks a
 * layout by header size and first word, copies each little-endian word that fits, then applies the
 * layout's fixed signature and packed line width. OpenImg then calls CheckImageInfo before
 * DeriveBitsPerPixel and SnapXResolution compute from the values, and calls CheckPlaneTable before
 * the table indexes a line.
 */
#include "imagesrc/pellow/image_header.h"

#include <cmath>
#include <cstring>

#include "common/byte_order.h"
#include "imagesrc/pellow/format/print_header_format.h"

namespace {

void SetField(tag_PRT_IMAGE_INFO& info, HeaderField field, uint32_t word)
{
    // The signature and extra word stay unsigned. Other fields become signed, so 0xFFFFFFFF reads
    // as -1 and fails the range checks later.
    int32_t value;
    std::memcpy(&value, &word, sizeof value);
    switch (field) {
    case HeaderField::Signature:
        info.dwSignature = word;
        break;
    case HeaderField::XDpi:
        info.nXDpi = value;
        break;
    case HeaderField::YDpi:
        info.nYDpi = value;
        break;
    case HeaderField::Width:
        info.nWidth = value;
        break;
    case HeaderField::Height:
        info.nHeight = value;
        break;
    case HeaderField::BytesPerLine:
        info.nBytesPerLine = value;
        break;
    case HeaderField::Planes:
        info.nPlanes = value;
        break;
    case HeaderField::BitsPerPixel:
        info.nBitsPerPixel = value;
        break;
    case HeaderField::Extra:
        info.dwExtra = word;
        break;
    }
}

// (width x bits + 7) / 8 in 64 bits; -1 when it does not fit an int (the check then refuses it).
int32_t PackedBytes(int32_t width, int32_t bits)
{
    // Example: width 13 at 2 bits gives (26 + 7) / 8 = 4 bytes. The product is taken in 64 bits so
    // it cannot wrap.
    const int64_t bytes = (static_cast<int64_t>(width) * bits + 7) / 8;
    return bytes > INT32_MAX || bytes < INT32_MIN ? -1 : static_cast<int32_t>(bytes);
}

} // namespace

const char* ImageOpenErrorText(EImageOpen error)
{
    switch (error) {
    case EImageOpen::Ok:
        return "opened";
    case EImageOpen::AlreadyOpen:
        return "an image is already open on this source";
    case EImageOpen::BadMode:
        return "open mode refused";
    case EImageOpen::NoDescription:
        return "no RIP description for this file";
    case EImageOpen::StreamFailed:
        return "the file or the spool could not be opened";
    case EImageOpen::ShortHeader:
        return "the file header ends early";
    case EImageOpen::BadHeaderSize:
        return "the RIP description's header size is out of range";
    case EImageOpen::BadHeaderValues:
        return "the file header holds impossible values";
    case EImageOpen::NoPlaneTable:
        return "no plane-order table for the file's plane count";
    case EImageOpen::BadPlaneTable:
        return "the plane-order table names a plane the file does not have";
    case EImageOpen::NoMemory:
        return "not enough memory for one image line";
    }
    return "unknown";
}

void FillImageInfoFromHeader(const uint8_t* h, uint32_t headerSize, tag_PRT_IMAGE_INFO* info)
{
    // Cleared first, so any field the header is too short to hold stays 0.
    std::memset(info, 0, sizeof *info);
    // A header under 4 bytes passes first word 0 rather than reading past its end.
    const PrintHeaderFormat& format = HeaderFormatFor(headerSize, headerSize >= 4 ? LoadLeU32(h) : 0);
    for (const HeaderFieldAt& at : format.fields)
        if (FieldFits(at, headerSize)) SetField(*info, at.field, LoadLeU32(h + at.offset));
    if (format.signature) info->dwSignature = format.signature;
    // Packed layouts replace the header's own bytes per line, derived from width and bits.
    if (format.packedLines) info->nBytesPerLine = PackedBytes(info->nWidth, info->nBitsPerPixel);
}

EImageOpen CheckImageInfo(const tag_PRT_IMAGE_INFO& info)
{
    if (info.nXDpi <= 0 || info.nYDpi <= 0) return EImageOpen::BadHeaderValues;
    if (info.nPlanes < 1 || info.nPlanes > kMaxImagePlanes) return EImageOpen::BadHeaderValues;
    // The product is taken in 64 bits, so large counts cannot wrap below the 64 MiB cap that
    // bounds the line buffer.
    if (info.nBytesPerLine <= 0 || static_cast<int64_t>(info.nBytesPerLine) * info.nPlanes > kMaxLineBytes)
        return EImageOpen::BadHeaderValues;
    if (info.nHeight < 0 || info.nWidth < 0) return EImageOpen::BadHeaderValues;
    return EImageOpen::Ok;
}

void DeriveBitsPerPixel(tag_PRT_IMAGE_INFO* info)
{
    if (info->nWidth > 0)
        info->nBitsPerPixel = static_cast<int32_t>(static_cast<int64_t>(info->nBytesPerLine) * 8 / info->nWidth);
}

void SnapXResolution(float encoderDpi, tag_PRT_IMAGE_INFO* info)
{
    // The upper bound keeps the quotients below within int range.
    if (!std::isfinite(encoderDpi) || encoderDpi <= 0.0f || encoderDpi > 1.0e6f || info->nXDpi <= 0) return;
    const float x = static_cast<float>(info->nXDpi);
    // Adding 0.4 and truncating rounds up only from .6. Example: encoder 1440 and X 700 give n = 2
    // and a snapped value of 720, which differs, so the flags word is replaced.
    int n = static_cast<int>(encoderDpi / x + 0.4f);
    // An encoder resolution under about 0.6 times the X resolution makes n 0. Clamping it to 1
    // avoids dividing by zero.
    if (n < 1) n = 1;
    const int snapped = static_cast<int>(encoderDpi / static_cast<float>(n) + 0.4f);
    if (snapped != info->nXDpi) {
        info->nXDpi = snapped;
        info->dwFlags = kImageFlagXSnapped;
    }
}

EImageOpen CheckPlaneTable(const tag_RIPCOLORTABLE* table, int planes)
{
    if (!table) return EImageOpen::NoPlaneTable;
    // The table's count must equal the image's count exactly, and counts over kRipTableEntries are
    // refused before dwEntry is read.
    if (planes < 1 || planes > kRipTableEntries || table->dwPlanes != static_cast<uint32_t>(planes))
        return EImageOpen::BadPlaneTable;
    for (int c = 0; c < planes; ++c)
        if (table->dwEntry[c] >= static_cast<uint32_t>(planes)) return EImageOpen::BadPlaneTable;
    return EImageOpen::Ok;
}
