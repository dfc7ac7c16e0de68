/*
 * Returns the text after the last separator, unless that separator is the first character.
 */
#include "app/core/internal/file_name.h"

std::string ExtractFileName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash == 0) return path;
    return path.substr(slash + 1);
}
