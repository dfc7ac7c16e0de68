#pragma once
// The main program's own resources (its menus), built into the program: one pack in the resource chain under the
// module name "Velkor", behind the language pack, so that a language pack may bring its own menus first.
#include <memory>

class CResourcePack;

constexpr const char* kVelkorModule = "Velkor";
// The menu of the program's lists: popup "IMGLIST" for the file list and "LIST_OPT" for the print queue.
constexpr unsigned kVelkorListMenu = 142;

// The built-in pack (parsed once).
std::shared_ptr<CResourcePack> VelkorResourcePack();
// Adds the built-in pack at the end of the resource chain unless a module of that name is there already.
void UseVelkorResources();
