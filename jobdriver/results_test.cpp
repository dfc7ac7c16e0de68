// The print-job library's named results: the integer each one shows its caller, its text, and the words a
// caller gets back for an integer that several names share.
#include "jobdriver/results.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// One expected row of a result table: the name, the integer a caller gets for it, its text, and
// the number the result is built with when the name carries one.
template <class Name> struct Row
{
    // An enumerator of one operation's result type; `CheckTable` turns it into an `int` for its
    // messages and sets.
    Name name;
    int code; // what the caller sees (for a name that carries a number: with the value below)
    // The exact words `KeResultText` must return for the name; within one operation no two rows
    // may share them.
    const char* text;
    // Defaults to 0, so rows for names that carry no number can leave it out. Where a number is
    // given, the caller's integer comes from it. `J::Started` with 12 shows 12,
    // `P::PassNotPrepared` with -5 shows -5, and `J::PassProcessorStart` with -11 shows -21.
    int value = 0;
};

// How many names the operation has: the texts run out after the last one.
template <class Name> int NameCount()
{
    // Counts upward from name 0 and stops at the first name whose text is empty. This assumes the
    // operation's names run without gaps from 0. It also assumes `KeResultText` returns a readable
    // string one step past the last name, since the loop dereferences it.
    int n = 0;
    while (*KeResultText(Name(n)))
        ++n;
    // With eleven `KeInitResult` names, texts 0 to 10 are non-empty and text 11 is empty, so this
    // returns 11.
    return n;
}

// Checks one operation's table. Each row's name and number must give the row's integer and text.
// After the loop, three size checks hold the table to every name exactly once, no repeated name,
// and no two identical texts. The operation string only labels failure messages.
template <class Name> void CheckTable(const std::vector<Row<Name>>& rows, const char* operation)
{
    // A set, so a name listed twice is counted once; comparing its size with the row count then
    // exposes the repeat.
    std::set<int> named;
    // Holds `std::string` rather than the pointers, so equal texts from different literals
    // collapse and are caught as duplicates.
    std::set<std::string> texts;
    for (const Row<Name>& row : rows) {
        const int i = int(row.name);
        // Builds the result from the row's name and number and asks for the caller's integer. For
        // `{J::PassMotionStart, -7}` the expected integer is -27.
        EXPECT_EQ(KeCallerCode(KeResult<Name>{row.name, row.value}), row.code) << operation << " name " << i;
        // Compares the characters, not the pointers, so the library's text only has to read the
        // same.
        EXPECT_STREQ(KeResultText(row.name), row.text) << operation << " name " << i;
        named.insert(i);
        texts.insert(row.text);
    }
    // Every name is in the table once, and no two names of one operation read alike.
    EXPECT_EQ(int(named.size()), NameCount<Name>()) << operation;
    // A table listing some name twice has more rows than distinct names and fails here, even if
    // the count check above passes.
    EXPECT_EQ(named.size(), rows.size()) << operation;
    // Texts only need to be unique within one operation. The reconnect and initialise tables
    // deliberately share words such as "the fibre link did not come up".
    EXPECT_EQ(texts.size(), rows.size()) << operation;
}

} // namespace

