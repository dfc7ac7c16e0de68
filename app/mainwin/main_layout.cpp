/*
 * Turns configuration bits and box rectangles into the main window's button sets, control
 * rectangles and status texts, keeping no state between calls. ButtonSetOf reads the option bits,
 * ButtonsCreated decides which optional buttons exist, and LayoutMainWindow packs the toolbar from
 * those flags. Every other control sits at fixed offsets from the work area or another box.
 */
#include "app/mainwin/main_layout.h"

#include "common/record_flags.h"
#include "common/units.h"

#include <cstdio>

namespace mainwin {

ButtonSet ButtonSetOf(uint32_t configOptions)
{
    ButtonSet s;
    s.clean = (configOptions & config_opt::kCleaning) != 0;
    s.capping = (configOptions & config_opt::kCapByHeight) != 0;
    s.edgeFind = (configOptions & config_opt::kMediaDetection) != 0;
    s.pauseOnMediaFault = (configOptions & config_opt::kMediaMonitor) != 0;
    return s;
}

CreatedButtons ButtonsCreated(const ButtonSet& set, bool rollModeSupported, uint32_t machineType)
{
    CreatedButtons c;
    c.edgeFind = set.edgeFind;
    // The clean button is also created on machine type 1 when roll mode is supported, while shove
    // follows the cleaning option alone.
    c.clean = set.clean || (rollModeSupported && machineType == 1);
    c.shove = set.clean;
    c.capping = set.capping;
    return c;
}

CRect ConnectionRect(const CRect& work)
{
    return CRect(work.right + 200, work.bottom + 6, work.right + 245, work.bottom + 34);
}

MainLayout LayoutMainWindow(const CRect& work, const CRect& errBox, int toolbarOffset, const CreatedButtons& created)
{
    MainLayout l;
    l.checkList = CRect(errBox.left + 5, errBox.top + 5, errBox.right - 5, errBox.bottom);
    l.menuButton = CRect(CPoint(15, work.bottom - 50), CSize(120, 120));
    l.messageArea = CRect(work.left, work.bottom + 6, work.right + 110, work.bottom + 30);
    l.recordsButton = CRect(CPoint(work.right + 120, work.bottom + 6), CSize(24, 24));
    l.helpButton = CRect(CPoint(work.right + 160, work.bottom + 6), CSize(24, 24));
    l.connection = ConnectionRect(work);

    const bool exists[kTbSlots] = {true, true, created.edgeFind, true, created.shove, created.clean, created.capping,
                                   true, true};
    // Slots pack left to right: a missing button takes no room and keeps a default rect, so
    // without edge-find, slot 3 sits where slot 2 would have.
    int x = toolbarOffset + kToolbarLeft;
    for (int i = 0; i < kTbSlots; ++i) {
        if (!exists[i]) continue;
        l.toolbar[i] = CRect(CPoint(x, work.top - kToolbarAbove), CSize(kToolbarButtonW, kToolbarButtonH));
        x += kToolbarPitch;
    }

    const CSize pad(65, 65);
    l.left = CRect(CPoint(work.right + 40, work.top - 34), pad);
    l.stopMove = CRect(CPoint(work.right + 110, work.top - 34), pad);
    l.right = CRect(CPoint(work.right + 180, work.top - 34), pad);
    l.feedOut = CRect(CPoint(work.right + 115, work.top - 104), CSize(62, 65));
    l.feedIn = CRect(CPoint(work.right + 115, work.top + 36), CSize(62, 65));
    // Under the message line's row, clear of the menu button and of the page above it.
    const int runTop = l.connection.bottom + 2;
    l.runInfo = CRect(l.menuButton.right + 5, runTop, l.connection.right, runTop + 2 * kPosRowH);
    return l;
}

StatusBandLayout LayoutStatusBand(const CRect& inkBox, CSize inkFit)
{
    StatusBandLayout s;
    const CPoint at(inkBox.left + 5, inkBox.top + 5);
    s.x = CRect(at, CSize(kPosDisplayW, kPosRowH));
    s.y1 = CRect(CPoint(at.x, at.y + kPosRowH), CSize(kPosDisplayW, kPosRowH));
    s.y2 = CRect(CPoint(at.x, at.y + 2 * kPosRowH), CSize(kPosDisplayW, kPosRowH));
    // The Y rows count as shown only when the box starts right of x 500; the ink box then goes 5
    // right of and 30 below the second Y row's top, else the X row's.
    s.yShown = s.x.left > 500;
    const CRect& lastRow = s.yShown ? s.y2 : s.x;
    s.ink = CRect(CPoint(lastRow.left + 5, lastRow.top + 30), inkFit);
    return s;
}

int ConnectionPicture(bool connected, int extendedDevice)
{
    if (!connected) return 1;
    // A connected device with an extended device number above 0 gets picture 2.
    return extendedDevice > 0 ? 2 : 0;
}

ButtonStates ButtonsForState(int state, bool headsUncapped, uint32_t machineType)
{
    ButtonStates b;
    // Moving needs a state other than 1 and uncapped heads; edge finding needs state 0 and a
    // machine type other than 1.
    b.move = state != 1 && headsUncapped;
    b.machine = state != 1;
    b.edgeFind = state == 0 && machineType != 1;
    b.stop = state != 0;
    b.print = true;
    // State 1 picks one image set and text id; every other state shares another image set, with a
    // text id that differs for state 0.
    if (state == 1) {
        b.printImages = {255, 255, 255, 254};
        b.printText = 51673;
    } else {
        b.printImages = {238, 238, 238, 237};
        b.printText = state == 0 ? 51460 : 51675;
    }
    return b;
}

std::string XPositionText(uint32_t carriageCount)
{
    char text[64];
    // The count is shown subtracted from 80000000: a count of 79990000 prints X:010000, padded to
    // six digits and followed by spaces.
    std::snprintf(text, sizeof text, "X:%06d        ", int(80000000u - carriageCount));
    return text;
}

std::string YPositionText(int which, int raw, float yDpi)
{
    // Scales raw by 10/48, truncating, in 64 bits so the product cannot overflow; raw 480 gives
    // 100 dots before conversion to millimetres at yDpi.
    const int dots = int(int64_t(raw) * 10 / 48);
    char text[64];
    std::snprintf(text, sizeof text, which == 1 ? "Y1:%05d        " : "Y2:%05d        ", DotsToWholeMm(dots, yDpi));
    return text;
}

CString LoadedText(UINT id)
{
    CString s;
    (void)s.LoadString(id);
    return s;
}

std::string InkWarningText(uint32_t mask, const std::string& format)
{
    // A mask equal to kInkFullMask returns the fixed text before any bit is listed.
    if (mask == kInkFullMask) return "Ink Full!";
    std::string list;
    // Only bits 0 to 15 are listed, as 1-based numbers: mask 0x5 gives #1,#3.
    for (int i = 0; i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        if (!list.empty()) list += ",";
        list += "#" + std::to_string(i + 1);
    }
    // With no listed bit, the result is empty whatever the format.
    if (list.empty()) return {};
    std::string out;
    const size_t at = format.find("%s");
    // A format without %s is returned unchanged, dropping the list; otherwise only the first %s is
    // replaced.
    if (at == std::string::npos) return format;
    return format.substr(0, at) + list + format.substr(at + 2);
}

} // namespace mainwin
