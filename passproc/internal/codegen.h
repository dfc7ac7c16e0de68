#pragma once
// Code 39 and Code 128 (code set B) bar codes with their text into a 1-bit raster, left to right or turned a
// quarter (the code then runs from the bottom of the raster upwards and the bars are horizontal lines). The
// label strip draws the job's text with it. Rows are most significant bit first, 1 = mark, and the raster width
// is a multiple of 32 pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/outside/textraster/textraster.h"

class CCodeGen
{
  public:
    CCodeGen();
    virtual ~CCodeGen();
    CCodeGen(const CCodeGen&) = delete;
    CCodeGen& operator=(const CCodeGen&) = delete;

    // Module width (>= 1) and bar length (> 0) in pixels; other values change nothing.
    void SetLinePixelUnits(int pixels);
    void SetBarHeight(int pixels);
    // Text size in pixels (width 0: the face's natural width); the text turns with the code.
    void SetBarFontSize(int width, int height);
    // The text drawing (tests give a stand-in; by default the system's "Arial", made when first needed).
    void SetTextRaster(std::unique_ptr<ITextRaster> raster);

    // Generate the raster of text: 1.
    int GenBarCode39(const char* text);
    int GenBarCode128(const char* text);
    // Generate with these settings, then OR the raster into destination (rows of destinationStride bytes, at most
    // `rows` rows and destinationStride bytes a row); 0 when nothing was generated.
    int GenBarCode39(const char* text, uint8_t* destination, int destinationStride, int rows, int margin, int fontWidth,
                     int fontHeight, int vertical);
    int GenBarCode128(const char* text, uint8_t* destination, int destinationStride, int rows, int margin,
                      int fontWidth, int fontHeight, int vertical);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int RowBytes() const { return m_nWidth / 8; }
    const uint8_t* Bits() const { return m_bits.empty() ? nullptr : m_bits.data(); }
    void SetVertical(int vertical) { m_bVertical = vertical; }
    void SetMargin(int margin) { m_nMargin = margin; }

    // The symbol tables: element widths of Code 128 value v (0..105; 106 is the stop, 7 elements), and the
    // narrow/wide pattern of a Code 39 character (9 elements, 2 = wide), bar first.
    static const uint8_t* Code128Widths(int value);
    static const uint8_t* Code39Widths(char c);
    // Code set B values of text: start, characters, check.
    static std::vector<int> Code128Values(const char* text);

  private:
    void NewRaster(int length, int across);
    void SetBar(int start, int pixels);
    void DrawText(const TextBox& box, char c);
    void CopyOut(uint8_t* destination, int destinationStride, int rows) const;

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nModule = 2;
    int m_nBarHeight = 200;
    int m_nFontHeight = 16;
    int m_nFontWidth = 0;
    int m_nMargin = 0;
    int m_bVertical = 1;
    std::vector<uint8_t> m_bits;
    std::unique_ptr<ITextRaster> m_text;
    bool m_bTextTried = false;
};
