#include "jobdriver/results.h"

#include "passproc/printdataproc.h"

#include <vector>

// The print thread passes the pass processor's own refusals on as they are.
static_assert(KeCallerCode(KePrintResult::PassRefused) == CPrintDataProc::kPassRefused);
static_assert(KeCallerCode(KePrintResult::PassNoBuffer) == CPrintDataProc::kPassNoBuffer);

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

const char* KeResultText(KeCleanResult name)
{
    switch (name) {
    case KeCleanResult::Done:
        return "the heads are cleaned";
    case KeCleanResult::StationNotReached:
        return "the carriage did not reach the cleaning position";
    case KeCleanResult::Stopped:
        return "the cleaning was stopped";
    case KeCleanResult::WipeCleaning:
        return "the wipe cleaning";
    case KeCleanResult::RowNotRestored:
        return "the table did not come back to its row after the cleaning";
    }
    return "";
}

const char* KeResultText(KeWipeCleanResult name)
{
    switch (name) {
    case KeWipeCleanResult::Done:
        return "the heads are wiped";
    case KeWipeCleanResult::HeightUnsafe:
        return "the heads are too low and did not go up";
    case KeWipeCleanResult::StationNotReached:
        return "the carriage did not reach the station";
    case KeWipeCleanResult::MoveStopped:
        return "a move at the station was stopped";
    case KeWipeCleanResult::WipeHeightNotReached:
        return "the heads did not go down to the wipe height";
    case KeWipeCleanResult::PurgeFailed:
        return "the purge failed";
    case KeWipeCleanResult::RowMoveStopped:
        return "the move to the cleaning row was stopped";
    case KeWipeCleanResult::RowNotReached:
        return "the table did not reach the cleaning row";
    case KeWipeCleanResult::HeadsNotRaised:
        return "the heads did not go back up after the wipe";
    }
    return "";
}

const char* KeResultText(KeLiftCleanResult name)
{
    switch (name) {
    case KeLiftCleanResult::Done:
        return "the heads are purged and wiped";
    case KeLiftCleanResult::StationNotReached:
        return "the carriage did not reach the cleaning position";
    case KeLiftCleanResult::LiftFailed:
        return "the heads did not reach the purge height";
    case KeLiftCleanResult::HeightNotRestored:
        return "the heads did not go back to their height";
    }
    return "";
}

const char* KeResultText(KeKeyPurgeResult name)
{
    switch (name) {
    case KeKeyPurgeResult::Done:
        return "the heads are purged";
    case KeKeyPurgeResult::StationNotReached:
        return "the carriage did not reach the cleaning position";
    case KeKeyPurgeResult::MoveStopped:
        return "the move to the station was stopped or the heads did not reach the wipe height";
    case KeKeyPurgeResult::CapHeightNotReached:
        return "the heads did not come back to the capping height";
    case KeKeyPurgeResult::HeadsNotRaised:
        return "the heads are too low and did not go up";
    case KeKeyPurgeResult::HeightStillUnsafe:
        return "the heads went up and are still too low";
    }
    return "";
}

const char* KeResultText(KeStationHomeResult name)
{
    switch (name) {
    case KeStationHomeResult::Home:
        return "the station's axes are home";
    case KeStationHomeResult::Stopped:
        return "the station's homing was stopped";
    case KeStationHomeResult::LifterFailed:
        return "the lifter's move was refused";
    case KeStationHomeResult::StalledFourTimes:
        return "a station axis stopped short of home four times";
    case KeStationHomeResult::CapStartFailed:
        return "the cap's move was refused";
    case KeStationHomeResult::CapReissueFailed:
        return "the cap's repeated move was refused";
    case KeStationHomeResult::WiperStartFailed:
        return "the wiper's move was refused";
    case KeStationHomeResult::WiperReissueFailed:
        return "the wiper's repeated move was refused";
    case KeStationHomeResult::ShadeReissueFailed:
        return "the UV shade's move was refused";
    }
    return "";
}

