#pragma once
// The simulated printer set up as one machine profile: the parameter block of the profile (applied as the
// driver's parameter set-up would) and the machine whose travel, limits, zero signal and media match it. A test
// is parameterised by the profile's name ("S-small" ...).
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "jobdriver/testkit/machine_profile.h"

#include <string>

class KestrinProfileSim : public KestrinSim, public ::testing::WithParamInterface<std::string>
{
  public:
    KestrinProfileSim() : profile(*FindMachineProfile(GetParam())) { machineConfig = ProfileMachineConfig(profile); }

    // The profile's parameter block in force, then the machine side of the parameter set-up.
    void SetUpProfileParameters()
    {
        FillProfileParam(profile, KeParam());
        ke.SetMachineParameter(0);
    }
    // Connect, the profile's parameters, InitKestrin; the board's logs cleared after. InitKestrin's result.
    int InitialiseProfile()
    {
        if (!Connect()) return 1;
        SetUpProfileParameters();
        const int result = ke.InitKestrin();
        ClearLogs();
        return result;
    }

    MachineProfile profile;
};
