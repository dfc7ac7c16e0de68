// The sheet's picture as PNG through libpng, encoded in memory and written whole by the atomic file writer.
#include "sim/sheet.h"

#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

#include <png.h>

namespace {

void Append(png_structp png, png_bytep data, png_size_t length)
{
    // png_set_write_fn makes out the io pointer, so the encoded bytes accumulate in that vector.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered outside the vector, so flushing has nothing to do.
void Flush(png_structp) {}

void Warn(png_structp, png_const_charp message)
{
    Logf(LogLevel::Warning, "sim", "png: %s", message);
}

void Fail(png_structp png, png_const_charp message)
{
    Logf(LogLevel::Error, "sim", "png: %s", message);
    // Jumps back to the setjmp in Encode, which frees the structs and returns false.
    png_longjmp(png, 1);
}

// Encodes into out; false when libpng gave up. Kept apart from anything with a destructor, since libpng leaves
// by longjmp.
bool Encode(int width, int height, const uint8_t* rgb, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, Append, Flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * size_t(width) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WriteSimPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb)
{
    // The size check lets Encode read width * height * 3 bytes from rgb without going past its
    // end.
    if (width < 1 || height < 1 || rgb.size() != size_t(width) * size_t(height) * 3) {
        Logf(LogLevel::Error, "sim", "png: %d x %d pixels do not match %zu bytes", width, height, rgb.size());
        return false;
    }
    std::vector<uint8_t> encoded;
    if (!Encode(width, height, rgb.data(), &encoded)) {
        Logf(LogLevel::Error, "sim", "png: %s was not encoded", path.c_str());
        return false;
    }
    // The file is written only after the whole image has encoded, so a failed encode leaves any
    // existing file untouched.
    return WriteFileAtomic(path, encoded.data(), encoded.size());
}