const char* KeResultText(KeRicohCleanResult name)
{
    switch (name) {
    case KeRicohCleanResult::Done:
        return "the heads are purged and wiped";
    case KeRicohCleanResult::Stopped:
        return "the cleaning was stopped";
    case KeRicohCleanResult::StationNotHomed:
        return "the station did not home before the cleaning";
    case KeRicohCleanResult::HeightFailed:
        return "the heads did not reach the capping height";
    case KeRicohCleanResult::StartNotReached:
        return "the carriage did not reach the first head's position";
    case KeRicohCleanResult::LiftFailed:
        return "the lifter did not go up to the wipe height";
    case KeRicohCleanResult::WipeStartNotReached:
        return "the carriage did not come back to the first head's position for the wipe";
    case KeRicohCleanResult::NextHeadNotReached:
        return "the carriage did not reach the next head";
    case KeRicohCleanResult::StationNotHomedAfter:
        return "the station did not home after the cleaning";
    }
    return "";
}

const char* KeResultText(KeRollClipCleanResult name)
{
    switch (name) {
    case KeRollClipCleanResult::Done:
        return "the heads are purged and wiped";
    case KeRollClipCleanResult::RollClipNotHome:
        return "the roll-clip wiper did not come home";
    case KeRollClipCleanResult::WiperNotAtHome:
        return "the wiper does not read home";
    case KeRollClipCleanResult::HeadsNotRaised:
        return "the heads are too low and did not go up";
    case KeRollClipCleanResult::CapPositionNotReached:
        return "the carriage did not reach the capping position";
    case KeRollClipCleanResult::PurgeStopped:
        return "the purge was stopped";
    case KeRollClipCleanResult::AfterPurgeFailed:
        return "the wipe or settle after the purge failed";
    case KeRollClipCleanResult::StartNotReached:
        return "the carriage did not reach the first head's position";
    case KeRollClipCleanResult::WipeHeightNotReached:
        return "the heads did not go down to the wipe height";
    case KeRollClipCleanResult::NextHeadNotReached:
        return "the carriage did not reach the next head";
    case KeRollClipCleanResult::RollClipNotHomeAfter:
        return "the roll-clip wiper did not come home after the wipes";
    case KeRollClipCleanResult::Stopped:
        return "the wipes were stopped";
    }
    return "";
}

const char* KeResultText(KeCapResult name)
{
    switch (name) {
    case KeCapResult::Done:
        return "the heads are capped or uncapped";
    case KeCapResult::NotByHeight:
        return "capping is not done by the carriage height here";
    case KeCapResult::NotHomed:
        return "the carriage is not homed";
    case KeCapResult::HeadsNotRaised:
        return "the heads are too low and did not go up";
    case KeCapResult::HeightStillUnsafe:
        return "the heads went up and are still too low";
    case KeCapResult::MoveStopped:
        return "the move to the cap was stopped";
    case KeCapResult::CapPositionNotReached:
        return "the carriage did not reach the capping position";
    case KeCapResult::RowNotReached:
        return "the table did not come back to its zero row";
    case KeCapResult::CapHeightNotReached:
        return "the heads did not go down onto the cap";
    case KeCapResult::UncapRaiseFailed:
        return "the heads did not go up off the cap";
    case KeCapResult::UncapHeightNotReached:
        return "the heads did not reach the print height";
    }
    return "";
}

const char* KeResultText(KeHeightDetectResult name)
{
    switch (name) {
    case KeHeightDetectResult::Done:
        return "the detector's trigger height is found";
    case KeHeightDetectResult::TopNotReached:
        return "the carriage stopped before the top";
    case KeHeightDetectResult::TopTimeout:
        return "the top did not read in time";
    case KeHeightDetectResult::NotAtZero:
        return "the height is not at zero after the jog up";
    case KeHeightDetectResult::DetectorNotReached:
        return "the carriage stopped before the detector triggered";
    case KeHeightDetectResult::DetectorTimeout:
        return "the detector did not trigger in time";
    case KeHeightDetectResult::Stopped:
        return "the detection was stopped";
    case KeHeightDetectResult::HeightUnchanged:
        return "the height reading did not change";
    case KeHeightDetectResult::HeightUnsafe:
        return "the heads are too low to move sideways";
    }
    return "";
}

