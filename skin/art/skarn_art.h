#pragma once
// The UI control library's own pictures, drawn with the window layer's device context so that they are ours and
// can be made again byte for byte: caption buttons, the pointing-hand cursor, the check and radio marks, the
// push-like check pattern, the drop button, the title strip and the progress patterns.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

namespace skarn_art {

struct Picture
{
    UINT id;
    std::string file; // name in resources/skin
    int cx, cy;
    // "BITMAP" or "CURSOR" (a cursor carries its hot spot)
    const char* kind;
    int hotX = 0, hotY = 0;
};

// Every picture of the pack, in the order the pack lists them.
const std::vector<Picture>& Pictures();
// The BMP file bytes of one picture (24 bits); empty for an id that is not in the list.
std::vector<uint8_t> DrawPicture(UINT id);
// The pack text naming every picture.
std::string PackText();

} // namespace skarn_art
