/*
 * Turns the integer codes that the job driver's operations hand back into readable text. One
 * KeResultText overload per result enum gives each name its phrase, and KeCarries marks the names
 * whose code also carries a number. KeCodeText picks the reading for an operation: every name
 * without a number whose KeCallerCode equals the code is listed. Names that carry a number are
 * recovered by the helper for that operation, usually by subtracting a shift constant. Several
 * names can share one code, so all matches are joined with "; or " rather than one being chosen.
 */
#include "jobdriver/results.h"

#include "passproc/printdataproc.h"

#include <vector>

// The print thread passes the pass processor's own refusals on as they are.
static_assert(KeCallerCode(KePrintResult::PassRefused) == CPrintDataProc::kPassRefused);
static_assert(KeCallerCode(KePrintResult::PassNoBuffer) == CPrintDataProc::kPassNoBuffer);

// Each name of the enum has its own case; AllNames depends on every name from 0 up to the last one
// having non-empty text here.
const char* KeResultText(KeInitResult name)
{
    switch (name) {
    case KeInitResult::Done:
        return "the printer is initialised";
    case KeInitResult::NoBoard:
        return "no board is loaded";
    case KeInitResult::DspRestart:
        return "the board's DSP restart was refused";
    case KeInitResult::FibreLink:
        return "the fibre link did not come up";
    case KeInitResult::HeadBoardLink:
        return "the link to a head board in use is down";
    case KeInitResult::MotionCard:
        return "the motion card did not initialise";
    case KeInitResult::ValidDataMask:
        return "a head group's valid-data mask was refused";
    case KeInitResult::McuInit:
        return "the board microcontroller did not initialise";
    case KeInitResult::McuStep:
        return "a board microcontroller step was refused twice";
    case KeInitResult::FireWidth:
        return "the fire width was refused twice";
    case KeInitResult::HeadVoltageNotReady:
        return "the head voltage is not ready";
    }
    // Reached only for a number that names no enumerator; this empty text is where AllNames stops
    // counting.
    return "";
}

const char* KeResultText(KeReconnectResult name)
{
    switch (name) {
    case KeReconnectResult::Done:
        return "the fibre link and the boards behind it are back";
    case KeReconnectResult::FibreLink:
        return "the fibre link did not come up";
    case KeReconnectResult::HeadBoardLink:
        return "the link to a head board in use is down";
    case KeReconnectResult::MotionCard:
        return "the motion card did not initialise";
    case KeReconnectResult::FireWidth:
        return "the fire width was refused twice";
    }
    return "";
}

const char* KeResultText(KeMotionStartResult name)
{
    switch (name) {
    case KeMotionStartResult::Ready:
        return "the pass motion is set up for the job";
    case KeMotionStartResult::PassCount:
        return "the pass count is not in the pass table";
    case KeMotionStartResult::WiderThanMedia:
        return "the image is wider than the medium";
    case KeMotionStartResult::BeyondTravel:
        return "the image does not fit the carriage's travel";
    case KeMotionStartResult::StartBeforeZero:
        return "the print start lies beyond the carriage's zero";
    case KeMotionStartResult::LongerThanTable:
        return "the image is longer than the table";
    case KeMotionStartResult::SpeedAboveLimit:
        return "the speed level is above the job's limit";
    case KeMotionStartResult::MarginShorterThanRamp:
        return "the margin is shorter than the acceleration ramp";
    }
    return "";
}

const char* KeResultText(KeJobStartResult name)
{
    switch (name) {
    case KeJobStartResult::Started:
        return "the job started";
    case KeJobStartResult::EmptyRun:
        return "the task's run has nothing to print";
    case KeJobStartResult::NoTask:
        return "no task was given";
    case KeJobStartResult::JobRunning:
        return "a job is still running";
    case KeJobStartResult::NotInitialised:
        return "the printer is not initialised";
    case KeJobStartResult::HeightUnsafe:
        return "the carriage height is not safe and capping did not make it safe";
    case KeJobStartResult::NoDataDeclined:
        return "the operator declined a run without image data";
    case KeJobStartResult::PassProcessorStart:
        return "the pass processor's job start failed";
    case KeJobStartResult::StartPassBeyondEnd:
        return "the start pass is not below the job's pass count";
    case KeJobStartResult::GrayModeRefused:
        return "the heads' gray mode was refused";
    case KeJobStartResult::PassMotionStart:
        return "the pass motion's job set-up failed";
    case KeJobStartResult::ThreadNotStarted:
        return "the print thread did not start";
    }
    return "";
}