bool KeCarries(KeInitResult name)
{
    return name == KeInitResult::NoBoard;
}

bool KeCarries(KeJobStartResult name)
{
    return name == KeJobStartResult::Started || name == KeJobStartResult::PassProcessorStart ||
           name == KeJobStartResult::PassMotionStart;
}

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

bool KeCarries(KeCleanResult name)
{
    return name == KeCleanResult::WipeCleaning;
}

bool KeCarries(KeWipeCleanResult)
{
    return false;
}

bool KeCarries(KeLiftCleanResult)
{
    return false;
}

bool KeCarries(KeKeyPurgeResult)
{
    return false;
}

bool KeCarries(KeStationHomeResult)
{
    return false;
}

bool KeCarries(KeRollClipCleanResult)
{
    return false;
}

bool KeCarries(KeCapResult)
{
    return false;
}

bool KeCarries(KeHeightDetectResult)
{
    return false;
}

bool KeCarries(KeRicohCleanResult name)
{
    return name == KeRicohCleanResult::StationNotHomed || name == KeRicohCleanResult::StationNotHomedAfter;
}

const char* KeResultText(KeHomeResult name)
{
    switch (name) {
    case KeHomeResult::Done:
        return "the carriage is homed";
    case KeHomeResult::Cancelled:
        return "the homing was cancelled";
    case KeHomeResult::CrashStop:
        return "the crash stop is set";
    case KeHomeResult::ResetCheck:
        return "the reset check failed";
    case KeHomeResult::UncapBeforeCarriageHome:
        return "the heads did not come off the cap before the carriage homing";
    case KeHomeResult::UncapBeforeOriginSearch:
        return "the heads did not come off the cap before the origin search";
    case KeHomeResult::RollAxesNotReady:
        return "the roll's two axes are not ready";
    case KeHomeResult::XDidNotLeave:
        return "the carriage did not move off towards its far side";
    case KeHomeResult::XStalled:
        return "the carriage stood still while searching its zero";
    case KeHomeResult::XStoppedBeforeZero:
        return "the carriage stopped before its zero signal";
    case KeHomeResult::XBackwards:
        return "the carriage ran backwards while searching its zero";
    case KeHomeResult::XBothLimits:
        return "both carriage limit switches read on";
    case KeHomeResult::YBothLimits:
        return "both feed limit switches read on";
    case KeHomeResult::YStalled:
        return "the first Y motor stood still while searching its zero";
    case KeHomeResult::YBackwards:
        return "the first Y motor ran backwards while searching its zero";
    case KeHomeResult::Y2Stalled:
        return "the second Y motor stood still while searching its zero";
    case KeHomeResult::Y2Backwards:
        return "the second Y motor ran backwards while searching its zero";
    case KeHomeResult::TableSyncLostLeaving:
        return "the table's motors drifted apart while leaving their zero";
    case KeHomeResult::TableSyncLost:
        return "the table's motors drifted apart while searching their zero";
    case KeHomeResult::TableMotorDrifted:
        return "one table motor ran on too far while the other waited at its zero";
    case KeHomeResult::SearchTimeout:
        return "the zero search did not end in time";
    case KeHomeResult::ZeroNotFound:
        return "the zero search ended without both zero signals";
    case KeHomeResult::TableZeroNotFound:
        return "the table's zero search ended without both zero signals";
    case KeHomeResult::TableSyncError:
        return "the table's motors report a synchronisation error";
    case KeHomeResult::XZeroTooFar:
        return "the carriage's zero lies too far from home";
    case KeHomeResult::NegativeLimitBeforeZero:
        return "the carriage reached its far limit before its zero signal";
    case KeHomeResult::ZeroStillSignalled:
        return "the zero signal still reads on after the carriage moved off it";
    case KeHomeResult::FeedTooFarFromZero:
        return "the feed's zero lies too far from its counter's zero";
    case KeHomeResult::TableMotorsApart:
        return "the table's two motors ended too far apart";
    }
    return "";
}

