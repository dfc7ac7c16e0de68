/*
 * Fills a print mode with the built-in defaults: the whole record is zeroed first, so every field
 * not set here, and the name's tail, reads zero.
 */
#include "app/core/default_print_mode.h"

#include "common/record_flags.h"

#include <cstring>

void InitDefaultPrintMode(tag_PRTMODE_PARAM& m)
{
    std::memset(&m, 0, sizeof m);
    m.bInUse = 1;
    m.dwChecks = 0xFFFF;
    m.nMaskLineDiv = 1;
    m.fInkVolume = 1.0f;
    m.nWhiteRepeat = 1;
    m.fWhiteDensity = 100.0f;
    m.bHighRes = 1;
    m.nEdit1145 = 1;
    m.fVarnishDensity = 100.0f;
    m.Layers.nLayerCount = 1;
    for (uint32_t& word : m.Layers.dwLayer)
        word = layer_kind::kTaskDecides;
    // Four bytes, so the terminator is copied too.
    std::memcpy(m.szName, "DEF", 4);
}
