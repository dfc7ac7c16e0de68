#pragma once
// A sample frame for framed dialogs, used by the tests and the pictures for people: nine frame parts, a background
// pattern, a centre image, a caption icon and two parts of the main-window layout. The program's own
// frames come with its resource pack; these are drawn here so that they can be made again byte for byte.
#include <cstdint>
#include <string>
#include <vector>

namespace skarn_art {

struct FramePicture
{
    std::string file; // name in skin/testdata
    int cx, cy;
};

// The sample pictures: frame_tl, frame_tm, frame_tr, frame_cl, frame_cm, frame_cr, frame_bl, frame_bm, frame_br
// (the nine parts in that order), frame_back, frame_icon (magenta 0xFF00FF transparent), and for the main-window
// layout frame_panel (its right-hand part) and frame_foot (its bottom, stretched).
const std::vector<FramePicture>& FramePictures();
// The BMP file bytes of one of them (24 bits); empty for a name that is not in the list.
std::vector<uint8_t> DrawFramePicture(const std::string& file);

} // namespace skarn_art