const char* KeResultText(KeHomeCheckResult name)
{
    switch (name) {
    case KeHomeCheckResult::Home:
        return "the carriage is at home";
    case KeHomeCheckResult::HeadsLowOrCapped:
        return "the heads are too low to travel or capped";
    case KeHomeCheckResult::HeightNotReached:
        return "the heads did not reach the travel height";
    case KeHomeCheckResult::NotReached:
        return "the carriage did not reach home";
    case KeHomeCheckResult::RowNotReached:
        return "the table did not come back to its zero row";
    }
    return "";
}

const char* KeResultText(KeCleanLiftResult name)
{
    switch (name) {
    case KeCleanLiftResult::Done:
        return "the heads went up to their top and back off it";
    case KeCleanLiftResult::Stopped:
        return "the move was stopped";
    case KeCleanLiftResult::TimedOut:
        return "the move did not end in time";
    case KeCleanLiftResult::MoveEnded:
        return "the height axis stopped before its top";
    case KeCleanLiftResult::CrashStop:
        return "the crash stop is set";
    }
    return "";
}

const char* KeResultText(KeMediaScanResult name)
{
    switch (name) {
    case KeMediaScanResult::Found:
        return "every edge is found";
    case KeMediaScanResult::CountRefused:
        return "the count of pieces is not one the edge buffers hold";
    case KeMediaScanResult::NoEdge:
        return "the carriage came to rest with no edge found";
    case KeMediaScanResult::Cancelled:
        return "the scan was cancelled";
    case KeMediaScanResult::EdgesMissing:
        return "the carriage came to rest with some of the edges found";
    }
    return "";
}

const char* KeResultText(KeMeasureResult name)
{
    switch (name) {
    case KeMeasureResult::Measured:
        return "the medium is measured";
    case KeMeasureResult::RecordRefused:
        return "no record, or a count of pieces the record does not hold";
    case KeMeasureResult::UncapFailed:
        return "the heads were too low and did not come off the cap";
    case KeMeasureResult::HeightStillUnsafe:
        return "the heads came off the cap and are still too low";
    case KeMeasureResult::ScanFailed:
        return "the edge scan failed";
    }
    return "";
}

const char* KeResultText(KeYPositionResult name)
{
    switch (name) {
    case KeYPositionResult::Reached:
        return "Y is at the position";
    case KeYPositionResult::NotBackwards:
        return "a roll machine does not feed backwards";
    case KeYPositionResult::TooFar:
        return "the move is beyond the feed's reach";
    case KeYPositionResult::DidNotMove:
        return "the feed did not move";
    case KeYPositionResult::OffScale:
        return "the feed moved ten times more or less than asked";
    case KeYPositionResult::TooManyMoves:
        return "seven moves did not bring Y to the position";
    case KeYPositionResult::Stopped:
        return "the positioning was stopped";
    }
    return "";
}

const char* KeResultText(KeSerialReceiveResult name)
{
    switch (name) {
    case KeSerialReceiveResult::Received:
        return "a reply packet is received";
    case KeSerialReceiveResult::NoBuffer:
        return "no buffer was given";
    case KeSerialReceiveResult::NoReply:
        return "no well-formed reply came";
    case KeSerialReceiveResult::ResendRefused:
        return "the request to send the last packet again was not written";
    }
    return "";
}

const char* KeResultText(KeReattachResult name)
{
    switch (name) {
    case KeReattachResult::Attached:
        return "the board an earlier run initialised is taken over";
    case KeReattachResult::NotInitialised:
        return "no board, or the board is not initialised";
    case KeReattachResult::NotAtHome:
        return "the carriage is not at home";
    case KeReattachResult::FibreLink:
        return "the fibre link did not open";
    case KeReattachResult::ValidDataMask:
        return "a sub-board refused its valid-data mask";
    }
    return "";
}

