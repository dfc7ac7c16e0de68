#pragma once
// The built-in print mode "DEF", which the application uses when no print mode is chosen, and from which the
// print modes the program folder ships are made.
#include "common/task_records.h"

// One pass row a mask, ink volume 1, white repeat 1 at density 100, high resolution, one layer whose word lets the
// task decide.
void InitDefaultPrintMode(tag_PRTMODE_PARAM& m);
