#pragma once
// The resolution question the driver module asks when it starts on a file.
#include "imagesrc/wispen/internal/wispen_driver.h"

WispenResolutionPrompt WispenModulePrompt();
