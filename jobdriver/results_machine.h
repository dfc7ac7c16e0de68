#pragma once
// The machine operations' results (cleanings, capping, height detection, homing, media, the serial link, the
// re-attachment, the board-memory pass, the lifter capping and the scraper), named per operation with the integer
// each caller sees (KeCallerCode) and its text; results.h holds the driver's and joins them.
#include "jobdriver/kestrin_export.h"

KESTRIN_INTERFACE_BEGIN

// CleanHead, the system's cleaning: the wipe station's cleaning on a flatbed, the flash at the station otherwise.
enum class KeCleanResult {
    Done,
    StationNotReached, // the carriage did not reach the cleaning position
    Stopped,
    WipeCleaning,   // carries the wipe station's result (a KeWipeCleanResult's code)
    RowNotRestored, // the table did not come back to the row it was at
};

// CleanHead_Veska and CleanHead_STD_WIPE, the wipe at the station.
enum class KeWipeCleanResult {
    Done,
    HeightUnsafe,         // the heads are too low and did not go up
    StationNotReached,    // the carriage did not reach the station
    MoveStopped,          // a move to or at the station was stopped
    WipeHeightNotReached, // the heads did not go down to the wipe height
    PurgeFailed,
    RowMoveStopped, // the move to the cleaning row was stopped
    RowNotReached,  // the table did not reach the cleaning row
    HeadsNotRaised, // the heads did not go back up after the wipe
};

// CleanHead_Gastrel, the lifted purge and wipe.
enum class KeLiftCleanResult {
    Done,
    StationNotReached,
    LiftFailed,        // the heads did not reach the purge height
    HeightNotRestored, // the heads did not go back to the height they started at
};

// CleanHead_YorselPondrel, the purge under the operator's key at the cap stack.
enum class KeKeyPurgeResult {
    Done,
    StationNotReached,
    MoveStopped,         // the move to the station was stopped or the heads did not reach the wipe height
    CapHeightNotReached, // the heads did not come back to the capping height at the end
    HeadsNotRaised,      // the heads were too low and did not go up
    HeightStillUnsafe,   // the heads went up and are still too low
};

// CleanMecBackZero: the station's own axes (lifter, cap, UV shade, wiper) brought home.
enum class KeStationHomeResult {
    Home,
    Stopped,
    LifterFailed,     // the lifter's move was refused
    StalledFourTimes, // an axis stopped short of home four times
    CapStartFailed,
    CapReissueFailed,
    WiperStartFailed,
    WiperReissueFailed,
    ShadeReissueFailed,
};

// CleanHead_JapanRicoh, the purge and wipe head by head at the lifter station.
enum class KeRicohCleanResult {
    Done,
    Stopped,
    StationNotHomed, // carries the station homing's result before the cleaning (a KeStationHomeResult's code)
    HeightFailed,    // the heads did not reach the capping height
    StartNotReached,
    LiftFailed, // the lifter did not go up to the wipe height
    WipeStartNotReached,
    NextHeadNotReached,
    StationNotHomedAfter, // carries the station homing's result after the cleaning
};

// CleanHead_VeskaSc and CleanHead_VeskaSc2, the purge and the roll-clip wipe head by head.
enum class KeRollClipCleanResult {
    Done,
    RollClipNotHome,       // the roll-clip wiper did not come home (the second station: before or after the wipes)
    WiperNotAtHome,        // the wiper does not read home
    HeadsNotRaised,        // the heads are too low and did not go up
    CapPositionNotReached, // the carriage did not reach the capping position
    PurgeStopped,
    AfterPurgeFailed, // the wipe strokes, flash or settle after the purge failed or were stopped
    StartNotReached,  // the carriage did not reach the first head's position
    WipeHeightNotReached,
    NextHeadNotReached,
    RollClipNotHomeAfter, // the first station's roll-clip wiper did not come home after the wipes
    Stopped,
};

// DoPrintHeadCaping and DoStdHeadCapping: the heads capped at the station or uncapped.
enum class KeCapResult {
    Done,
    NotByHeight, // capping is not done by the carriage height on this printer: nothing to do
    NotHomed,
    HeadsNotRaised,    // the heads are too low and did not go up
    HeightStillUnsafe, // the heads went up and are still too low
    MoveStopped,       // the move to the cap was stopped
    CapPositionNotReached,
    RowNotReached,         // the table did not come back to its zero row
    CapHeightNotReached,   // the heads did not go down onto the cap
    UncapRaiseFailed,      // uncapping: the heads did not go up
    UncapHeightNotReached, // uncapping: the heads did not reach the print height
};

