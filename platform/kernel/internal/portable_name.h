#pragma once
// Inside the kernel layer: the system's object names (mutex and section names) as one safe file-name part.
#include <string>

// name with every character outside [A-Za-z0-9_.-] replaced by '_' (no separator, nothing a shell or a path
// would read specially).
inline std::string PortableName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '.' || c == '-';
        if (!keep) c = '_';
    }
    return out;
}
