/*
 * Gives each result name of the machine's operations its text, and says which of those names carry
 * a number. The operations covered are cleaning, wiping, purging, station and carriage homing,
 * capping, height detection, medium scanning and measuring, Y positioning, serial replies, board
 * take-over, board passes, lifter capping and scraping. KeResultText and KeCarries each have one
 * overload per result enum, so the overload is chosen by the name's type alone. The texts are
 * string literals with static storage, so a returned pointer stays valid for the whole run and is
 * never freed by the caller. Neither function keeps state, so calls may come in any order and from
 * any thread.
 */
#include "jobdriver/results_machine.h"

// Each text is a lower-case clause without a full stop, the form results.h describes KeCodeText
// joining with "; or ". WipeCleaning's text names only the stage, because that name carries a
// number (see KeCarries below) that tells how the stage ended.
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
    // Reached only by a value that matches no case, such as an integer cast into the enum. The
    // caller then gets an empty text, not a null pointer. Every KeResultText overload below ends
    // the same way.
    return "";
}

// HeightUnsafe here covers heads that were too low and did not go up, as one name.
// KeKeyPurgeResult and KeCapResult split that into a failed raise and a height still unsafe after
// the raise.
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

// StationNotReached has the same text as in KeCleanResult and KeKeyPurgeResult, so the text alone
// does not say which operation failed. That comes from the enum type, and so from the overload
// called.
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

// MoveStopped's text covers both a stopped move to the station and a missed wipe height. A caller
// holding only this name cannot tell those two failures apart.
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

// The count four in StalledFourTimes' text is written into the wording. It is not taken from any
// number the name holds, since KeCarries is false for every KeStationHomeResult name. Start and
// reissue failures are kept apart for the cap and the wiper, but the shade has only a reissue
// name.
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

// StationNotHomed and StationNotHomedAfter differ only in whether the station homing failed before
// or after the cleaning. These are the two names of this enum that carry a number.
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

// The roll-clip wiper is checked twice, once at the start (RollClipNotHome) and once after the
// wipes (RollClipNotHomeAfter). WiperNotAtHome is separate: its text speaks of what the wiper
// reads, not of a move that failed.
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

// Done covers both capping and uncapping, so its text does not say which was asked. NotByHeight
// means this capping route does not apply, rather than that a move failed.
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

// The failures come in pairs for the same target: TopNotReached and DetectorNotReached say the
// carriage stopped early. TopTimeout and DetectorTimeout say the time ran out before the top read
// or the detector triggered.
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
    case KeHeightDetectResult::OverMediaTimeout:
        return "the carriage did not reach the medium in time";
    }
    return "";
}

// Only WipeCleaning carries a number. Results.h says a KeResult's value is read only for carrying
// names, so {Done, 5} and {Done, 0} mean the same, while {WipeCleaning, n} needs its n.
bool KeCarries(KeCleanResult name)
{
    return name == KeCleanResult::WipeCleaning;
}

// The parameter is unnamed because the answer is false for every name. A KeResult of this enum is
// therefore described by its name alone.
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

// Also false for every name, including StalledFourTimes, whose count lives in the text.
bool KeCarries(KeStationHomeResult)
{
    return false;
}

bool KeCarries(KeRollClipCleanResult)
{
    return false;
}

// False for every name: a KeCapResult's value never changes its meaning.
bool KeCarries(KeCapResult)
{
    return false;
}

bool KeCarries(KeHeightDetectResult)
{
    return false;
}

// True for both station-homing names, the one before the cleaning and the one after it, and for no
// other name of this enum.
bool KeCarries(KeRicohCleanResult name)
{
    return name == KeRicohCleanResult::StationNotHomed || name == KeRicohCleanResult::StationNotHomedAfter;
}

// The names split a homing failure by axis and by how it went. X names are for the carriage, Y and
// Y2 for the first and second Y motor, and Table names for the table's motor pair. ResetCheck is
// the one name here that carries a number (see KeCarries below).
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

// Cancelled and TimedOut both end the way home without reaching it. The first says it was called
// off, the second that it ran past its time. NotReached covers any other failure to arrive.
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
    case KeHomeCheckResult::Cancelled:
        return "the way home was cancelled";
    case KeHomeCheckResult::TimedOut:
        return "the way home did not end in time";
    }
    return "";
}

// Done means a full round trip: up to the top and back off it. MoveEnded is the case where the
// height axis stopped short of the top without a Stopped or TimedOut result.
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

// NoEdge and EdgesMissing both mean the carriage came to rest. They differ by whether none or only
// some of the asked-for edges were found.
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

// RecordRefused covers two cases in one text: no record at all, or a count of pieces the record
// cannot hold. ScanFailed carries a number (see KeCarries below).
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

// The factor ten in OffScale and the count seven in TooManyMoves are written into the texts. They
// are not numbers the names carry, since KeCarries is false for every KeYPositionResult name.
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

// NoReply covers both a reply that never came and one that was not well formed. ResendRefused is
// about writing the request to send again, not about what came back.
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

// Attached means a board that an earlier run initialised is taken over, not initialised again.
// NotInitialised covers both a missing board and one not yet initialised.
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

// BeyondStart and ShortOfStart are the two ways the carriage can stand wrong against the print
// start. StartBeyondHome and BeyondTravel concern where the pass itself lies.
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

// The failures fall into three groups: the lifter going up (refused, stopped, timed out, or not
// reading up), the carriage reaching the protected position, and the lifter moving onto the heads
// (refused, stopped, timed out).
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

// Only the run to the start has a Stopped name. The run out and the run back each fail only by
// running out of time.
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

// ResetCheck alone carries a number. Its text says only that the reset check failed, so its value
// is what says how.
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

// ScanFailed alone carries a number. The other KeMeasureResult names are complete without one.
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

// False for every name, including NotInitialised, whose text already covers both the missing and
// the uninitialised board.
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

// False for every name: the scrape's three timeouts are told apart by name, not by a carried
// number.
bool KeCarries(KeScrapeResult)
{
    return false;
}