// CMH_AutoDetected: the height detector's trigger height found.
enum class KeHeightDetectResult {
    Done,
    TopNotReached,      // the carriage stopped before the top while jogging up
    TopTimeout,         // the top did not read within the time allowed
    NotAtZero,          // after the jog up the height is not at zero
    DetectorNotReached, // the carriage stopped before the detector triggered
    DetectorTimeout,    // the detector did not trigger within the time allowed
    Stopped,
    HeightUnchanged,  // the height reading did not change
    HeightUnsafe,     // the heads are too low to move sideways
    OverMediaTimeout, // the carriage did not stand over the medium in time: the detection stopped
};

// ResetCarriage, ResetMecOrigin, ResetUvOrigin and ResetPondrelOrigin: the carriage (and the feed or the Y table
// of two motors) brought to its zero signals and the counters set.
enum class KeHomeResult {
    Done,
    Cancelled,               // Escape was pressed
    CrashStop,               // the crash stop is set, before the homing or when the carriage stalled
    ResetCheck,              // carries the reset check's result (negative)
    UncapBeforeCarriageHome, // the heads did not come off the cap before the carriage homing
    UncapBeforeOriginSearch, // the heads did not come off the cap before the origin search
    RollAxesNotReady,        // the roll's two axes are not ready after roll mode was switched off
    XDidNotLeave,            // the carriage did not move off towards its far side
    XStalled,                // the carriage stood still while searching its zero
    XStoppedBeforeZero,      // the carriage stopped before its zero signal
    XBackwards,              // the carriage ran backwards while searching its zero
    XBothLimits,             // both carriage limit switches read on
    YBothLimits,             // both feed limit switches read on
    YStalled,                // the (first) Y motor stood still while searching its zero
    YBackwards,              // the (first) Y motor ran backwards while searching its zero
    Y2Stalled,               // the second Y motor stood still while searching its zero
    Y2Backwards,             // the second Y motor ran backwards while searching its zero
    TableSyncLostLeaving,    // the table's motors drifted apart while leaving their zero
    TableSyncLost,           // the table's motors drifted apart while searching their zero
    TableMotorDrifted,       // one table motor ran on too far while the other waited at its zero
    SearchTimeout,           // the zero search did not end in time
    ZeroNotFound,            // the search ended without both zero signals
    TableZeroNotFound,       // the table's search ended without both zero signals
    TableSyncError,          // the table's motors report a synchronisation error
    XZeroTooFar,             // the carriage's zero lies further from home than allowed
    NegativeLimitBeforeZero, // the carriage reached its far limit before its zero signal
    ZeroStillSignalled,      // the zero signal still reads on after the carriage moved off it
    FeedTooFarFromZero,      // the feed's zero lies further from its counter's zero than allowed
    TableMotorsApart,        // the table's two motors ended further apart than allowed
};

// CheckHomePosition: the carriage taken home (and a table back to its zero row).
enum class KeHomeCheckResult {
    Home,
    HeadsLowOrCapped, // the heads are too low to travel or capped: nothing moves
    HeightNotReached, // the heads did not reach the travel height
    NotReached,       // the carriage did not reach home
    RowNotReached,    // the table did not come back to its zero row
    Cancelled,        // Escape stopped the carriage and the table on their way
    TimedOut,         // the carriage or the table was still moving when the time ran out: both stopped
};

// CarriageMovToCleanPos: the heads up to their top and back off it.
enum class KeCleanLiftResult {
    Done,
    Stopped,
    TimedOut,
    MoveEnded, // the height axis stopped before it reached its top
    CrashStop,
};

// QueryMaterial and CheckMaterial: the media sensor's scan for the edges of the medium.
enum class KeMediaScanResult {
    Found,
    CountRefused, // the count of pieces is not one the edge buffers hold
    NoEdge,       // the carriage came to rest with no edge found
    Cancelled,    // Escape was pressed
    EdgesMissing, // the carriage came to rest with some of the edges found
};

// MeasureMaterial: the medium's edges measured into the caller's record.
enum class KeMeasureResult {
    Measured,
    RecordRefused,     // no record, or a count of pieces the record does not hold
    UncapFailed,       // the heads were too low and did not come off the cap
    HeightStillUnsafe, // the heads came off the cap and are still too low
    ScanFailed,        // carries the scan's result (a KeMediaScanResult's code)
};

