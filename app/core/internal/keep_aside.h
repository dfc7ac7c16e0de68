#pragma once
// Files the program could not read are the operator's data: before the program writes its own over them, whatever
// stands under their names is moved aside under a dated name, never opened.
#include <string>
#include <vector>

// Moves each of paths that exists (a damaged file, a folder, a pipe, a link, even a dangling one) to
// "<path>.damaged-YYYYMMDD-HHMMSS" (the local time now); kept gets the new names. False when one could not be moved
// (logged with its reason); the others are moved all the same.
bool KeepFilesAside(const std::vector<std::string>& paths, std::vector<std::string>& kept);
// The names joined for a sentence: "a", "a, b".
std::string JoinedNames(const std::vector<std::string>& names);