// The callers' integers are the ones they have always had; the names tell apart what shares one.
TEST(KestrinResults, EachNameShowsItsCallersIntegerAndText)
{
    using I = KeInitResult;
    // Several `Initialize` names share one integer: `HeadBoardLink` and `MotionCard` both show -4,
    // `McuInit` and `FireWidth` both show -7. Only the name tells them apart. `NoBoard` carries a
    // number and passes it through, so the value -2 shows as -2.
    CheckTable<I>({{I::Done, 0, "the printer is initialised"},
                   {I::NoBoard, -2, "no board is loaded", -2},
                   {I::DspRestart, -3, "the board's DSP restart was refused"},
                   {I::FibreLink, -8, "the fibre link did not come up"},
                   {I::HeadBoardLink, -4, "the link to a head board in use is down"},
                   {I::MotionCard, -4, "the motion card did not initialise"},
                   {I::ValidDataMask, -9, "a head group's valid-data mask was refused"},
                   {I::McuInit, -7, "the board microcontroller did not initialise"},
                   {I::McuStep, -6, "a board microcontroller step was refused twice"},
                   {I::FireWidth, -7, "the fire width was refused twice"},
                   {I::HeadVoltageNotReady, -13, "the head voltage is not ready"}},
                  "Initialize");

    using R = KeReconnectResult;
    // Reconnecting reports success as 1, not 0. Its failures keep the integers and texts of the
    // same `Initialize` names: -8, -4 twice, and -7.
    CheckTable<R>({{R::Done, 1, "the fibre link and the boards behind it are back"},
                   {R::FibreLink, -8, "the fibre link did not come up"},
                   {R::HeadBoardLink, -4, "the link to a head board in use is down"},
                   {R::MotionCard, -4, "the motion card did not initialise"},
                   {R::FireWidth, -7, "the fire width was refused twice"}},
                  "FiberReConnect");

    using J = KeJobStartResult;
    // `Started` shows the number it carries, here 12, and an empty run shows 0.
    // `PassProcessorStart` shows its number less 10 (-11 gives -21). `PassMotionStart` shows its
    // number less 20 (-7 gives -27). So -21 can also come from `ThreadNotStarted`, and -9 is
    // shared by `NoDataDeclined` and `GrayModeRefused`.
    CheckTable<J>({{J::Started, 12, "the job started", 12},
                   {J::EmptyRun, 0, "the task's run has nothing to print"},
                   {J::NoTask, -19, "no task was given"},
                   {J::JobRunning, -1, "a job is still running"},
                   {J::NotInitialised, -3, "the printer is not initialised"},
                   {J::HeightUnsafe, -6, "the carriage height is not safe and capping did not make it safe"},
                   {J::NoDataDeclined, -9, "the operator declined a run without image data"},
                   {J::PassProcessorStart, -21, "the pass processor's job start failed", -11},
                   {J::StartPassBeyondEnd, -2, "the start pass is not below the job's pass count"},
                   {J::GrayModeRefused, -9, "the heads' gray mode was refused"},
                   {J::PassMotionStart, -27, "the pass motion's job set-up failed", -7},
                   {J::ThreadNotStarted, -21, "the print thread did not start"}},
                  "PrintTask");

    using M = KeMotionStartResult;
    // The pass motion's set-up gives each failure its own integer from -1 to -7. These are the
    // numbers `PassMotionStart` carries into the job-start table above.
    CheckTable<M>({{M::Ready, 0, "the pass motion is set up for the job"},
                   {M::PassCount, -1, "the pass count is not in the pass table"},
                   {M::WiderThanMedia, -2, "the image is wider than the medium"},
                   {M::BeyondTravel, -3, "the image does not fit the carriage's travel"},
                   {M::StartBeforeZero, -4, "the print start lies beyond the carriage's zero"},
                   {M::LongerThanTable, -5, "the image is longer than the table"},
                   {M::SpeedAboveLimit, -6, "the speed level is above the job's limit"},
                   {M::MarginShorterThanRamp, -7, "the margin is shorter than the acceleration ramp"}},
                  "pass motion job set-up");

    using P = KePrintResult;
    // In the print thread, -12 is shared by three names and -18 by the two cleaning failures.
    // `PassNotPrepared` passes its number through unchanged (-5 shows -5).
    CheckTable<P>({{P::Done, 0, "the job ended without error"},
                   {P::CleanBeforeJobFailed, -18, "the cleaning before the job failed"},
                   {P::HomeBeforeFirstPass, -10, "the carriage did not reach home before the first pass"},
                   {P::PassRefused, -9, "the board did not take a pass's data and did not come back"},
                   {P::PassNoBuffer, -30, "there was no buffer for a pass"},
                   {P::PassNotPrepared, -5, "the pass processor could not prepare a pass", -5},
                   {P::PreviousPassNotDone, -12, "the print engines did not finish the previous pass"},
                   {P::CleaningFailed, -18, "the cleaning during the job failed or left the heads unsafe"},
                   {P::YStepFailed, -12, "the media feed between passes failed"},
                   {P::PassNotSent, -13, "a pass's data was not sent to the board"},
                   {P::PrintMoveFailed, -12, "the print move of a pass failed"}},
                  "print thread");

    using N = KeNozzlePatternResult;
    // The nozzle-status pattern gives every name a distinct integer, from 0 on success down to -6
    // for capping.
    CheckTable<N>({{N::Printed, 0, "the nozzle-status pattern is printed"},
                   {N::NotHomed, -1, "the carriage is not homed"},
                   {N::HeightUnsafe, -2, "the carriage height is not safe and capping is not automated"},
                   {N::NotAtHome, -3, "the carriage did not reach home"},
                   {N::GrayModeRefused, -4, "the heads' gray mode was refused"},
                   {N::PatternFailed, -5, "printing the pattern failed"},
                   {N::CappingFailed, -6, "capping failed"}},
                  "PrintPHStatus");

    using C = KeCleanResult;
    // `CleanHead` reports success as 1. Three different failures all show 0. `WipeCleaning`
    // carries the wipe cleaning's own integer and shows it as it is (-2 gives -2).
    CheckTable<C>({{C::Done, 1, "the heads are cleaned"},
                   {C::StationNotReached, 0, "the carriage did not reach the cleaning position"},
                   {C::Stopped, 0, "the cleaning was stopped"},
                   {C::WipeCleaning, -2, "the wipe cleaning", -2},
                   {C::RowNotRestored, 0, "the table did not come back to its row after the cleaning"}},
                  "CleanHead");

    using W = KeWipeCleanResult;
    // The wipe cleaning shows 1 on success. Six failures share 0 and two share -2, which is why
    // the `CleanHead` integer alone cannot say which step failed.
    CheckTable<W>({{W::Done, 1, "the heads are wiped"},
                   {W::HeightUnsafe, 0, "the heads are too low and did not go up"},
                   {W::StationNotReached, 0, "the carriage did not reach the station"},
                   {W::MoveStopped, -2, "a move at the station was stopped"},
                   {W::WipeHeightNotReached, -2, "the heads did not go down to the wipe height"},
                   {W::PurgeFailed, 0, "the purge failed"},
                   {W::RowMoveStopped, 0, "the move to the cleaning row was stopped"},
                   {W::RowNotReached, 0, "the table did not reach the cleaning row"},
                   {W::HeadsNotRaised, 0, "the heads did not go back up after the wipe"}},
                  "wipe cleaning");

    using L = KeLiftCleanResult;
    // Unlike most cleanings here, the lifted cleaning reports success as 0, with distinct
    // negatives -2 to -4 for its failures.
    CheckTable<L>({{L::Done, 0, "the heads are purged and wiped"},
                   {L::StationNotReached, -2, "the carriage did not reach the cleaning position"},
                   {L::LiftFailed, -3, "the heads did not reach the purge height"},
                   {L::HeightNotRestored, -4, "the heads did not go back to their height"}},
                  "lifted cleaning");

    using K = KeKeyPurgeResult;
    // The key purge shows 1 on success and a distinct integer from -1 to -5 for each failure.
    CheckTable<K>(
        {{K::Done, 1, "the heads are purged"},
         {K::StationNotReached, -1, "the carriage did not reach the cleaning position"},
         {K::MoveStopped, -2, "the move to the station was stopped or the heads did not reach the wipe height"},
         {K::CapHeightNotReached, -3, "the heads did not come back to the capping height"},
         {K::HeadsNotRaised, -4, "the heads are too low and did not go up"},
         {K::HeightStillUnsafe, -5, "the heads went up and are still too low"}},
        "key purge");
}