// CheckYAxisPos: Y brought to a position by the correcting loop.
enum class KeYPositionResult {
    Reached,
    NotBackwards, // a roll machine does not feed backwards: taken as reached
    TooFar,       // the move asked for is beyond the feed's reach
    DidNotMove,   // the feed did not move
    OffScale,     // the feed moved ten times more or less than asked
    TooManyMoves, // seven moves did not bring it there
    Stopped,
};

// RsReciveDataPacket: one reply packet from a sub-board over the serial channel.
enum class KeSerialReceiveResult {
    Received,
    NoBuffer,      // no buffer was given
    NoReply,       // no well-formed reply came, after the resend requests
    ResendRefused, // the request to send the last packet again was not written
};

// QueryIsSysInited: the re-attachment to a board an earlier run initialised.
enum class KeReattachResult {
    Attached,
    NotInitialised, // no board, or the board was not initialised
    NotAtHome,      // the carriage is not at home
    FibreLink,
    ValidDataMask,
};

// PrintBufferPasses: the pattern in board memory printed in one pass.
enum class KeBoardPassResult {
    Done,
    StartBeyondHome, // the approach to the print start lies beyond home
    BeyondStart,     // reverse: the carriage stands beyond the print start
    BeyondTravel,    // the pass end lies beyond the X travel
    ShortOfStart,    // forward: the carriage stands short of the print start
    EngineRefused,   // an engine refused the pass's print parameters
};

// LifterCapping (DoGHCapping and DoSSPhCapping): the heads capped by the cap lifter at the protected position.
enum class KeLifterCapResult {
    Done,
    LiftRefused,        // the lifter's move up was refused
    LiftStopped,        // the lifter's move up was stopped
    LiftTimedOut,       // the lifter did not come up in time
    NotUp,              // the lifter does not read up
    PositionNotReached, // the carriage did not reach the protected position
    CapRefused,         // the lifter's move onto the heads was refused
    CapStopped,         // the lifter's move onto the heads was stopped
    CapTimedOut,        // the lifter did not reach the heads in time
};

// DoScrapHead: the scraper run out and back along the heads.
enum class KeScrapeResult {
    Done,
    Stopped,       // the run to the scraper's start was stopped
    StartTimedOut, // the scraper did not reach its start in time
    OutTimedOut,   // the scraper did not reach its far end in time
    BackTimedOut,  // the scraper did not come back in time
};

constexpr int KeCallerCode(KeWipeCleanResult name, int = 0)
{
    switch (name) {
    case KeWipeCleanResult::Done:
        return 1;
    case KeWipeCleanResult::HeightUnsafe:
    case KeWipeCleanResult::StationNotReached:
    case KeWipeCleanResult::PurgeFailed:
    case KeWipeCleanResult::RowMoveStopped:
    case KeWipeCleanResult::RowNotReached:
    case KeWipeCleanResult::HeadsNotRaised:
        return 0;
    case KeWipeCleanResult::MoveStopped:
    case KeWipeCleanResult::WipeHeightNotReached:
        return -2;
    }
    return 0;
}

constexpr int KeCallerCode(KeCleanResult name, int value = 0)
{
    switch (name) {
    case KeCleanResult::Done:
        return 1;
    case KeCleanResult::StationNotReached:
    case KeCleanResult::Stopped:
    case KeCleanResult::RowNotRestored:
        return 0;
    case KeCleanResult::WipeCleaning:
        return value;
    }
    return 0;
}

constexpr int KeCallerCode(KeLiftCleanResult name, int = 0)
{
    switch (name) {
    case KeLiftCleanResult::Done:
        return 0;
    case KeLiftCleanResult::StationNotReached:
        return -2;
    case KeLiftCleanResult::LiftFailed:
        return -3;
    case KeLiftCleanResult::HeightNotRestored:
        return -4;
    }
    return 0;
}

constexpr int KeCallerCode(KeKeyPurgeResult name, int = 0)
{
    switch (name) {
    case KeKeyPurgeResult::Done:
        return 1;
    case KeKeyPurgeResult::StationNotReached:
        return -1;
    case KeKeyPurgeResult::MoveStopped:
        return -2;
    case KeKeyPurgeResult::CapHeightNotReached:
        return -3;
    case KeKeyPurgeResult::HeadsNotRaised:
        return -4;
    case KeKeyPurgeResult::HeightStillUnsafe:
        return -5;
    }
    return 0;
}

