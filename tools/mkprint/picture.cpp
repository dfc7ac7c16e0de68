/*
 * Reads binary Netpbm bytes into 8-bit samples, turns pixels into ink, packs ink lines with a 4 x
 * 4 ordered dither, and draws test patterns. ReadNetpbm loads the file and hands it to
 * ParseNetpbm, which reads the header through ReadNumber and fills a Picture. InkAt then gives one
 * pixel's ink for a plane, and PackInkLine packs one plane line of that ink; PatternInk gives ink
 * without any picture.
 */
#include "tools/mkprint/internal/picture.h"

#include "platform/kernel/file_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace {

// Skips white space and comments; reads one unsigned number.
bool ReadNumber(const std::vector<uint8_t>& b, size_t& pos, long& value)
{
    // Loops because white space and '#' comments may alternate; a comment runs to the end of its
    // line.
    for (;;) {
        while (pos < b.size() && std::isspace(b[pos]))
            ++pos;
        if (pos < b.size() && b[pos] == '#') {
            while (pos < b.size() && b[pos] != '\n')
                ++pos;
            continue;
        }
        break;
    }
    if (pos >= b.size() || !std::isdigit(b[pos])) return false;
    value = 0;
    while (pos < b.size() && std::isdigit(b[pos])) {
        value = value * 10 + (b[pos] - '0');
        // Numbers above 1000000 are refused partway through the digits, so width and height always
        // fit an int and the sample count stays bounded.
        if (value > 1000000) return false;
        ++pos;
    }
    return true;
}

// Each of 0 to 15 appears once, so a remainder of r sixteenths rounds up in r of the 16 cells.
const uint8_t kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

bool ParseNetpbm(const std::vector<uint8_t>& b, Picture& out, std::string& error)
{
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) {
        error = "not a binary PGM (P5) or PPM (P6) picture";
        return false;
    }
    size_t pos = 2;
    long w = 0, h = 0, maxval = 0;
    if (!ReadNumber(b, pos, w) || !ReadNumber(b, pos, h) || !ReadNumber(b, pos, maxval) || w < 1 || h < 1 ||
        maxval < 1 || maxval > 65535) {
        error = "damaged picture header";
        return false;
    }
    ++pos; // the one white-space byte before the samples
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.channels = b[1] == '5' ? 1 : 3;
    const size_t bytesPerSample = maxval > 255 ? 2 : 1;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(out.channels);
    // pos is past the end when the bytes stop right after maxval; the bytes left are divided
    // rather than count multiplied, e.g. 2 bytes left for 4 one-byte samples fail.
    if (pos > b.size() || (b.size() - pos) / bytesPerSample < count) {
        error = "the picture ends early";
        return false;
    }
    out.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Two-byte samples are big-endian; scaling uses whole-number division, so 50 out of 100
        // becomes 127.
        const long v = bytesPerSample == 2 ? (b[pos + 2 * i] << 8 | b[pos + 2 * i + 1]) : b[pos + i];
        // A sample above the header's maximum is taken as the maximum, not wrapped round to a light tone.
        out.samples[i] = static_cast<uint8_t>(std::min(v, maxval) * 255 / maxval);
    }
    return true;
}

bool ReadNetpbm(const std::string& path, Picture& out, std::string& error)
{
    // Only a regular file is read: a named pipe would wait for a writer for ever, a directory cannot be read.
    std::vector<uint8_t> bytes;
    const ReadResult got = ReadWholeFile(path, kMaxPictureBytes, bytes);
    struct stat st;
    // stat is consulted only after a failed read, to tell a non-regular file from one that cannot
    // be read; every message then gets the "picture PATH: " prefix.
    if (got == ReadResult::TooLarge)
        error = "larger than 1 GiB";
    else if (got == ReadResult::Unreadable && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        error = "not a regular file";
    else if (got != ReadResult::Ok)
        error = "cannot be read";
    else if (ParseNetpbm(bytes, out, error))
        return true;
    error = "picture " + path + ": " + error;
    return false;
}

int InkPlaneCount(const Picture& picture)
{
    return picture.channels == 1 ? 1 : 4;
}

// Grey ink is 255 minus the sample. RGB black is 255 minus the largest channel and each colour is
// that largest minus its own channel, e.g. (200,100,50) gives C 0, M 100, Y 150, K 55; any plane
// above 3 gives black. x, y and plane are not range-checked.
uint8_t InkAt(const Picture& p, int x, int y, int plane)
{
    const uint8_t* s = p.samples.data() + (static_cast<size_t>(y) * p.width + x) * p.channels;
    if (p.channels == 1) return static_cast<uint8_t>(255 - s[0]);
    const int maxRgb = std::max({s[0], s[1], s[2]});
    switch (plane) {
    case 0:
        return static_cast<uint8_t>(maxRgb - s[0]);
    case 1:
        return static_cast<uint8_t>(maxRgb - s[1]);
    case 2:
        return static_cast<uint8_t>(maxRgb - s[2]);
    default:
        return static_cast<uint8_t>(255 - maxRgb);
    }
}

void PackInkLine(const std::vector<uint8_t>& ink, int y, int bits, uint8_t* out, int bytes)
{
    std::fill(out, out + bytes, 0);
    // 2^bits - 1 levels above none and 8 / bits pixels to a byte, leftmost in the high bits: at 2
    // bits pixel 0 shifts by 6, pixel 3 by 0.
    const int levels = (1 << bits) - 1;
    const int perByte = 8 / bits;
    // Stops at the shorter of the ink line and the byte count; bytes past the last pixel stay zero
    // from the fill.
    for (size_t x = 0; x < ink.size() && static_cast<int>(x / perByte) < bytes; ++x) {
        // Scale to 16 steps between levels and let the dither matrix decide the rounding.
        const int scaled = ink[x] * levels * 16 / 255;
        int level = scaled / 16;
        // A level already at the top is never raised, so level never exceeds levels.
        if (level < levels && scaled % 16 > kBayer4[y & 3][x & 3]) ++level;
        const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
        out[x / perByte] |= static_cast<uint8_t>(level << shift);
    }
}

// bars are 10 pixels wide with each plane shifted 5; ramp adds 7 ink a pixel and wraps at 256,
// each plane offset by 31; checker adds the plane to the square index, so neighbouring planes are
// opposite.
bool PatternInk(const std::string& name, int x, int y, int plane, uint8_t& ink)
{
    if (name == "bars") {
        ink = ((x + plane * 5) / 10) % 2 ? 255 : 0;
    } else if (name == "ramp") {
        ink = static_cast<uint8_t>((x * 7 + plane * 31) & 0xFF);
    } else if (name == "checker") {
        ink = ((x / 8 + y / 8 + plane) % 2) ? 255 : 0;
    } else {
        return false;
    }
    return true;
}
