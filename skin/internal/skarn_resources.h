#pragma once
// The library's own resources (caption-button bitmaps, the hand cursor, the check and radio marks, the drop button,
// title strip and progress patterns) are built into the library, so it needs no files beside it.
#include <memory>

#include "platform/ui/resource.h"

// The name of the library's module in the resource chain.
constexpr const char* kSkarnModule = "Skarn";

// The library's pack, read from the bytes built into it (one pack per process).
std::shared_ptr<CResourcePack> SkarnResourcePack();
// Adds the pack to the end of the resource chain as module "Skarn" unless a module of that name is there already
// (a program that orders the chain itself puts it where it wants it: program, "Skarn", language pack). Every
// class of the library calls it when it is made; calling it again does nothing.
void SkarnUseOwnResources();
