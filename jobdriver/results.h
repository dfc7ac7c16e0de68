#pragma once
// The print-job library's results, named per operation, each with its text. Inside the library an operation says
// what happened by name; the integer its caller sees is made from the name (KeCallerCode) only where the result
// leaves the library: the int results of the public operations of CKestrin and of the machine's (CKeMachineOps),
// and GetLastError.
//
// The integers are the ones callers have always been given, so one integer can stand for several names: across
// operations (-3 is a refused DSP restart from Initialize, a printer not initialised from PrintTask) and within
// one (PrintTask's -9 is a declined run without data or a refused gray mode; -21 is the pass processor's -11, the
// pass motion's -1 or a print thread that did not start). KeCodeText gives such an integer all its names' texts.
#include "jobdriver/kestrin_export.h"
#include "jobdriver/results_machine.h"

#include <string>

KESTRIN_INTERFACE_BEGIN

// A named result with the number it carries, for the names that carry one (KeCarries): the device layer's own
// code, an inner stage's result, a started job's pass count.
template <class Name> struct KeResult
{
    Name name;
    int value = 0;
};

// Initialize, and InitKestrin (all but HeadVoltageNotReady).
enum class KeInitResult {
    Done,
    NoBoard, // carries the device layer's own code (negative)
    DspRestart,
    FibreLink,
    HeadBoardLink,
    MotionCard,
    ValidDataMask,
    McuInit,
    McuStep,
    FireWidth,
    HeadVoltageNotReady,
};

// FiberReConnect: the fibre link opened again and the sub-boards and engines brought back.
enum class KeReconnectResult {
    Done,
    FibreLink,
    HeadBoardLink,
    MotionCard,
    FireWidth,
};

// The pass motion's job set-up (CPrintMove::InitJob), which the job start shows as its own result.
enum class KeMotionStartResult {
    Ready,
    PassCount,             // the pass count is not one the pass table allows
    WiderThanMedia,        // the image and the start gap are wider than the medium
    BeyondTravel,          // the image with its offsets and ramps does not fit the carriage's travel
    StartBeforeZero,       // the start lies further beyond home than the zero offset allows
    LongerThanTable,       // a flatbed image longer than the table's Y travel
    SpeedAboveLimit,       // the speed level is above what the job's X divider allows
    MarginShorterThanRamp, // the margin is shorter than the acceleration ramp
};

// PrintTask and the follow-up layers' DoStartTask.
enum class KeJobStartResult {
    Started,  // carries the job's total passes
    EmptyRun, // the task asked for a run the pass processor has nothing to print for
    NoTask,
    JobRunning,
    NotInitialised,
    HeightUnsafe,
    NoDataDeclined,
    PassProcessorStart, // carries the pass processor's job start result (0 or negative)
    StartPassBeyondEnd,
    GrayModeRefused,
    PassMotionStart, // carries the pass motion's set-up result (a KeMotionStartResult's code, negative)
    ThreadNotStarted,
};

// The print thread's end, kept as the last error (GetLastError) and sent with the failed-job event.
enum class KePrintResult {
    Done, // also a stop, a declined external wait and a job whose passes ran out
    CleanBeforeJobFailed,
    HomeBeforeFirstPass,
    PassRefused,         // the board did not take a pass's data and did not come back
    PassNoBuffer,        // the pass processor had no buffer for a kept pass
    PassNotPrepared,     // carries any other failure of the pass processor (negative)
    PreviousPassNotDone, // the engines did not finish the previous pass
    CleaningFailed,
    YStepFailed,
    PassNotSent,
    PrintMoveFailed,
};

// PrintPHStatus, the nozzle-status pattern outside a job.
enum class KeNozzlePatternResult {
    Printed,
    NotHomed,
    HeightUnsafe,
    NotAtHome,
    GrayModeRefused,
    PatternFailed,
    CappingFailed,
};

// The integer the caller sees. value is read only for the names that carry one.
constexpr int KeCallerCode(KeInitResult name, int value = 0)
{
    switch (name) {
    case KeInitResult::Done:
        return 0;
    case KeInitResult::NoBoard:
        return value;
    case KeInitResult::DspRestart:
        return -3;
    case KeInitResult::FibreLink:
        return -8;
    case KeInitResult::HeadBoardLink:
        return -4;
    case KeInitResult::MotionCard:
        return -4;
    case KeInitResult::ValidDataMask:
        return -9;
    case KeInitResult::McuInit:
        return -7;
    case KeInitResult::McuStep:
        return -6;
    case KeInitResult::FireWidth:
        return -7;
    case KeInitResult::HeadVoltageNotReady:
        return -13;
    }
    return 0;
}

constexpr int KeCallerCode(KeReconnectResult name, int = 0)
{
    switch (name) {
    case KeReconnectResult::Done:
        return 1;
    case KeReconnectResult::FibreLink:
        return -8;
    case KeReconnectResult::HeadBoardLink:
        return -4;
    case KeReconnectResult::MotionCard:
        return -4;
    case KeReconnectResult::FireWidth:
        return -7;
    }
    return 0;
}