const char* KeResultText(KeBoardPassResult name)
{
    switch (name) {
    case KeBoardPassResult::Done:
        return "the pass is printed";
    case KeBoardPassResult::StartBeyondHome:
        return "the approach to the print start lies beyond home";
    case KeBoardPassResult::BeyondStart:
        return "the carriage stands beyond the print start";
    case KeBoardPassResult::BeyondTravel:
        return "the pass end lies beyond the carriage's travel";
    case KeBoardPassResult::ShortOfStart:
        return "the carriage stands short of the print start";
    case KeBoardPassResult::EngineRefused:
        return "an engine refused the pass's print parameters";
    }
    return "";
}

const char* KeResultText(KeLifterCapResult name)
{
    switch (name) {
    case KeLifterCapResult::Done:
        return "the heads are capped or uncapped";
    case KeLifterCapResult::LiftRefused:
        return "the lifter's move up was refused";
    case KeLifterCapResult::LiftStopped:
        return "the lifter's move up was stopped";
    case KeLifterCapResult::LiftTimedOut:
        return "the lifter did not come up in time";
    case KeLifterCapResult::NotUp:
        return "the lifter does not read up";
    case KeLifterCapResult::PositionNotReached:
        return "the carriage did not reach the protected position";
    case KeLifterCapResult::CapRefused:
        return "the lifter's move onto the heads was refused";
    case KeLifterCapResult::CapStopped:
        return "the lifter's move onto the heads was stopped";
    case KeLifterCapResult::CapTimedOut:
        return "the lifter did not reach the heads in time";
    }
    return "";
}

const char* KeResultText(KeScrapeResult name)
{
    switch (name) {
    case KeScrapeResult::Done:
        return "the heads are scraped";
    case KeScrapeResult::Stopped:
        return "the scraper's run to its start was stopped";
    case KeScrapeResult::StartTimedOut:
        return "the scraper did not reach its start in time";
    case KeScrapeResult::OutTimedOut:
        return "the scraper did not reach its far end in time";
    case KeScrapeResult::BackTimedOut:
        return "the scraper did not come back in time";
    }
    return "";
}

bool KeCarries(KeHomeResult name)
{
    return name == KeHomeResult::ResetCheck;
}

bool KeCarries(KeHomeCheckResult)
{
    return false;
}

bool KeCarries(KeCleanLiftResult)
{
    return false;
}

bool KeCarries(KeMediaScanResult)
{
    return false;
}

bool KeCarries(KeMeasureResult name)
{
    return name == KeMeasureResult::ScanFailed;
}

bool KeCarries(KeYPositionResult)
{
    return false;
}

bool KeCarries(KeSerialReceiveResult)
{
    return false;
}

bool KeCarries(KeReattachResult)
{
    return false;
}

bool KeCarries(KeBoardPassResult)
{
    return false;
}

bool KeCarries(KeLifterCapResult)
{
    return false;
}

bool KeCarries(KeScrapeResult)
{
    return false;
}

namespace {
namespace results_text {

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

std::string Joined(const std::vector<std::string>& texts, int code)
{
    if (texts.empty()) return "unknown result " + std::to_string(code);
    std::string joined = texts.front();
    for (size_t i = 1; i < texts.size(); ++i)
        joined += "; or " + texts[i];
    return joined;
}

std::string InitializeText(int code)
{
    std::vector<std::string> texts = FixedTexts<KeInitResult>(code);
    // The device layer's own codes are the negative ones no step of the initialisation gives.
    if (texts.empty() && code < 0)
        texts.push_back(std::string(KeResultText(KeInitResult::NoBoard)) + " (the device layer's " +
                        std::to_string(code) + ")");
    return Joined(texts, code);
}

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

std::string PrintJobText(int code)
{
    std::vector<std::string> texts = FixedTexts<KePrintResult>(code);
    if (texts.empty() && code < 0)
        texts.push_back(std::string(KeResultText(KePrintResult::PassNotPrepared)) + " (" + std::to_string(code) + ")");
    return Joined(texts, code);
}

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
    return results_text::Joined({}, code);
}