// The machine operations' results: homing, the carriage-height and lifter capping moves, the media scan, the
// Y positioning, the serial link, the board-memory pass and the scraper.
TEST(KestrinResults, MachineOperationsShowTheirCallersIntegers)
{
    using H = KeHomeResult;
    // `ResetCheck` shows its number less 370, so -2 gives -372. `RollAxesNotReady` uses -1001.
    // Many names share an integer: -2 twice, -9 three times (one of them an uncap failure), -18
    // twice and -19 three times.
    CheckTable<H>({{H::Done, 1, "the carriage is homed"},
                   {H::Cancelled, 0, "the homing was cancelled"},
                   {H::CrashStop, -5, "the crash stop is set"},
                   {H::ResetCheck, -372, "the reset check failed", -2},
                   {H::UncapBeforeCarriageHome, -9, "the heads did not come off the cap before the carriage homing"},
                   {H::UncapBeforeOriginSearch, -11, "the heads did not come off the cap before the origin search"},
                   {H::RollAxesNotReady, -1001, "the roll's two axes are not ready"},
                   {H::XDidNotLeave, -2, "the carriage did not move off towards its far side"},
                   {H::XStalled, -2, "the carriage stood still while searching its zero"},
                   {H::XStoppedBeforeZero, -1, "the carriage stopped before its zero signal"},
                   {H::XBackwards, -3, "the carriage ran backwards while searching its zero"},
                   {H::XBothLimits, -4, "both carriage limit switches read on"},
                   {H::YBothLimits, -6, "both feed limit switches read on"},
                   {H::YStalled, -7, "the first Y motor stood still while searching its zero"},
                   {H::YBackwards, -8, "the first Y motor ran backwards while searching its zero"},
                   {H::Y2Stalled, -16, "the second Y motor stood still while searching its zero"},
                   {H::Y2Backwards, -17, "the second Y motor ran backwards while searching its zero"},
                   {H::TableSyncLostLeaving, -14, "the table's motors drifted apart while leaving their zero"},
                   {H::TableSyncLost, -15, "the table's motors drifted apart while searching their zero"},
                   {H::TableMotorDrifted, -13, "one table motor ran on too far while the other waited at its zero"},
                   {H::SearchTimeout, -9, "the zero search did not end in time"},
                   {H::ZeroNotFound, -9, "the zero search ended without both zero signals"},
                   {H::TableZeroNotFound, -10, "the table's zero search ended without both zero signals"},
                   {H::TableSyncError, -12, "the table's motors report a synchronisation error"},
                   {H::XZeroTooFar, -18, "the carriage's zero lies too far from home"},
                   {H::NegativeLimitBeforeZero, -18, "the carriage reached its far limit before its zero signal"},
                   {H::ZeroStillSignalled, -19, "the zero signal still reads on after the carriage moved off it"},
                   {H::FeedTooFarFromZero, -19, "the feed's zero lies too far from its counter's zero"},
                   {H::TableMotorsApart, -19, "the table's two motors ended too far apart"}},
                  "homing");

    using K = KeHomeCheckResult;
    // Reaching home shows 1, the two height failures show 0, and all four ways of not getting home
    // show -1.
    CheckTable<K>({{K::Home, 1, "the carriage is at home"},
                   {K::HeadsLowOrCapped, 0, "the heads are too low to travel or capped"},
                   {K::HeightNotReached, 0, "the heads did not reach the travel height"},
                   {K::NotReached, -1, "the carriage did not reach home"},
                   {K::RowNotReached, -1, "the table did not come back to its zero row"},
                   {K::Cancelled, -1, "the way home was cancelled"},
                   {K::TimedOut, -1, "the way home did not end in time"}},
                  "CheckHomePosition");

    using U = KeCleanLiftResult;
    // The move up to the top and back off shows 0 on success. Its four failures use -1, -2, -3 and
    // -5, with -4 unused.
    CheckTable<U>({{U::Done, 0, "the heads went up to their top and back off it"},
                   {U::Stopped, -1, "the move was stopped"},
                   {U::TimedOut, -2, "the move did not end in time"},
                   {U::MoveEnded, -3, "the height axis stopped before its top"},
                   {U::CrashStop, -5, "the crash stop is set"}},
                  "CarriageMovToCleanPos");

    using S = KeMediaScanResult;
    // The scan splits failures only by how much it found. No edge, a refused count and a cancel
    // all show -1; a partial find shows -2.
    CheckTable<S>({{S::Found, 0, "every edge is found"},
                   {S::CountRefused, -1, "the count of pieces is not one the edge buffers hold"},
                   {S::NoEdge, -1, "the carriage came to rest with no edge found"},
                   {S::Cancelled, -1, "the scan was cancelled"},
                   {S::EdgesMissing, -2, "the carriage came to rest with some of the edges found"}},
                  "media scan");

    using M = KeMeasureResult;
    // `ScanFailed` carries the scan's own caller integer, taken from `KeCallerCode` so the row
    // follows the scan table. That integer shows one lower: `EdgesMissing`'s -2 becomes -3, and a
    // -1 scan failure becomes -2.
    CheckTable<M>({{M::Measured, 0, "the medium is measured"},
                   {M::RecordRefused, -1, "no record, or a count of pieces the record does not hold"},
                   {M::UncapFailed, -6, "the heads were too low and did not come off the cap"},
                   {M::HeightStillUnsafe, -7, "the heads came off the cap and are still too low"},
                   {M::ScanFailed, -3, "the edge scan failed", KeCallerCode(S::EdgesMissing)}},
                  "MeasureMaterial");

    using Y = KeYPositionResult;
    // Both reaching the position and a roll machine's refusal to feed backwards show 1. Every
    // other failure shows 0.
    CheckTable<Y>({{Y::Reached, 1, "Y is at the position"},
                   {Y::NotBackwards, 1, "a roll machine does not feed backwards"},
                   {Y::TooFar, 0, "the move is beyond the feed's reach"},
                   {Y::DidNotMove, 0, "the feed did not move"},
                   {Y::OffScale, 0, "the feed moved ten times more or less than asked"},
                   {Y::TooManyMoves, 0, "seven moves did not bring Y to the position"},
                   {Y::Stopped, 0, "the positioning was stopped"}},
                  "CheckYAxisPos");

    using R = KeSerialReceiveResult;
    // A missing buffer and a missing or malformed reply both show -1; only a failed resend request
    // has -2.
    CheckTable<R>({{R::Received, 0, "a reply packet is received"},
                   {R::NoBuffer, -1, "no buffer was given"},
                   {R::NoReply, -1, "no well-formed reply came"},
                   {R::ResendRefused, -2, "the request to send the last packet again was not written"}},
                  "RsReciveDataPacket");

    using A = KeReattachResult;
    // Taking over an initialised board shows 1. All four reasons it could not be taken over show
    // 0.
    CheckTable<A>({{A::Attached, 1, "the board an earlier run initialised is taken over"},
                   {A::NotInitialised, 0, "no board, or the board is not initialised"},
                   {A::NotAtHome, 0, "the carriage is not at home"},
                   {A::FibreLink, 0, "the fibre link did not open"},
                   {A::ValidDataMask, 0, "a sub-board refused its valid-data mask"}},
                  "QueryIsSysInited");

    using B = KeBoardPassResult;
    // The two distinct failures "beyond travel" and "short of start" both show -3. The other
    // failures have -1, -2 and -4.
    CheckTable<B>({{B::Done, 0, "the pass is printed"},
                   {B::StartBeyondHome, -1, "the approach to the print start lies beyond home"},
                   {B::BeyondStart, -2, "the carriage stands beyond the print start"},
                   {B::BeyondTravel, -3, "the pass end lies beyond the carriage's travel"},
                   {B::ShortOfStart, -3, "the carriage stands short of the print start"},
                   {B::EngineRefused, -4, "an engine refused the pass's print parameters"}},
                  "PrintBufferPasses");

    using L = KeLifterCapResult;
    // Refused and timed-out moves share integers across the two phases of capping: -1 for the lift
    // refusal and the missed position, -7 for both timeouts.
    CheckTable<L>({{L::Done, 1, "the heads are capped or uncapped"},
                   {L::LiftRefused, -1, "the lifter's move up was refused"},
                   {L::LiftStopped, -2, "the lifter's move up was stopped"},
                   {L::LiftTimedOut, -7, "the lifter did not come up in time"},
                   {L::NotUp, -3, "the lifter does not read up"},
                   {L::PositionNotReached, -1, "the carriage did not reach the protected position"},
                   {L::CapRefused, -4, "the lifter's move onto the heads was refused"},
                   {L::CapStopped, -5, "the lifter's move onto the heads was stopped"},
                   {L::CapTimedOut, -7, "the lifter did not reach the heads in time"}},
                  "lifter capping");

    using C = KeScrapeResult;
    // The scraper shows 1 when done, 0 when stopped, and -1 to -3 for a timeout on each leg of its
    // run.
    CheckTable<C>({{C::Done, 1, "the heads are scraped"},
                   {C::Stopped, 0, "the scraper's run to its start was stopped"},
                   {C::StartTimedOut, -1, "the scraper did not reach its start in time"},
                   {C::OutTimedOut, -2, "the scraper did not reach its far end in time"},
                   {C::BackTimedOut, -3, "the scraper did not come back in time"}},
                  "DoScrapHead");
}

