#pragma once
// The device API layer as a table of function pointers, one member per export with the export's own name and
// signature. The print-job library calls through a table so that its unit tests can hand it the recording fake
// (board/brindle/testing) in place of the real layer.
#include "common/board_records.h"

#include <stdint.h>

struct BrindleApi
{
#define BRINDLE_FN(ret, name, params, args) ret(*name) params = nullptr;
#define BRINDLE_STUB(ret, name, value) ret (*name)(...) = nullptr;
#include "board/brindle/exports.def"
};

// The table of the real layer (defined in libBrindle).
__attribute__((visibility("default"))) const BrindleApi& GetBrindleApi();
