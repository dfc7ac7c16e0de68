#pragma once
// Stations: the cleanings at stations with axes of their own. The station axes (1 wiper, 2 cap, 3 UV shade, 4
// scraper lifter) run on the carriage's pulse generator, so after they ran the selection is cleared and the
// carriage's motion set-up put back before the carriage moves. The per-head purge and wipe prints the purge pattern
// on the way home; the roll-clip wipes drive the roll clip through the device layer. Stands on capping, the head
// cleaning (the clean position, the high flash), ink (the idle flash, the wipe strokes) and the motion
// configuration.
#include "jobdriver/machine/internal/context.h"

#include <cstdint>
#include <vector>

class CCapping;
class CCleaning;
class CInk;
class CMotion;

class CStations
{
  public:
    CStations(const KeMachineContext& context, KeMachineState& state, CCapping& capping, CCleaning& cleaning, CInk& ink,
              CMotion& motion)
        : m_context(context), m_state(state), m_capping(capping), m_cleaning(cleaning), m_ink(ink), m_motion(motion)
    {
    }

    // The station axes home in the order lifter, cap, UV shade (withShade), wiper: 1 all home; 0 aborted; -1
    // lifter, -3/-4 cap, -5/-6 wiper, -7 shade move failed; -2 a move stopped short a fourth time. The carriage's
    // own motion set-up is back after it.
    int CleanMecBackZero(int* abort, int withShade);
    // The purge outputs of the groups in groupMask and the pump for the purge time, then the settle wait.
    void DoJapanRicohPurge(unsigned groupMask, int* abort);
    // Lifter and wiper at the station, heads within one head span sharing a purge, then the purge pattern printed
    // on the way home: 1 done; 0 aborted; -10 print height, -11 start, -14 wipe start, -15 next head not reached;
    // -12 the lifter's move failed; or CleanMecBackZero's failure.
    int CleanHead_JapanRicoh(int* abort, unsigned groupMask);
    // The roll-clip wiper at the capping position, heads chosen by colour code: 0 done; -1 the roll clip not home,
    // -2 height, -3 purge aborted, -4 start not reached, -8 capping position not reached.
    int CleanHead_VeskaSc2(int* abort, unsigned colourMask);
    // The same station with the roll clip moved directly: 0 done; -1, -6 aborted homing the roll clip, -2 the wiper
    // not home, -3 purge aborted, -4 clean position not reached, -7 a wipe stopped, -8 capping position not reached.
    int CleanHead_VeskaSc(int* abort, unsigned unused = 0);
    // After the purge of those two: with wipe strokes, the strokes and the flash after them end the cleaning
    // (false); without, the purge settles (false when aborted).
    bool StrokeOrSettleAfterPurge(int* abort);
    // Wiper passes over its home sensor: 1 done; 0 refused, aborted or over 100 s.
    int CleanRollClipRun(unsigned passes, int* abort);
    // The roll clip to its home: the wiper's home state once there, else 0.
    int CleanRollClipBackZero(int* abort);

    // One driver board of the station cleanings' head list: the first index of the channel map (group) and the
    // board's X offset from the smallest.
    struct StationHead
    {
        int group = 0;
        int offset = 0;
    };
    // The head list of the groups in groupMask (by colour code when byColourCode, every group when allGroups),
    // sorted by X offset; outputMask gets the purge outputs of the colour codes chosen, smallest the smallest offset.
    std::vector<StationHead> StationHeadList(unsigned groupMask, bool byColourCode, bool allGroups,
                                             uint32_t* outputMask, int* smallest) const;
    // The carriage to the next head's place x at a station, unless x lies within one head span of lastX, the last
    // place cleaned: 1 there (lastX becomes x), 0 passed over, -1 the carriage did not arrive.
    int StepToStationHead(int x, int& lastX);
    // Clears the station-axis selection and puts the carriage's motion set-up back on the shared pulse generator.
    void ReleaseStationAxes();

  private:
    const KeMachineContext& m_context;
    KeMachineState& m_state;
    CCapping& m_capping;
    CCleaning& m_cleaning;
    CInk& m_ink;
    CMotion& m_motion;
};
