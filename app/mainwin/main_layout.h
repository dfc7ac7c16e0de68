#pragma once
// The main window's geometry and its small rules as functions of their inputs, so that they are checked as tables
// without a window: where the toolbar, the move pad, the message area, the small buttons, the connection picture
// and the status band go for a frame's work area; which buttons a job state enables; the texts of the position
// displays and of the ink warning.
#include <array>
#include <cstdint>
#include <string>

#include "app/core/machine_monitor.h"
#include "platform/ui/uitypes.h"

namespace mainwin {

// Command ids of the main window's buttons and controls.
constexpr UINT kIdTabStrip = 13000;
constexpr UINT kIdMenu = 13001, kIdMessage = 13002, kIdLeft = 13003, kIdRight = 13004, kIdFeedOut = 13005,
               kIdFeedIn = 13006, kIdEdgeFind = 13007, kIdFlash = 13008, kIdClean = 13009, kIdHome = 13010,
               kIdStopMove = 13011, kIdStartFirst = 13012, kIdPrint = 13013, kIdStop = 13014, kIdShove = 13015,
               kIdRecords = 13016, kIdCapping = 13017, kIdExit = 13018;
// Commands without a control: the double-print dialog, the tile-line and Y/X-run buttons (no windows).
constexpr UINT kIdDoublePrint = 13019, kIdTcmLine = 13020, kIdYXRun = 13021;
constexpr UINT kIdInkCtrl = 118, kIdXPos = 113, kIdY1Pos = 114, kIdY2Pos = 115, kIdRunInfo = 116;

// The toolbar row, in its order from the left.
enum ToolbarSlot {
    kTbPrint,
    kTbStop,
    kTbEdgeFind,
    kTbFlash,
    kTbShove,
    kTbClean,
    kTbCapping,
    kTbHome,
    kTbExit,
    kTbSlots
};
constexpr std::array<UINT, kTbSlots> kToolbarIds = {kIdPrint, kIdStop,    kIdEdgeFind, kIdFlash, kIdShove,
                                                    kIdClean, kIdCapping, kIdHome,     kIdExit};
constexpr int kToolbarButtonW = 80, kToolbarButtonH = 90, kToolbarPitch = 100, kToolbarLeft = 140, kToolbarAbove = 100;

// The button set: bits 8..11 of the configuration option word.
struct ButtonSet
{
    bool clean = false;    // the clean (or roll/flat) button and the Shove button
    bool capping = false;  // the capping button
    bool edgeFind = false; // the edge-find button
    bool pauseOnMediaFault = false;
};
ButtonSet ButtonSetOf(uint32_t configOptions);

// Which optional buttons exist: the button set, and on machine type 1 with roll mode the roll/flat button.
struct CreatedButtons
{
    bool edgeFind = false, clean = false, shove = false, capping = false;
};
CreatedButtons ButtonsCreated(const ButtonSet& set, bool rollModeSupported, uint32_t machineType);

struct MainLayout
{
    CRect checkList;   // the frame's error-message box inset 5 left, top and right: the start-up check list
    CRect menuButton;  // 120 x 120
    CRect messageArea; // the message line; the print records window docks on it
    CRect recordsButton, helpButton;
    CRect connection;                      // the connection picture, 45 x 28
    std::array<CRect, kTbSlots> toolbar{}; // empty for a button that does not exist
    CRect left, stopMove, right, feedOut, feedIn;
    // The run-information panel: two rows under the message line, from right of the menu button to the
    // connection picture's right edge.
    CRect runInfo;
};
// work: the frame's work area; errBox: its error-message box.
MainLayout LayoutMainWindow(const CRect& work, const CRect& errBox, int toolbarOffset, const CreatedButtons& created);
// The rectangle the connection picture is drawn in (what a change of the connection state redraws).
CRect ConnectionRect(const CRect& work);

// The status band inside the frame's ink-message box: the X display at its top-left corner inset 5, 130 wide
// and one row high; the Y1 and Y2 displays in rows of 25 below it, shown only when the X display's left edge lies
// right of x = 500; the ink control 5 right of and 30 below the last row's top-left corner at its fitting size.
struct StatusBandLayout
{
    CRect x, y1, y2;
    bool yShown = false;
    CRect ink;
};
constexpr int kPosDisplayW = 130, kPosRowH = 25;
StatusBandLayout LayoutStatusBand(const CRect& inkBox, CSize inkFit);

// Connection picture: 0 connected, 1 not connected, 2 connected to a board with the extended-device flag.
int ConnectionPicture(bool connected, int extendedDevice);

// The buttons a job state (0 idle, 1 printing, 2 paused) enables, and the print button's look.
struct ButtonStates
{
    bool move = false;    // left, right, feed out, feed in
    bool machine = false; // flash, clean/roll, home, stop move, capping, Shove
    bool edgeFind = false;
    bool stop = false;
    bool print = true;
    std::array<UINT, 4> printImages{};
    UINT printText = 0;
};
ButtonStates ButtonsForState(int state, bool headsUncapped, uint32_t machineType);

// "X:%06d        " of 80,000,000 minus the carriage count: home reads 0.
std::string XPositionText(uint32_t carriageCount);
// "Y1:%05d        " (which 1) or "Y2:..." of trunc(raw x 10 / 48) dots in whole millimetres at the Y resolution.
std::string YPositionText(int which, int raw, float yDpi);
// The ink warning: "Ink Full!" for the ink-full mask 0x10000, else format (with one %s) of the channels "#n"
// joined by ","; empty when no channel 0..15 is set.
std::string InkWarningText(uint32_t mask, const std::string& format);

// The texts of the window by id.
namespace text {
constexpr UINT kRowStart = 51600, kRowBoard = 125, kRowConfig = 51601, kRowParams = 51608, kRowInit = 51609;
constexpr UINT kRowShutdown = 51692, kRowStopMoves = 51667, kRowPark = 51668, kRowDone = 51669;
constexpr UINT kExitQuestion = 51629, kExitWhilePrinting = 51630, kReconnecting = 127, kInkWarningFormat = 51702;
constexpr UINT kInkSupplyQuestion = 51778, kClean = 118, kHeightToPrint = 51749, kUncap = 51809, kCap = 51810;
constexpr UINT kContinueRefused = 997, kHomeFailed = 50, kRoll = 51790, kFlat = 51791;
constexpr UINT kAlarm2 = 51646, kAlarm3 = 51647, kAlarm4 = 51648;
} // namespace text
// The text of id through the resource chain ("" when there is none).
CString LoadedText(UINT id);

} // namespace mainwin
