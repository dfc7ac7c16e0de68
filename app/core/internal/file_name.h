#pragma once
// The file name part of a path as the data files write paths.
#include <string>

// The part of a path after its last separator ('\\' as the data files write them, or '/'); the whole text when
// there is none or it stands first.
std::string ExtractFileName(const std::string& path);
