#pragma once
// The job's image-processing mode as the driver builds it from the task at each job start and for each
// follow-up layer, before the pass processor reads it and writes its results into it.
#include "common/task_records.h"

#include <cstdint>

// Fills the driver's fields of mode from task:
// - the settings block, the four image entries, the image count, the mode flags ((task flags >> 8) & 0xFF80FF),
//   the side word and the task's image information are copied;
// - the pass processor's fields that must start from a known value are reset (colour-bar width and side, paired
//   pass, step print 0; gray mode 1); the rest of its outputs are left for it to overwrite, and the readers' start
//   pass (+2044) and the replay request are never written: a resumed job's readers begin at line 0 and skip to
//   the start pass;
// - the task's print mode is copied whole; without one only its in-use word is cleared and the previous job's
//   copy stays, so readers of the copy test that word first;
// - with the task's own layer settings (task +4 == 1) the copy takes the task's layer layout, white, varnish and
//   white-repeat words and the UV lamp selection from printOptions (bits 20..23, marked with bit 8 as the task's
//   own); otherwise the task takes the varnish and white-repeat words from the copy.
// printOptions is the parameter block's print option word.
void BuildImgProcMode(tag_IMGPROCMODE& mode, tag_PRINT_TASKITEM& task, uint32_t printOptions);
