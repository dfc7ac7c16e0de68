#pragma once
// The main program's own resources (its menus, the no-preview picture and the digit strip), built into the program: one
// pack in the resource chain under the module name "Velkor", behind the language pack, so that a language pack may
// bring its own menus first.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CResourcePack;

constexpr const char* kVelkorModule = "Velkor";
// The menu of the program's lists: popup "IMGLIST" for the file list and "LIST_OPT" for the print queue.
constexpr unsigned kVelkorListMenu = 142;

// The digit strip of the remaining-time display (14 cells of 9 pixels: 0..9, ':', '-', '.', blank) and its mask
// colour; the same id names another strip in the language pack, so the display takes it from this pack alone.
constexpr unsigned kDigitStripBitmap = 205;
constexpr unsigned kDigitCellWidth = 9, kDigitCellCount = 14;
constexpr uint32_t kDigitMaskColour = 0x00A58A81; // RGB(129, 138, 165)

// The built-in pack (parsed once). Its pictures are drawn by the program (VelkorPictureBytes).
std::shared_ptr<CResourcePack> VelkorResourcePack();
// The BMP bytes of a picture the built-in pack names; false for any other name.
bool VelkorPictureBytes(const std::string& name, std::vector<uint8_t>& bytes);
// Adds the built-in pack at the end of the resource chain unless a module of that name is there already.
void UseVelkorResources();
