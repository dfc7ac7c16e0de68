#pragma once
// The machine operations that run behind the wait dialog, and how the core asks for one (or asks the operator a
// question) without knowing the main window: the main window installs a CAppDialogs on the application object.
#include "platform/ui/uitypes.h"

// The machine operations of the wait dialog.
enum MachineOp : UINT {
    kOpNone = 0,
    kOpDetect = 1,      // thickness detection; success: result >= 0
    kOpHeightZero = 2,  // carriage height to zero
    kOpHeightPrint = 3, // carriage height to the print height
    kOpMoveTo = 4,      // carriage and media to a position, waited for
    kOpHeightMove = 5,  // relative carriage-height move, millimetres
    kOpCap = 6,         // cap the heads
    kOpUncap = 7,       // uncap the heads
    kOpHeightFlash = 8, // carriage height to the flash height
    kOpClean = 9,       // head cleaning
    kOpWaitAxes = 10,   // wait until X and Y stand still
};

// The extra values of an operation.
struct MachineOpParams
{
    UINT op = kOpNone;
    int detectModeSwitch = 0; // operation 1: 0 asks mode 1, non-zero mode 0
    UINT cleanMode = 0;       // operation 9
    int targetX = 0, targetY = 0;
    float distance = 0; // millimetres
};
// What an operation behind the wait dialog came to: the operation's result and the dialog's cancel flag
// (non-zero: it failed or the operator cancelled it).
struct MachineOpOutcome
{
    int result = 0;
    int cancelled = 1;
    bool Succeeded() const { return cancelled == 0; }
};

// The media-thickness dialog before a print: the values it starts from.
struct MediaThicknessAsk
{
    float thicknessMm = 0;  // the media thickness
    float printGapMm = 0;   // the print gap above the medium
    float searchMm = 0;     // how far up the detection searches
    BOOL moveMedia = FALSE; // the task asks the media to be moved into place
};
// The measured media as the measurement result dialog shows it and the operator leaves it.
struct MaterialInfoAsk
{
    float edgeMm = 0;
    float widthMm = 1.0f;
    float thicknessMm = 50.0f;
    BOOL thicknessMeasured = FALSE; // the thickness field can be edited
};

class CAppDialogs
{
  public:
    virtual ~CAppDialogs() = default;
    // The skinned message box with the text of textId; the button the operator chose.
    virtual INT_PTR AskMsgBoxID(UINT textId, UINT type) = 0;
    // Runs the operation behind the modal wait dialog with the wait text textId.
    virtual MachineOpOutcome RunMachineOp(const MachineOpParams& params, UINT textId) = 0;
    // The media-thickness dialog; TRUE only when the operator ended it with OK.
    virtual BOOL AskMediaThickness(const MediaThicknessAsk& values) = 0;
    // The measurement result dialog over values; TRUE when the operator ended it with OK, values then as left.
    virtual BOOL AskMaterialInfo(MaterialInfoAsk& values) = 0;
    // The work-ready dialog before the next job: TRUE on OK with the dialog's value; FALSE (nothing shown) by
    // default.
    virtual BOOL RunWorkReadyDialog(UINT* value)
    {
        (void)value;
        return FALSE;
    }
    // Ends the message boxes now up as their No or Cancel would (an exit that cannot wait for an answer); the
    // count ended. None by default.
    virtual int EndOpenQuestions() { return 0; }
};