constexpr int KeCallerCode(KeStationHomeResult name, int = 0)
{
    switch (name) {
    case KeStationHomeResult::Home:
        return 1;
    case KeStationHomeResult::Stopped:
        return 0;
    case KeStationHomeResult::LifterFailed:
        return -1;
    case KeStationHomeResult::StalledFourTimes:
        return -2;
    case KeStationHomeResult::CapStartFailed:
        return -3;
    case KeStationHomeResult::CapReissueFailed:
        return -4;
    case KeStationHomeResult::WiperStartFailed:
        return -5;
    case KeStationHomeResult::WiperReissueFailed:
        return -6;
    case KeStationHomeResult::ShadeReissueFailed:
        return -7;
    }
    return 0;
}

constexpr int KeCallerCode(KeRicohCleanResult name, int value = 0)
{
    switch (name) {
    case KeRicohCleanResult::Done:
        return 1;
    case KeRicohCleanResult::Stopped:
        return 0;
    case KeRicohCleanResult::StationNotHomed:
    case KeRicohCleanResult::StationNotHomedAfter:
        return value;
    case KeRicohCleanResult::HeightFailed:
        return -10;
    case KeRicohCleanResult::StartNotReached:
        return -11;
    case KeRicohCleanResult::LiftFailed:
        return -12;
    case KeRicohCleanResult::WipeStartNotReached:
        return -14;
    case KeRicohCleanResult::NextHeadNotReached:
        return -15;
    }
    return 0;
}

constexpr int KeCallerCode(KeRollClipCleanResult name, int = 0)
{
    switch (name) {
    case KeRollClipCleanResult::Done:
    case KeRollClipCleanResult::AfterPurgeFailed:
    case KeRollClipCleanResult::NextHeadNotReached:
        return 0;
    case KeRollClipCleanResult::RollClipNotHome:
        return -1;
    case KeRollClipCleanResult::WiperNotAtHome:
    case KeRollClipCleanResult::HeadsNotRaised:
    case KeRollClipCleanResult::WipeHeightNotReached:
        return -2;
    case KeRollClipCleanResult::PurgeStopped:
        return -3;
    case KeRollClipCleanResult::StartNotReached:
        return -4;
    case KeRollClipCleanResult::RollClipNotHomeAfter:
        return -6;
    case KeRollClipCleanResult::Stopped:
        return -7;
    case KeRollClipCleanResult::CapPositionNotReached:
        return -8;
    }
    return 0;
}

constexpr int KeCallerCode(KeCapResult name, int = 0)
{
    switch (name) {
    case KeCapResult::Done:
    case KeCapResult::NotByHeight:
        return 1;
    case KeCapResult::NotHomed:
    case KeCapResult::CapPositionNotReached:
    case KeCapResult::RowNotReached:
        return -1;
    case KeCapResult::HeadsNotRaised:
    case KeCapResult::MoveStopped:
    case KeCapResult::CapHeightNotReached:
        return -2;
    case KeCapResult::UncapHeightNotReached:
        return -3;
    case KeCapResult::UncapRaiseFailed:
        return -4;
    case KeCapResult::HeightStillUnsafe:
        return -5;
    }
    return 0;
}

constexpr int KeCallerCode(KeHeightDetectResult name, int = 0)
{
    switch (name) {
    case KeHeightDetectResult::Done:
        return 0;
    case KeHeightDetectResult::TopNotReached:
        return -1;
    case KeHeightDetectResult::TopTimeout:
        return -2;
    case KeHeightDetectResult::NotAtZero:
        return -3;
    case KeHeightDetectResult::DetectorNotReached:
        return -4;
    case KeHeightDetectResult::DetectorTimeout:
        return -5;
    case KeHeightDetectResult::Stopped:
    case KeHeightDetectResult::OverMediaTimeout:
        return -6;
    case KeHeightDetectResult::HeightUnchanged:
        return -9;
    case KeHeightDetectResult::HeightUnsafe:
        return -10;
    }
    return 0;
}

// A homing shows the reset check's result n as n - 370.
constexpr int kKeResetCheckShift = -370;

