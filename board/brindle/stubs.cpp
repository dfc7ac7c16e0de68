// The fixed-body exports: machines and options this controller does not drive. Each keeps the result its callers
// were written against.
#include "board/brindle/brindle.h"

#define BRINDLE_FN(ret, name, params, args)
#define BRINDLE_STUB(ret, name, value)                                                                                 \
    ret name(...)                                                                                                      \
    {                                                                                                                  \
        return static_cast<ret>(value);                                                                                \
    }
#include "board/brindle/exports.def"
