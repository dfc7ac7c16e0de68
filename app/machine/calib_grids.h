#pragma once
// The cell painters of the machine pages' owner-painted grids: a header cell on a picture chosen by the cell's
// height, and a value cell in a colour with its text in the inverse colour.
#include "platform/ui/gdi.h"

// Header cell pictures of the language pack, by the height of the cell they fill.
constexpr UINT kHeaderCellBitmap40 = 191;   // below 41
constexpr UINT kHeaderCellBitmap60 = 194;   // 41..60
constexpr UINT kHeaderCellBitmap90 = 265;   // 61..90
constexpr UINT kHeaderCellBitmap110 = 193;  // 91..110
constexpr UINT kHeaderCellBitmap130 = 267;  // 111..130
constexpr UINT kHeaderCellBitmap138 = 266;  // 131..138
constexpr UINT kHeaderCellBitmapTall = 327; // above 138
constexpr COLORREF kHeaderCellFrame = RGB(190, 190, 190);

// The picture a header cell of that height is filled with.
UINT HeaderCellBitmap(int height);

// Fills rc with the picture of its height inside a 1-pixel frame and draws text centred on one line in
// textColour; with fontHeight above 0 in "Arial" of that height, else in the font selected into dc.
void DrawHeaderCell(CDC* dc, const RECT* rc, LPCTSTR text, COLORREF textColour, int fontHeight);
// The same with the text loaded by string id.
void DrawHeaderCellId(CDC* dc, const RECT* rc, UINT stringId, COLORREF textColour, int fontHeight);
// Fills rc shrunk by one pixel on each side with background and draws text centred on one line in the inverse
// colour (0xFFFFFF - background).
void DrawValueCell(CDC* dc, const RECT* rc, LPCTSTR text, COLORREF background);
