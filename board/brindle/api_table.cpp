/*
 * Builds the real layer's table once, on first call, by expanding the export list so that each
 * member, stubs included, gets the address of the same-named export.
 */
#include "board/brindle/api_table.h"

#include "board/brindle/brindle.h"

const BrindleApi& GetBrindleApi()
{
    static const BrindleApi api = [] {
        BrindleApi a;
#define BRINDLE_FN(ret, name, params, args) a.name = &::name;
#define BRINDLE_STUB(ret, name, value) a.name = &::name;
#include "board/brindle/exports.def"
        return a;
    }();
    return api;
}
