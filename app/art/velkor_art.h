#pragma once
// The main program's pictures in the language pack, drawn with the window layer's device context so that they are
// ours and can be made again byte for byte: the frames of the two dialog bases, the message line's level icons,
// the message box's icons, the information window's background, the run-information icon strip and the carriage
// buttons' arrows, the work view's buttons. A new window of the program adds its own here.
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
// The program folder's own pictures by their path in it (id 0): the OEM's logo, product mark and exit picture, the
// page tabs' picture strip and the icons of the message line's two buttons (icon files, keyed as above).
const std::vector<Picture>& ProgramPictures();
// The file bytes of one picture of either list (a BMP of 24 bits, or an icon file of one 32-bit picture); empty
// for a file name that is in neither.
std::vector<uint8_t> DrawPicture(const std::string& file);
// The pack text's line naming one picture, without its line end.
std::string PackLine(const Picture& p);

} // namespace velkor_art