constexpr int KeCallerCode(KeHomeResult name, int value = 0)
{
    switch (name) {
    case KeHomeResult::Done:
        return 1;
    case KeHomeResult::Cancelled:
        return 0;
    case KeHomeResult::CrashStop:
        return -5;
    case KeHomeResult::ResetCheck:
        return value + kKeResetCheckShift;
    case KeHomeResult::UncapBeforeCarriageHome:
        return -9;
    case KeHomeResult::UncapBeforeOriginSearch:
        return -11;
    case KeHomeResult::RollAxesNotReady:
        return -1001;
    case KeHomeResult::XDidNotLeave:
    case KeHomeResult::XStalled:
        return -2;
    case KeHomeResult::XStoppedBeforeZero:
        return -1;
    case KeHomeResult::XBackwards:
        return -3;
    case KeHomeResult::XBothLimits:
        return -4;
    case KeHomeResult::YBothLimits:
        return -6;
    case KeHomeResult::YStalled:
        return -7;
    case KeHomeResult::YBackwards:
        return -8;
    case KeHomeResult::Y2Stalled:
        return -16;
    case KeHomeResult::Y2Backwards:
        return -17;
    case KeHomeResult::TableSyncLostLeaving:
        return -14;
    case KeHomeResult::TableSyncLost:
        return -15;
    case KeHomeResult::TableMotorDrifted:
        return -13;
    case KeHomeResult::SearchTimeout:
    case KeHomeResult::ZeroNotFound:
        return -9;
    case KeHomeResult::TableZeroNotFound:
        return -10;
    case KeHomeResult::TableSyncError:
        return -12;
    case KeHomeResult::XZeroTooFar:
    case KeHomeResult::NegativeLimitBeforeZero:
        return -18;
    case KeHomeResult::ZeroStillSignalled:
    case KeHomeResult::FeedTooFarFromZero:
    case KeHomeResult::TableMotorsApart:
        return -19;
    }
    return 0;
}

constexpr int KeCallerCode(KeHomeCheckResult name, int = 0)
{
    switch (name) {
    case KeHomeCheckResult::Home:
        return 1;
    case KeHomeCheckResult::HeadsLowOrCapped:
    case KeHomeCheckResult::HeightNotReached:
        return 0;
    case KeHomeCheckResult::NotReached:
    case KeHomeCheckResult::RowNotReached:
    case KeHomeCheckResult::Cancelled:
    case KeHomeCheckResult::TimedOut:
        return -1;
    }
    return 0;
}

constexpr int KeCallerCode(KeCleanLiftResult name, int = 0)
{
    switch (name) {
    case KeCleanLiftResult::Done:
        return 0;
    case KeCleanLiftResult::Stopped:
        return -1;
    case KeCleanLiftResult::TimedOut:
        return -2;
    case KeCleanLiftResult::MoveEnded:
        return -3;
    case KeCleanLiftResult::CrashStop:
        return -5;
    }
    return 0;
}

constexpr int KeCallerCode(KeMediaScanResult name, int = 0)
{
    switch (name) {
    case KeMediaScanResult::Found:
        return 0;
    case KeMediaScanResult::CountRefused:
    case KeMediaScanResult::NoEdge:
    case KeMediaScanResult::Cancelled:
        return -1;
    case KeMediaScanResult::EdgesMissing:
        return -2;
    }
    return 0;
}

// The measurement shows the scan's result n as n - 1.
constexpr int kKeMediaScanShift = -1;

constexpr int KeCallerCode(KeMeasureResult name, int value = 0)
{
    switch (name) {
    case KeMeasureResult::Measured:
        return 0;
    case KeMeasureResult::RecordRefused:
        return -1;
    case KeMeasureResult::UncapFailed:
        return -6;
    case KeMeasureResult::HeightStillUnsafe:
        return -7;
    case KeMeasureResult::ScanFailed:
        return value + kKeMediaScanShift;
    }
    return 0;
}

constexpr int KeCallerCode(KeYPositionResult name, int = 0)
{
    switch (name) {
    case KeYPositionResult::Reached:
    case KeYPositionResult::NotBackwards:
        return 1;
    case KeYPositionResult::TooFar:
    case KeYPositionResult::DidNotMove:
    case KeYPositionResult::OffScale:
    case KeYPositionResult::TooManyMoves:
    case KeYPositionResult::Stopped:
        return 0;
    }
    return 0;
}

