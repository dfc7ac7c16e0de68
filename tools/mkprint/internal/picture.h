#pragma once
// Pictures and patterns turned into the planes of a print file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A binary PGM (P5) or PPM (P6) picture, 8 bits a sample (samples scaled from 0..maxval to 0..255).
struct Picture
{
    int width = 0;
    int height = 0;
    int channels = 0;             // 1 grey, 3 RGB
    std::vector<uint8_t> samples; // row by row, channels per pixel
};

// The largest picture file read.
constexpr size_t kMaxPictureBytes = size_t{1} << 30;

// Reads a picture from a regular file of at most kMaxPictureBytes; false with a message in error.
bool ReadNetpbm(const std::string& path, Picture& out, std::string& error);
bool ParseNetpbm(const std::vector<uint8_t>& bytes, Picture& out, std::string& error);

// Ink planes of a picture: grey gives one plane (black), RGB gives four (cyan, magenta, yellow, black); each
// sample is ink 0..255.
int InkPlaneCount(const Picture& picture);
uint8_t InkAt(const Picture& picture, int x, int y, int plane);

// Packs one plane line of ink values at bits per pixel (1, 2, 4 or 8), most significant bits leftmost, with an
// ordered dither so that one-bit output keeps the tones.
void PackInkLine(const std::vector<uint8_t>& ink, int y, int bits, uint8_t* out, int bytes);

// Test patterns: "bars" (vertical bars, a different phase per plane), "ramp" (ink rising left to right),
// "checker" (8-pixel squares, alternating per plane). Ink 0..255; false for an unknown name.
bool PatternInk(const std::string& name, int x, int y, int plane, uint8_t& ink);
