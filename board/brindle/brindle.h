#pragma once
// The device API layer: the functions through which the print-job library drives the machine, on top of the
// board library. Status results are 1 success, 0 failure unless a value is returned. The fixed-body exports take
// whatever arguments their callers pass and ignore them.
#include "common/board_records.h"

#include <stdint.h>

#define BRINDLE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define BRINDLE_FN(ret, name, params, args) BRINDLE_API ret name params;
#define BRINDLE_STUB(ret, name, value) BRINDLE_API ret name(...);
#include "board/brindle/exports.def"

#ifdef __cplusplus
}
#endif
