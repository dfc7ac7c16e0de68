#pragma once
// The main program's pictures in the language pack, drawn with the window layer's device context so that they are
// ours and can be made again byte for byte: the frames of the two dialog bases, the message line's level icons,
// the message box's icons, the information window's background, the run-information icon strip and the carriage
// buttons' arrows, the work view's buttons. The later windows of the program add theirs here.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

namespace velkor_art {

struct Picture
{
    UINT id;
    std::string file; // name in resources/lang
    int cx, cy;
    // "BITMAP" or "ICON" (an icon is keyed by magenta 0xFF00FF)
    const char* kind;
};

// Every picture, in the order the pack text lists them.
const std::vector<Picture>& Pictures();
// The BMP file bytes of one picture (24 bits); empty for a file name that is not in the list.
std::vector<uint8_t> DrawPicture(const std::string& file);
// The pack text's line naming one picture, without its line end.
std::string PackLine(const Picture& p);

} // namespace velkor_art
