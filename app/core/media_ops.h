#pragma once
// CMediaOps: the media on the machine: its thickness by the height detector or as given, the heads to the print
// height over it, the check before a print and the measurement of its edges. The operations run behind the wait
// dialog and the questions go to the operator through the window links; the values land in the printer settings'
// block and the driver's current one.
// UI thread only.
#include "app/core/error_report.h"
#include "platform/ui/uitypes.h"

class CMachineOps;
class CPrinterSettings;
class CWindowLinks;
class CMachineConfig;

class CMediaOps
{
  public:
    // The media of the driver of machine, stored in settings, on the machine program describes; operations and
    // questions through links, a failed measurement reported through report. Each outlives the media operations.
    CMediaOps(CMachineOps& machine, CPrinterSettings& settings, const CMachineConfig& machineConfig,
              CWindowLinks& links, ErrorReport report)
        : m_machine(machine), m_settings(settings), m_machineConfig(machineConfig), m_links(links),
          m_report(std::move(report))
    {
    }
    CMediaOps(const CMediaOps&) = delete;
    CMediaOps& operator=(const CMediaOps&) = delete;

    // The media thickness by the height detector: the height axis to zero, the detector over its position, the
    // detection, then the thickness from where it triggered into both parameter blocks and the heads back to the
    // print height. FALSE as soon as a step fails.
    BOOL DetectThickness();
    // Stores mm as the media thickness in both blocks and runs the heads to the print height over it; TRUE when
    // that operation came back with the move done.
    BOOL SetThickness(float mm);
    // On a machine with a carriage-height axis, the heads to the print height when the carriage is at home. TRUE.
    BOOL ResetCarriageHeight();
    // Before a print on machine types 1 and 2, the thickness checked by detection (mode not 0) until the
    // operator takes it (Yes) or gives up (Cancel); FALSE when the job is not to print.
    BOOL CheckBeforePrint(UINT flag, int mode);
    // Measures the media's edges with the carriage detector, shows the result for the operator to confirm, and on
    // OK stores it (the thickness too with bThickness). FALSE when the measurement failed (reported) or the
    // operator cancelled.
    BOOL Measure(BOOL bThickness);

  private:
    CMachineOps& m_machine;
    CPrinterSettings& m_settings;
    const CMachineConfig& m_machineConfig;
    CWindowLinks& m_links;
    ErrorReport m_report;
};
