// The fuzz targets of the one fuzz program (cmake/Velkor.cmake): each target's entry under its name. The build
// makes the table.
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzTarget
{
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
