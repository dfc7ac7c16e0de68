#pragma once
// The machine's subsystems on a context of the test's own: the recording fake's table, a parameter block, printer
// information, module state and microcontrollers' client that are not the process's (at their load values), a
// scripted host and recording peers, on virtual time. Nothing installs the fake or resets the process: a call that went
// past the context would reach the real device layer and miss the fake.
#include "board/brindle/testing/brindle_fake.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/recording_peers.h"
#include "jobdriver/testing/scripted_host.h"
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <memory>

class MachineFake : public ::testing::Test
{
  protected:
    MachineFake()
    {
        SetPrintParamLoadDefaults(*param);
        SetPrinterInfoLoadValues(*info);
    }

    // The context over the test's own records, host and microcontrollers' client (host: another of the test's).
    KeMachineContext Context(CKestrinHost* other = nullptr)
    {
        return KeMachineContext{&fake.Api(), param.get(), info.get(), &module, other ? other : &host, &mcu};
    }

    CVirtualClock clock;
    CClockScope scope{clock};
    CBrindleFake fake;
    CScriptedHost host;
    std::unique_ptr<tag_PRINT_PARAM> param = std::make_unique<tag_PRINT_PARAM>();
    std::unique_ptr<tag_Printer_Info> info = std::make_unique<tag_Printer_Info>();
    KeModuleState module;
    CMcuVTObj mcu{KeMachineContext{&fake.Api(), param.get(), info.get(), &module, &host}};
    CRecordingPeers peers;
    CKeMachine machine{Context(), peers};
};
