#pragma once
// The driver's resource pack (dialog templates), built into the module from resources/wispen.
const char* WispenResourceText();
