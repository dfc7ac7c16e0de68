#pragma once
// Reading the data files of the program folder whole: the one place that asks the shared file reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DataFileRead { Ok, TooLarge, Missing };

// Reads path into out when it holds at most maxBytes; out is changed only on Ok. Missing covers every file that
// cannot be read as a regular file.
DataFileRead ReadDataFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);
