#pragma once
// The pack text and picture files of resources/skin, built into the library (generated at configure time).
#include <cstddef>
#include <cstdint>

struct SkarnPackFile
{
    const char* name;
    const uint8_t* bytes;
    size_t size;
};

extern const char* const kSkarnPackText;
extern const SkarnPackFile kSkarnPackFiles[];
extern const size_t kSkarnPackFileCount;
