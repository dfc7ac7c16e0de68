// The error text file: any bytes decode without reading past them, and what decodes is written back the same.
#include "app/formats/error_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ErrorTextEntry> entries;
    if (DecodeErrorTexts(data, size, entries) != ErrorTextParse::Ok) return 0;
    // The writer's form of what was read reads back to the same entries.
    const std::vector<uint8_t> again = EncodeErrorTexts(entries);
    std::vector<ErrorTextEntry> back;
    if (DecodeErrorTexts(again.data(), again.size(), back) != ErrorTextParse::Ok || back.size() != entries.size())
        std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i].code != entries[i].code || back[i].text != entries[i].text || back[i].details != entries[i].details)
            std::abort();
    return 0;
}
