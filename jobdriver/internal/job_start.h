#pragma once
// CKeJobStart: the print-job driver's job start. PrintTask checks that a job may start (no job running, the board
// initialised, the heads safe), writes the caption and the layer choice into the task, asks whether a run without
// data is wanted, and Start sets the job up: the image-processing mode, the pass processor's and the pass motion's
// job start, the board's preparation, and the print thread launched. The follow-up layers of a job start again
// through Start from the print thread. It works on its driver's job state, behind the CKeDriver façade.
#include "common/task_records.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/results.h"

class CKeJobStart
{
  public:
    explicit CKeJobStart(CKeDriver& driver) : m_ke(driver) {}
    CKeJobStart(const CKeJobStart&) = delete;
    CKeJobStart& operator=(const CKeJobStart&) = delete;

    // The job's total passes, 0 for an empty run the task asked for, or a negative KeCode (CKeDriver::PrintTask).
    int PrintTask(tag_PRINT_TASKITEM* task);
    // The job set up from the task and its print thread started (also a follow-up layer's).
    KeResult<KeJobStartResult> Start(tag_PRINT_TASKITEM* task);

  private:
    CKeDriver& m_ke;
};