constexpr int KeCallerCode(KeSerialReceiveResult name, int = 0)
{
    switch (name) {
    case KeSerialReceiveResult::Received:
        return 0;
    case KeSerialReceiveResult::NoBuffer:
    case KeSerialReceiveResult::NoReply:
        return -1;
    case KeSerialReceiveResult::ResendRefused:
        return -2;
    }
    return 0;
}

constexpr int KeCallerCode(KeReattachResult name, int = 0)
{
    switch (name) {
    case KeReattachResult::Attached:
        return 1;
    case KeReattachResult::NotInitialised:
    case KeReattachResult::NotAtHome:
    case KeReattachResult::FibreLink:
    case KeReattachResult::ValidDataMask:
        return 0;
    }
    return 0;
}

constexpr int KeCallerCode(KeBoardPassResult name, int = 0)
{
    switch (name) {
    case KeBoardPassResult::Done:
        return 0;
    case KeBoardPassResult::StartBeyondHome:
        return -1;
    case KeBoardPassResult::BeyondStart:
        return -2;
    case KeBoardPassResult::BeyondTravel:
    case KeBoardPassResult::ShortOfStart:
        return -3;
    case KeBoardPassResult::EngineRefused:
        return -4;
    }
    return 0;
}

constexpr int KeCallerCode(KeLifterCapResult name, int = 0)
{
    switch (name) {
    case KeLifterCapResult::Done:
        return 1;
    case KeLifterCapResult::LiftRefused:
    case KeLifterCapResult::PositionNotReached:
        return -1;
    case KeLifterCapResult::LiftStopped:
        return -2;
    case KeLifterCapResult::NotUp:
        return -3;
    case KeLifterCapResult::CapRefused:
        return -4;
    case KeLifterCapResult::CapStopped:
        return -5;
    case KeLifterCapResult::LiftTimedOut:
    case KeLifterCapResult::CapTimedOut:
        return -7;
    }
    return 0;
}

constexpr int KeCallerCode(KeScrapeResult name, int = 0)
{
    switch (name) {
    case KeScrapeResult::Done:
        return 1;
    case KeScrapeResult::Stopped:
        return 0;
    case KeScrapeResult::StartTimedOut:
        return -1;
    case KeScrapeResult::OutTimedOut:
        return -2;
    case KeScrapeResult::BackTimedOut:
        return -3;
    }
    return 0;
}

// What each name means, in words.
const char* KeResultText(KeCleanResult name);
const char* KeResultText(KeWipeCleanResult name);
const char* KeResultText(KeLiftCleanResult name);
const char* KeResultText(KeKeyPurgeResult name);
const char* KeResultText(KeStationHomeResult name);
const char* KeResultText(KeRicohCleanResult name);
const char* KeResultText(KeRollClipCleanResult name);
const char* KeResultText(KeCapResult name);
const char* KeResultText(KeHeightDetectResult name);
const char* KeResultText(KeHomeResult name);
const char* KeResultText(KeHomeCheckResult name);
const char* KeResultText(KeCleanLiftResult name);
const char* KeResultText(KeMediaScanResult name);
const char* KeResultText(KeMeasureResult name);
const char* KeResultText(KeYPositionResult name);
const char* KeResultText(KeSerialReceiveResult name);
const char* KeResultText(KeReattachResult name);
const char* KeResultText(KeBoardPassResult name);
const char* KeResultText(KeLifterCapResult name);
const char* KeResultText(KeScrapeResult name);

// Whether the name carries a number.
bool KeCarries(KeCleanResult name);
bool KeCarries(KeWipeCleanResult name);
bool KeCarries(KeLiftCleanResult name);
bool KeCarries(KeKeyPurgeResult name);
bool KeCarries(KeStationHomeResult name);
bool KeCarries(KeRicohCleanResult name);
bool KeCarries(KeRollClipCleanResult name);
bool KeCarries(KeCapResult name);
bool KeCarries(KeHeightDetectResult name);
bool KeCarries(KeHomeResult name);
bool KeCarries(KeHomeCheckResult name);
bool KeCarries(KeCleanLiftResult name);
bool KeCarries(KeMediaScanResult name);
bool KeCarries(KeMeasureResult name);
bool KeCarries(KeYPositionResult name);
bool KeCarries(KeSerialReceiveResult name);
bool KeCarries(KeReattachResult name);
bool KeCarries(KeBoardPassResult name);
bool KeCarries(KeLifterCapResult name);
bool KeCarries(KeScrapeResult name);

KESTRIN_INTERFACE_END
