#pragma once
// The simulated printer set up as one machine profile: the parameter block of the profile (applied as the
// driver's parameter set-up would), and the board and machine of the profile's scenario file, whose travel,
// limits, zero signal and media match it. A test
// is parameterised by the profile's name ("S-small" ...).
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "jobdriver/testing/machine_profile.h"
#include "sim/machine_scenario.h"

#include <string>

class KestrinProfileSim : public KestrinSim, public ::testing::WithParamInterface<std::string>
{
  public:
    // The board and machine come from the profile's scenario file, as for a program run on the simulated printer.
    KestrinProfileSim() : profile(*FindMachineProfile(GetParam()))
    {
        std::vector<std::string> problems;
        scenarioOk = ParseSimScenario(ProfileScenarioText(profile), scenario, problems);
        machineConfig = SimMachineConfigOf(scenario);
    }

    // The profile's parameter block in force, then the machine side of the parameter set-up.
    void SetUpProfileParameters()
    {
        FillProfileParam(profile, context.Param());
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
    bool scenarioOk = false;
};
