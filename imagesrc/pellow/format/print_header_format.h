#pragma once
// Where each print-file header kind keeps its fields: the one table by which the image source reads a header, the
// writers write one and the tools dump one. Header-only, so that the library, the writers and the tools each hold
// the same constants without linking one another.
#include <cstdint>
#include <span>

#include "common/image_records.h"

enum class PrintHeaderKind { Own48, Generic48, Header280, Header152, General };

// The image information's fields that a header holds, each a 32-bit little-endian word.
enum class HeaderField { Signature, XDpi, YDpi, Width, Height, BytesPerLine, Planes, BitsPerPixel, Extra };

struct HeaderFieldAt
{
    HeaderField field;
    uint32_t offset; // in the file header
};

struct PrintHeaderFormat
{
    PrintHeaderKind kind;
    const char* name;   // what the tools call it
    uint32_t size;      // header bytes; 0 for the general layout, whose size the RIP description gives (4..280)
    uint32_t signature; // the image information's signature; 0: the header's own first word
    // The first words by which a file of this kind is told when no RIP description has that word as its
    // signature (0 and 0: none).
    uint32_t firstWordLow, firstWordHigh;
    bool packedLines;                      // bytes per line are (width x bits + 7) / 8, not a field of the header
    std::span<const HeaderFieldAt> fields; // in offset order
};

namespace print_header_detail {

using F = HeaderField;

inline constexpr HeaderFieldAt kOwn48[] = {
    {F::Signature, 0}, {F::XDpi, 4},          {F::YDpi, 8},    {F::Width, 12},
    {F::Height, 16},   {F::BytesPerLine, 20}, {F::Planes, 24}, {F::BitsPerPixel, 36},
};
// The image information's own first 40 bytes: each field at the offset it has there.
inline constexpr HeaderFieldAt kGeneric48[] = {
    {F::Signature, 0}, {F::XDpi, 4},    {F::YDpi, 8},   {F::BytesPerLine, 12}, {F::Height, 16},
    {F::Width, 20},    {F::Planes, 28}, {F::Extra, 32}, {F::BitsPerPixel, 36},
};
inline constexpr HeaderFieldAt kHeader280[] = {
    {F::XDpi, 0}, {F::YDpi, 4}, {F::Width, 8}, {F::Height, 12}, {F::BitsPerPixel, 16}, {F::Planes, 20},
};
inline constexpr HeaderFieldAt kHeader152[] = {
    {F::Width, 0}, {F::Height, 4}, {F::XDpi, 8}, {F::YDpi, 12}, {F::Planes, 16}, {F::BitsPerPixel, 24},
};
// A shorter general header holds only the fields that fit in it.
inline constexpr HeaderFieldAt kGeneral[] = {
    {F::Signature, 0}, {F::Width, 8}, {F::Height, 12},       {F::Planes, 16}, {F::BitsPerPixel, 20},
    {F::XDpi, 24},     {F::YDpi, 28}, {F::BytesPerLine, 36}, {F::Extra, 44},
};

} // namespace print_header_detail

// Indexed by PrintHeaderKind.
inline constexpr PrintHeaderFormat kPrintHeaderFormats[] = {
    {PrintHeaderKind::Own48, "own 48-byte header", 48, kSigOwnHeader, 0, 0, false, print_header_detail::kOwn48},
    {PrintHeaderKind::Generic48, "generic 48-byte header", 48, 0, 0, 0, false, print_header_detail::kGeneric48},
    {PrintHeaderKind::Header280, "280-byte header", 280, kSigHeader280, 101, 1440, true,
     print_header_detail::kHeader280},
    {PrintHeaderKind::Header152, "152-byte header", 152, kSigHeader152, 1441, 149999, true,
     print_header_detail::kHeader152},
    {PrintHeaderKind::General, "general header", 0, 0, 0, 0, false, print_header_detail::kGeneral},
};

constexpr const PrintHeaderFormat& HeaderFormatOf(PrintHeaderKind kind)
{
    return kPrintHeaderFormats[static_cast<int>(kind)];
}

constexpr bool HoldsField(const PrintHeaderFormat& format, HeaderField field)
{
    for (const HeaderFieldAt& at : format.fields)
        if (at.field == field) return true;
    return false;
}

// The format of a header of headerSize bytes whose first word is firstWord, as the image source reads it: by the
// size, and among kinds of one size, a kind whose header holds its own signature only when it is there.
constexpr const PrintHeaderFormat& HeaderFormatFor(uint32_t headerSize, uint32_t firstWord)
{
    for (const PrintHeaderFormat& f : kPrintHeaderFormats) {
        const bool ownSignature = f.signature != 0 && HoldsField(f, HeaderField::Signature);
        if (f.size == headerSize && (!ownSignature || firstWord == f.signature)) return f;
    }
    return HeaderFormatOf(PrintHeaderKind::General);
}

// The kind whose range of first words holds word, or nullptr.
constexpr const PrintHeaderFormat* HeaderFormatByFirstWord(uint32_t word)
{
    for (const PrintHeaderFormat& f : kPrintHeaderFormats)
        if (f.firstWordHigh != 0 && word >= f.firstWordLow && word <= f.firstWordHigh) return &f;
    return nullptr;
}

// Whether a header of headerSize bytes holds the field.
constexpr bool FieldFits(const HeaderFieldAt& at, uint32_t headerSize)
{
    return at.offset <= headerSize && headerSize - at.offset >= 4;
}

// The name of the image information's member that the field fills.
constexpr const char* HeaderFieldName(HeaderField field)
{
    switch (field) {
    case HeaderField::Signature:
        return "dwSignature";
    case HeaderField::XDpi:
        return "nXDpi";
    case HeaderField::YDpi:
        return "nYDpi";
    case HeaderField::Width:
        return "nWidth";
    case HeaderField::Height:
        return "nHeight";
    case HeaderField::BytesPerLine:
        return "nBytesPerLine";
    case HeaderField::Planes:
        return "nPlanes";
    case HeaderField::BitsPerPixel:
        return "nBitsPerPixel";
    case HeaderField::Extra:
        return "dwExtra";
    }
    return "";
}

namespace print_header_detail {

// Each table in kind order, its fields in offset order without overlap, a fixed-size header holding them all.
constexpr bool WellFormed()
{
    int kind = 0;
    for (const PrintHeaderFormat& f : kPrintHeaderFormats) {
        if (static_cast<int>(f.kind) != kind++) return false;
        uint32_t next = 0;
        for (const HeaderFieldAt& at : f.fields) {
            if (at.offset < next || (f.size != 0 && !FieldFits(at, f.size))) return false;
            next = at.offset + 4;
        }
        if (f.size > kRipMaxHeaderSize) return false;
    }
    return true;
}
static_assert(WellFormed());

} // namespace print_header_detail