const char* KeResultText(KePrintResult name)
{
    switch (name) {
    case KePrintResult::Done:
        return "the job ended without error";
    case KePrintResult::CleanBeforeJobFailed:
        return "the cleaning before the job failed";
    case KePrintResult::HomeBeforeFirstPass:
        return "the carriage did not reach home before the first pass";
    case KePrintResult::PassRefused:
        return "the board did not take a pass's data and did not come back";
    case KePrintResult::PassNoBuffer:
        return "there was no buffer for a pass";
    case KePrintResult::PassNotPrepared:
        return "the pass processor could not prepare a pass";
    case KePrintResult::PreviousPassNotDone:
        return "the print engines did not finish the previous pass";
    case KePrintResult::CleaningFailed:
        return "the cleaning during the job failed or left the heads unsafe";
    case KePrintResult::YStepFailed:
        return "the media feed between passes failed";
    case KePrintResult::PassNotSent:
        return "a pass's data was not sent to the board";
    case KePrintResult::PrintMoveFailed:
        return "the print move of a pass failed";
    }
    return "";
}

const char* KeResultText(KeNozzlePatternResult name)
{
    switch (name) {
    case KeNozzlePatternResult::Printed:
        return "the nozzle-status pattern is printed";
    case KeNozzlePatternResult::NotHomed:
        return "the carriage is not homed";
    case KeNozzlePatternResult::HeightUnsafe:
        return "the carriage height is not safe and capping is not automated";
    case KeNozzlePatternResult::NotAtHome:
        return "the carriage did not reach home";
    case KeNozzlePatternResult::GrayModeRefused:
        return "the heads' gray mode was refused";
    case KeNozzlePatternResult::PatternFailed:
        return "printing the pattern failed";
    case KeNozzlePatternResult::CappingFailed:
        return "capping failed";
    }
    return "";
}

// True for the names whose caller code carries extra information, so FixedTexts skips them. Only
// NoBoard qualifies, and InitializeText adds it back for unmatched negative codes.
bool KeCarries(KeInitResult name)
{
    return name == KeInitResult::NoBoard;
}

// A started job's code is its pass count, and the two start failures carry the pass processor's or
// the pass motion's own number. PrintTaskText decodes all three, so FixedTexts must not list them
// as fixed texts.
bool KeCarries(KeJobStartResult name)
{
    return name == KeJobStartResult::Started || name == KeJobStartResult::PassProcessorStart ||
           name == KeJobStartResult::PassMotionStart;
}

// PassFailure in the print thread stores the pass processor's negative number under
// PassNotPrepared, so that name has no code of its own; PrintJobText shows it with the number.
bool KeCarries(KePrintResult name)
{
    return name == KePrintResult::PassNotPrepared;
}

bool KeCarries(KeReconnectResult)
{
    return false;
}

bool KeCarries(KeMotionStartResult)
{
    return false;
}

bool KeCarries(KeNozzlePatternResult)
{
    return false;
}