// A caller holding only the integer gets the words of every name that shows it in that operation.
TEST(KestrinResults, AnIntegerReadsAsEveryNameOfItsOperation)
{
    // One lookup by bare integer: the operation, the integer a caller holds, and the full text
    // `KeCodeText` must return for them.
    struct Case
    {
        KeOperation operation;
        int code;
        const char* text;
    };
    // Shared integers read as each name's text joined by "; " (`Initialize` -4 gives two texts).
    // An integer no name shows reads "unknown result" with the integer. Names carrying a number
    // show it: `PrintTask` 7 reads "with 7 passes", and -13 reads the pass processor's -3 (-13
    // plus 10). A nested result is prefixed with the inner operation's words and ": ", as in
    // `CleanHead` 1.
    const Case cases[] = {
        {KeOperation::Initialize, 0, "the printer is initialised"},
        {KeOperation::Initialize, -4, "the link to a head board in use is down; or the motion card did not initialise"},
        {KeOperation::Initialize, -1, "no board is loaded (the device layer's -1)"},
        {KeOperation::Initialize, -3, "the board's DSP restart was refused"},
        {KeOperation::FiberReConnect, 1, "the fibre link and the boards behind it are back"},
        {KeOperation::FiberReConnect, -7, "the fire width was refused twice"},
        {KeOperation::FiberReConnect, -3, "unknown result -3"},
        {KeOperation::PrintTask, 7, "the job started with 7 passes"},
        {KeOperation::PrintTask, -3, "the printer is not initialised"},
        {KeOperation::PrintTask, -9,
         "the operator declined a run without image data; or the heads' gray mode was refused"},
        {KeOperation::PrintTask, -13, "the pass processor's job start failed with -3"},
        {KeOperation::PrintTask, -10, "the pass processor's job start failed with 0"},
        {KeOperation::PrintTask, -21,
         "the print thread did not start; or the pass processor's job start failed with -11; or the pass motion's "
         "job set-up failed: the pass count is not in the pass table"},
        {KeOperation::PrintTask, -24,
         "the pass processor's job start failed with -14; or the pass motion's job set-up failed: the print start "
         "lies beyond the carriage's zero"},
        {KeOperation::PrintTask, -5, "unknown result -5"},
        {KeOperation::PrintJob, 0, "the job ended without error"},
        {KeOperation::PrintJob, -12,
         "the print engines did not finish the previous pass; or the media feed between passes failed; or the "
         "print move of a pass failed"},
        {KeOperation::PrintJob, -18,
         "the cleaning before the job failed; or the cleaning during the job failed or left the heads unsafe"},
        {KeOperation::PrintJob, -13, "a pass's data was not sent to the board"},
        {KeOperation::PrintJob, -9, "the board did not take a pass's data and did not come back"},
        {KeOperation::PrintJob, -4, "the pass processor could not prepare a pass (-4)"},
        {KeOperation::PrintPHStatus, -6, "capping failed"},
        {KeOperation::PrintPHStatus, -7, "unknown result -7"},
        {KeOperation::CleanHead, 1, "the heads are cleaned; or the wipe cleaning: the heads are wiped"},
        {KeOperation::CleanHead, -2,
         "the wipe cleaning: a move at the station was stopped; or the wipe cleaning: the heads did not go down to "
         "the wipe height"},
        {KeOperation::WipeClean, 0,
         "the heads are too low and did not go up; or the carriage did not reach the station; or the purge failed; "
         "or the move to the cleaning row was stopped; or the table did not reach the cleaning row; or the heads did "
         "not go back up after the wipe"},
        {KeOperation::LiftClean, 0, "the heads are purged and wiped"},
        {KeOperation::LiftClean, 1, "unknown result 1"},
        {KeOperation::KeyPurge, -5, "the heads went up and are still too low"},
        {KeOperation::CleanMecBackZero, -2, "a station axis stopped short of home four times"},
        {KeOperation::CleanHead_JapanRicoh, -12, "the lifter did not go up to the wipe height"},
        {KeOperation::CleanHead_JapanRicoh, -6,
         "the station did not home before the cleaning: the wiper's repeated move was refused; or the station did "
         "not home after the cleaning: the wiper's repeated move was refused"},
        {KeOperation::CleanHead_JapanRicoh, 0,
         "the cleaning was stopped; or the station did not home before the cleaning: the station's homing was "
         "stopped; or the station did not home after the cleaning: the station's homing was stopped"},
        {KeOperation::CleanHead_JapanRicoh, -13, "unknown result -13"},
        {KeOperation::RollClipClean, -2,
         "the wiper does not read home; or the heads are too low and did not go up; or the heads did not go down to "
         "the wipe height"},
        {KeOperation::RollClipClean, -5, "unknown result -5"},
        {KeOperation::Capping, -1,
         "the carriage is not homed; or the carriage did not reach the capping position; or the table did not come "
         "back to its zero row"},
        {KeOperation::Capping, -4, "the heads did not go up off the cap"},
        {KeOperation::HeightDetect, -9, "the height reading did not change"},
        {KeOperation::HeightDetect, -6, "the detection was stopped; or the carriage did not reach the medium in time"},
        {KeOperation::HeightDetect, -7, "unknown result -7"},
        {KeOperation::Homing, -9,
         "the heads did not come off the cap before the carriage homing; or the zero search did not end in time; or "
         "the zero search ended without both zero signals"},
        {KeOperation::Homing, -371, "the reset check failed with -1"},
        {KeOperation::Homing, -20, "unknown result -20"},
        {KeOperation::CheckHomePosition, -1,
         "the carriage did not reach home; or the table did not come back to its zero row; or the way home was "
         "cancelled; or the way home did not end in time"},
        {KeOperation::MeasureMaterial, -2,
         "the edge scan failed: the count of pieces is not one the edge buffers hold; or the edge scan failed: the "
         "carriage came to rest with no edge found; or the edge scan failed: the scan was cancelled"},
        {KeOperation::MeasureMaterial, -6, "the heads were too low and did not come off the cap"},
        {KeOperation::RsReciveDataPacket, -2, "the request to send the last packet again was not written"},
        {KeOperation::PrintBufferPasses, -3,
         "the pass end lies beyond the carriage's travel; or the carriage stands short of the print start"},
        {KeOperation::LifterCapping, -7,
         "the lifter did not come up in time; or the lifter did not reach the heads in time"},
        {KeOperation::DoScrapHead, -4, "unknown result -4"},
    };
    // A failure message names the operation by its integer and the code looked up, so the failing
    // case can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(KeCodeText(c.operation, c.code), c.text) << int(c.operation) << " " << c.code;
}
