// A module built without a user interface asks nobody: the file opens at the proposed resolutions.
#include "imagesrc/wispen/internal/module_prompt.h"

WispenResolutionPrompt WispenModulePrompt()
{
    return nullptr;
}