namespace {
namespace results_text {

// Walks Name(0), Name(1), ... and stops at the first number with no text. If an enum had a gap or
// a name with empty text, every name after it would be lost.
template <class Name> std::vector<Name> AllNames()
{
    // The names count up from 0; past the last one there is no text.
    std::vector<Name> names;
    for (int i = 0; *KeResultText(Name(i)); ++i)
        names.push_back(Name(i));
    return names;
}

// The names without a number that give code.
template <class Name> std::vector<std::string> FixedTexts(int code)
{
    std::vector<std::string> texts;
    for (Name name : AllNames<Name>()) {
        if (!KeCarries(name) && KeCallerCode(name) == code) texts.emplace_back(KeResultText(name));
    }
    return texts;
}

// For PassMotionStart, value is first read as a pass-motion code. If it equals the code of a
// motion name other than Ready, that name's text is appended; otherwise, and for any other start
// name, the bare number follows " with ".
std::string WithNumber(KeJobStartResult name, int value)
{
    std::string text = KeResultText(name);
    if (name == KeJobStartResult::PassMotionStart) {
        for (KeMotionStartResult motion : AllNames<KeMotionStartResult>())
            if (motion != KeMotionStartResult::Ready && KeCallerCode(motion) == value)
                return text + ": " + KeResultText(motion);
    }
    return text + " with " + std::to_string(value);
}

// An empty list means no name gives this code; the number is still reported, so a caller never
// gets empty text.
std::string Joined(const std::vector<std::string>& texts, int code)
{
    if (texts.empty()) return "unknown result " + std::to_string(code);
    std::string joined = texts.front();
    for (size_t i = 1; i < texts.size(); ++i)
        joined += "; or " + texts[i];
    return joined;
}

// Fixed names are tried first; the device layer's reading is only a fallback.
std::string InitializeText(int code)
{
    std::vector<std::string> texts = FixedTexts<KeInitResult>(code);
    // The device layer's own codes are the negative ones no step of the initialisation gives.
    if (texts.empty() && code < 0)
        texts.push_back(std::string(KeResultText(KeInitResult::NoBoard)) + " (the device layer's " +
                        std::to_string(code) + ")");
    return Joined(texts, code);
}

// Positive codes are pass counts of a started job and end the search at once. Zero and negative
// codes collect fixed names first. Then come two readings, each obtained by subtracting its shift
// constant: a pass-processor start failure for any result at or below zero, and a pass-motion
// start failure when the result matches a motion name. Both readings can apply to one code, and
// then both are joined.
std::string PrintTaskText(int code)
{
    if (code > 0)
        return std::string(KeResultText(KeJobStartResult::Started)) + " with " + std::to_string(code) + " passes";
    std::vector<std::string> texts = FixedTexts<KeJobStartResult>(code);
    const int processor = code - kKePassProcessorStartShift;
    if (processor <= 0) texts.push_back(WithNumber(KeJobStartResult::PassProcessorStart, processor));
    const int motion = code - kKePassMotionStartShift;
    for (KeMotionStartResult name : AllNames<KeMotionStartResult>())
        if (name != KeMotionStartResult::Ready && KeCallerCode(name) == motion)
            texts.push_back(WithNumber(KeJobStartResult::PassMotionStart, motion));
    return Joined(texts, code);
}

// A negative code that no fixed name gives is taken as the pass processor's own number that
// PassFailure wrapped in PassNotPrepared. A non-negative unmatched code falls through to "unknown
// result".
std::string PrintJobText(int code)
{
    std::vector<std::string> texts = FixedTexts<KePrintResult>(code);
    if (texts.empty() && code < 0)
        texts.push_back(std::string(KeResultText(KePrintResult::PassNotPrepared)) + " (" + std::to_string(code) + ")");
    return Joined(texts, code);
}

// A wipe cleaning inside a head cleaning hands its own code through unchanged. Every wipe-clean
// name with this code is therefore listed under WipeCleaning's text, besides the head cleaning's
// fixed names.
std::string CleanHeadText(int code)
{
    std::vector<std::string> texts = FixedTexts<KeCleanResult>(code);
    for (KeWipeCleanResult name : AllNames<KeWipeCleanResult>())
        if (KeCallerCode(name) == code)
            texts.push_back(std::string(KeResultText(KeCleanResult::WipeCleaning)) + ": " + KeResultText(name));
    return Joined(texts, code);
}

// A station homing's failure shows through unchanged, before or after the cleaning.
std::string RicohCleanText(int code)
{
    std::vector<std::string> texts = FixedTexts<KeRicohCleanResult>(code);
    for (KeStationHomeResult name : AllNames<KeStationHomeResult>()) {
        if (name == KeStationHomeResult::Home || KeCallerCode(name) != code) continue;
        for (KeRicohCleanResult when : {KeRicohCleanResult::StationNotHomed, KeRicohCleanResult::StationNotHomedAfter})
            texts.push_back(std::string(KeResultText(when)) + ": " + KeResultText(name));
    }
    return Joined(texts, code);
}

// ResetCheck carries a number. The code minus kKeResetCheckShift is that number, and only a
// negative difference is read as a reset-check failure. For example, a result 3 below the shift
// reads as "with -3".
std::string HomingText(int code)
{
    std::vector<std::string> texts = FixedTexts<KeHomeResult>(code);
    const int check = code - kKeResetCheckShift;
    if (check < 0)
        texts.push_back(std::string(KeResultText(KeHomeResult::ResetCheck)) + " with " + std::to_string(check));
    return Joined(texts, code);
}

// A failed scan shows through, one lower.
std::string MeasureText(int code)
{
    std::vector<std::string> texts = FixedTexts<KeMeasureResult>(code);
    for (KeMediaScanResult name : AllNames<KeMediaScanResult>())
        if (name != KeMediaScanResult::Found && KeCallerCode(name) + kKeMediaScanShift == code)
            texts.push_back(std::string(KeResultText(KeMeasureResult::ScanFailed)) + ": " + KeResultText(name));
    return Joined(texts, code);
}

} // namespace results_text
} // namespace