constexpr int KeCallerCode(KeMotionStartResult name, int = 0)
{
    switch (name) {
    case KeMotionStartResult::Ready:
        return 0;
    case KeMotionStartResult::PassCount:
        return -1;
    case KeMotionStartResult::WiderThanMedia:
        return -2;
    case KeMotionStartResult::BeyondTravel:
        return -3;
    case KeMotionStartResult::StartBeforeZero:
        return -4;
    case KeMotionStartResult::LongerThanTable:
        return -5;
    case KeMotionStartResult::SpeedAboveLimit:
        return -6;
    case KeMotionStartResult::MarginShorterThanRamp:
        return -7;
    }
    return 0;
}

// The job start shows the pass processor's result n as n - 10 and the pass motion's as n - 20.
constexpr int kKePassProcessorStartShift = -10;
constexpr int kKePassMotionStartShift = -20;

constexpr int KeCallerCode(KeJobStartResult name, int value = 0)
{
    switch (name) {
    case KeJobStartResult::Started:
        return value;
    case KeJobStartResult::EmptyRun:
        return 0;
    case KeJobStartResult::NoTask:
        return -19;
    case KeJobStartResult::JobRunning:
        return -1;
    case KeJobStartResult::NotInitialised:
        return -3;
    case KeJobStartResult::HeightUnsafe:
        return -6;
    case KeJobStartResult::NoDataDeclined:
        return -9;
    case KeJobStartResult::PassProcessorStart:
        return value + kKePassProcessorStartShift;
    case KeJobStartResult::StartPassBeyondEnd:
        return -2;
    case KeJobStartResult::GrayModeRefused:
        return -9;
    case KeJobStartResult::PassMotionStart:
        return value + kKePassMotionStartShift;
    case KeJobStartResult::ThreadNotStarted:
        return -21;
    }
    return 0;
}

constexpr int KeCallerCode(KePrintResult name, int value = 0)
{
    switch (name) {
    case KePrintResult::Done:
        return 0;
    case KePrintResult::CleanBeforeJobFailed:
        return -18;
    case KePrintResult::HomeBeforeFirstPass:
        return -10;
    case KePrintResult::PassRefused:
        return -9;
    case KePrintResult::PassNoBuffer:
        return -30;
    case KePrintResult::PassNotPrepared:
        return value;
    case KePrintResult::PreviousPassNotDone:
        return -12;
    case KePrintResult::CleaningFailed:
        return -18;
    case KePrintResult::YStepFailed:
        return -12;
    case KePrintResult::PassNotSent:
        return -13;
    case KePrintResult::PrintMoveFailed:
        return -12;
    }
    return 0;
}

constexpr int KeCallerCode(KeNozzlePatternResult name, int = 0)
{
    switch (name) {
    case KeNozzlePatternResult::Printed:
        return 0;
    case KeNozzlePatternResult::NotHomed:
        return -1;
    case KeNozzlePatternResult::HeightUnsafe:
        return -2;
    case KeNozzlePatternResult::NotAtHome:
        return -3;
    case KeNozzlePatternResult::GrayModeRefused:
        return -4;
    case KeNozzlePatternResult::PatternFailed:
        return -5;
    case KeNozzlePatternResult::CappingFailed:
        return -6;
    }
    return 0;
}

template <class Name> constexpr int KeCallerCode(KeResult<Name> result)
{
    return KeCallerCode(result.name, result.value);
}

// What each name means, in words.
const char* KeResultText(KeInitResult name);
const char* KeResultText(KeReconnectResult name);
const char* KeResultText(KeMotionStartResult name);
const char* KeResultText(KeJobStartResult name);
const char* KeResultText(KePrintResult name);
const char* KeResultText(KeNozzlePatternResult name);

// Whether the name carries a number.
bool KeCarries(KeInitResult name);
bool KeCarries(KeReconnectResult name);
bool KeCarries(KeMotionStartResult name);
bool KeCarries(KeJobStartResult name);
bool KeCarries(KePrintResult name);
bool KeCarries(KeNozzlePatternResult name);

// The operations whose integers a caller can turn back into words.
enum class KeOperation {
    Initialize,
    FiberReConnect,
    PrintTask,
    PrintJob, // GetLastError and the failed-job event
    PrintPHStatus,
    CleanHead,
    WipeClean, // CleanHead_Veska and CleanHead_STD_WIPE
    LiftClean, // CleanHead_Gastrel
    KeyPurge,  // CleanHead_YorselPondrel
    CleanMecBackZero,
    CleanHead_JapanRicoh,
    RollClipClean, // CleanHead_VeskaSc and CleanHead_VeskaSc2
    Capping,       // DoPrintHeadCaping and DoStdHeadCapping
    HeightDetect,  // CMH_AutoDetected
    Homing,        // ResetCarriage, ResetMecOrigin, ResetUvOrigin and ResetPondrelOrigin
    CheckHomePosition,
    CarriageMovToCleanPos,
    MediaScan, // QueryMaterial and CheckMaterial
    MeasureMaterial,
    CheckYAxisPos,
    RsReciveDataPacket,
    QueryIsSysInited,
    PrintBufferPasses,
    LifterCapping, // DoGHCapping and DoSSPhCapping
    DoScrapHead,
};

// The texts of every name of the operation that gives code, joined by "; or ", with the number a carrying name
// holds; "unknown result N" when no name gives it.
std::string KeCodeText(KeOperation operation, int code);

KESTRIN_INTERFACE_END
