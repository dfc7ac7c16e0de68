#pragma once
// A zeroed parameter block with the fields the pass processor's set-up reads.
#include <memory>

#include "common/print_param.h"

inline std::unique_ptr<tag_PRINT_PARAM> MakePassParam(uint32_t channels, uint32_t headType = 0,
                                                      uint32_t jetsPerGroup = 0, uint32_t dataLines = 0)
{
    auto p = std::make_unique<tag_PRINT_PARAM>();
    std::memset(p.get(), 0, sizeof(tag_PRINT_PARAM));
    p->fXDpi = 720.0f;
    p->nChannelCount = channels;
    p->nHeadType = headType;
    p->nJetsPerGroup = jetsPerGroup;
    p->nDataLines = dataLines;
    return p;
}
