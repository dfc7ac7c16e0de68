#pragma once
// Head cleaning. CleanHead is the cleaning the system uses (the operator's clean command and the print thread's
// periodic clean); the other sequences are complete cleanings for particular kinds of station. They are built
// from a purge (the ink pump on for the purge time), a settle wait, a wipe (the wiper on while the carriage or the
// table strokes over it) and the high flash into the station; the clean option bits choose among them.
//
// The cleanings block on the caller's thread; abort is a flag another thread may set (null: never aborted), only
// ever read. Where a wipe runs, an Escape toggle ends it. Stands on capping, homing, media and ink.
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

class CCapping;
class CHoming;
class CInk;
class CMedia;

class CCleaning final : public IKeCleaning
{
  public:
    CCleaning(const KeMachineContext& context, KeMachineState& state, CCapping& capping, CHoming& homing, CMedia& media,
              CInk& ink)
        : m_context(context), m_state(state), m_capping(capping), m_homing(homing), m_media(media), m_ink(ink)
    {
    }

    // The cleaning in use, by the machine kind: 1 done (on a table machine the table cleaning's result), 0 the
    // carriage did not reach the clean position, the abort flag was set or Y could not be put back.
    int CleanHead(int* abort, int unused, unsigned headGroupMask) override;
    // A table machine's station at the capping position: 1 done; 0 failed or aborted; -2 a move failed or aborted.
    int CleanHead_Veska(int* abort, unsigned unused = 0);
    // Cleaning into the capping station: 1 done; 0 failed.
    int CleanHead_Capping(int* abort, int unused1 = 0, unsigned unused2 = 0);
    // A purge with the heads lifted above zero: 0 done; -2 not at the clean position; -3 lift failed; -4 the
    // heads could not go back to their start height.
    int CleanHead_Gastrel(int* abort, int unused1 = 0, unsigned unused2 = 0);
    // The tile printer's cleaning: purge into the cap, wipe by carriage strokes. 1 done; 0 failed or aborted.
    int CleanHead_VeskaTcm(int* abort, unsigned unused = 0);
    // The high flash into the station, with checkHome after sending the carriage home. 1 flashed; 0 not flashed
    // (not at home, head voltages not confirmed, the flash height not reached, a frequency of 0).
    int HighFlashJet(int* abort, int checkHome) override;
    // A wiper that runs by itself under the resting heads: 1 done; 0 failed; -2 a move failed or aborted.
    int CleanHead_STD_WIPE(int* abort, unsigned unused = 0);
    // A cap-stack station the operator ends with the manual Y-start key: 1 done; -1 not at the clean position;
    // -2 a move failed or aborted; -3 print height not reached; -4, -5 the heads not safe to travel.
    int CleanHead_YorselPondrel(int* abort);

    // The pump on for the purge time, polled every pollMs: false when the abort flag ended it (the pump is off).
    bool PurgeFor(int* abort, int pollMs);
    // Feed back to zero, the purge and the settle wait (at most 10 s): 1, 0 failed or aborted.
    int PurgeAtYZero(int* abort);
    // The heads down to the wipe height; a failure or an abort lifts them to zero. 1, else 0.
    int LowerToWipeHeight(int* abort);
    // Polls until X and Y stand: false (everything stopped) when the abort flag was set.
    bool WaitXYOrStop(int* abort);
    // X position of the clean position.
    int CleanX() const;

  private:
    const KeMachineContext& m_context;
    KeMachineState& m_state;
    CCapping& m_capping;
    CHoming& m_homing;
    CMedia& m_media;
    CInk& m_ink;
};
