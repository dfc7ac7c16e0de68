#pragma once
// Picking device calls out of a recorded sequence.
#include <algorithm>
#include <string>
#include <vector>

// The names in all that are also in names, in order.
inline std::vector<std::string> Only(const std::vector<std::string>& all, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& n : all)
        if (std::find(names.begin(), names.end(), n) != names.end()) out.push_back(n);
    return out;
}
