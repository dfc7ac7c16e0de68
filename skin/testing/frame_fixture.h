#pragma once
// What the framed dialog's tests share: solid frame sets of distinct colours and sizes, a framed dialog made from
// a template in memory at an exact pixel size, and pictures drawn by DrawDialog.
#include <memory>
#include <vector>

#include "platform/ui/resource.h"
#include "skin/qvdialogex.h"
#include "skin/testing/skin_fixture.h"

namespace skin_test {

// One frame set: the sizes of the nine parts and the colour of each (solid images).
struct FrameSet
{
    CSize size[qvframe::kParts];
    COLORREF colour[qvframe::kParts];
};
// Two sets with every size different from its neighbours', colours distinct from each other and from white. In set
// B the tiled parts reach past their neighbours (taller top-middle and bottom-middle, wider sides), so a tile that
// ran past its rectangle would show.
const FrameSet& FrameSetA();
const FrameSet& FrameSetB();
// Gives the dialog the set's nine images (solid pictures).
void ApplyFrame(CQVDialogEx& dlg, const FrameSet& set, bool withTopRow = true);

// A new solid picture.
HBITMAP Solid(int cx, int cy, COLORREF colour);

// A modeless top-level dialog template with a caption and the given controls (in dialog units); tests give the
// window its exact pixel size with MoveWindow after creating it.
CDialogTemplate FrameTemplate(UINT id, std::vector<CDlgItemTemplate> items = {});

// Draws the dialog (with or without a window) into a new picture of W x H through a memory device context.
std::unique_ptr<CBitmap> DrawToPicture(CQVDialogEx& dlg, int cx, int cy);

} // namespace skin_test