// Maps an operation and the code it returned to text. Operations whose names carry no numbers only
// join their fixed texts; the rest go through their own helper, which also decodes shifted or
// passed-through codes.
std::string KeCodeText(KeOperation operation, int code)
{
    switch (operation) {
    case KeOperation::Initialize:
        return results_text::InitializeText(code);
    case KeOperation::FiberReConnect:
        return results_text::Joined(results_text::FixedTexts<KeReconnectResult>(code), code);
    case KeOperation::PrintTask:
        return results_text::PrintTaskText(code);
    case KeOperation::PrintJob:
        return results_text::PrintJobText(code);
    case KeOperation::PrintPHStatus:
        return results_text::Joined(results_text::FixedTexts<KeNozzlePatternResult>(code), code);
    case KeOperation::CleanHead:
        return results_text::CleanHeadText(code);
    case KeOperation::WipeClean:
        return results_text::Joined(results_text::FixedTexts<KeWipeCleanResult>(code), code);
    case KeOperation::LiftClean:
        return results_text::Joined(results_text::FixedTexts<KeLiftCleanResult>(code), code);
    case KeOperation::KeyPurge:
        return results_text::Joined(results_text::FixedTexts<KeKeyPurgeResult>(code), code);
    case KeOperation::CleanMecBackZero:
        return results_text::Joined(results_text::FixedTexts<KeStationHomeResult>(code), code);
    case KeOperation::CleanHead_JapanRicoh:
        return results_text::RicohCleanText(code);
    case KeOperation::RollClipClean:
        return results_text::Joined(results_text::FixedTexts<KeRollClipCleanResult>(code), code);
    case KeOperation::Capping:
        return results_text::Joined(results_text::FixedTexts<KeCapResult>(code), code);
    case KeOperation::HeightDetect:
        return results_text::Joined(results_text::FixedTexts<KeHeightDetectResult>(code), code);
    case KeOperation::Homing:
        return results_text::HomingText(code);
    case KeOperation::CheckHomePosition:
        return results_text::Joined(results_text::FixedTexts<KeHomeCheckResult>(code), code);
    case KeOperation::CarriageMovToCleanPos:
        return results_text::Joined(results_text::FixedTexts<KeCleanLiftResult>(code), code);
    case KeOperation::MediaScan:
        return results_text::Joined(results_text::FixedTexts<KeMediaScanResult>(code), code);
    case KeOperation::MeasureMaterial:
        return results_text::MeasureText(code);
    case KeOperation::CheckYAxisPos:
        return results_text::Joined(results_text::FixedTexts<KeYPositionResult>(code), code);
    case KeOperation::RsReciveDataPacket:
        return results_text::Joined(results_text::FixedTexts<KeSerialReceiveResult>(code), code);
    case KeOperation::QueryIsSysInited:
        return results_text::Joined(results_text::FixedTexts<KeReattachResult>(code), code);
    case KeOperation::PrintBufferPasses:
        return results_text::Joined(results_text::FixedTexts<KeBoardPassResult>(code), code);
    case KeOperation::LifterCapping:
        return results_text::Joined(results_text::FixedTexts<KeLifterCapResult>(code), code);
    case KeOperation::DoScrapHead:
        return results_text::Joined(results_text::FixedTexts<KeScrapeResult>(code), code);
    }
    // Reached only for an operation value outside the enum, which always reads as an unknown
    // result with the code.
    return results_text::Joined({}, code);
}
