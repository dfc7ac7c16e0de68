/*
 * Shows a print file's preview, or a task's tiled and cropped layout of it, in a static control,
 * and lets the operator drag a selection over it. When the preview file is missing,
 * ShowFilePreview starts a builder thread whose reports arrive as WM_PREVIEW_PROGRESS;
 * OnPreviewProgress moves the bar and, once the build finishes or fails, loads the file or falls
 * back to the no-preview picture. DrawPicture keeps the bitmap, PlacePicture fits it into the
 * client, and OnPaint renders it all off-screen. A live job's picture comes from CLiveJobPreview
 * through WM_LIVE_PREVIEW while FollowLiveJob has it on.
 */
#include "app/mainwin/large_preview.h"
#include "app/mainwin/preview_selection_sink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "app/controls/velkor_resources.h"
#include "app/core/machine_config.h"
#include "app/mainwin/internal/live_preview.h"
#include "app/mainwin/internal/preview_file.h"
#include "app/mainwin/pic_item.h"
#include "common/record_flags.h"
#include "common/task_records.h"
#include "common/units.h"
#include "platform/ui/resource.h"

namespace {

// Height in pixels of the progress bar laid across the client's bottom while a preview builds.
constexpr int kBarHeight = 16;
// Top-left and bottom-right colours of the frame that Render draws around the client last.
constexpr COLORREF kFrameLight = RGB(160, 160, 160), kFrameDark = RGB(100, 100, 100);

} // namespace

// The source size comes from its bitmap dimension; any non-positive size or a failed creation
// returns null, so the caller keeps its original. Both bitmaps are selected into memory DCs, and
// the old selections are put back before the result is returned.
std::unique_ptr<CBitmap> StretchHalftone(CBitmap& src, int w, int h)
{
    const CSize size = src.GetBitmapDimension();
    auto out = std::make_unique<CBitmap>();
    if (w <= 0 || h <= 0 || size.cx <= 0 || size.cy <= 0 || !out->CreateBitmap(w, h)) return nullptr;
    CDC from, to;
    (void)from.CreateCompatibleDC(nullptr);
    (void)to.CreateCompatibleDC(nullptr);
    CBitmap* oldFrom = from.SelectObject(&src);
    CBitmap* oldTo = to.SelectObject(out.get());
    (void)to.SetStretchBltMode(HALFTONE);
    (void)to.StretchBlt(0, 0, w, h, &from, 0, 0, size.cx, size.cy, SRCCOPY);
    from.SelectObject(oldFrom);
    to.SelectObject(oldTo);
    return out;
}

// Converts the task's millimetre settings into preview pixels by the preview's pixels per
// millimetre: on a 200 x 100 preview of a 100 x 50 mm image, a 10 mm gap becomes 20 pixels across
// and a 5 mm gap 10 pixels down, so 2 x 2 copies make (2 - 1) * 20 + 2 * 200 = 420 by 210.
TaskLayoutPlan PlanTaskLayout(const tag_PRINT_TASKITEM& task, int W, int H)
{
    TaskLayoutPlan plan;
    const tag_PRT_IMAGE_HEAD& info = task.ImageInfo;
    // An image without width, height or resolution has no millimetres to lay the preview out by.
    if (W <= 0 || H <= 0 || info.nXDpi <= 0 || info.nYDpi <= 0) return plan;
    const float widthMm = DotsToMm(info.nWidth, float(info.nXDpi));
    const float heightMm = DotsToMm(info.nHeight, float(info.nYDpi));
    // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones.
    if (!(widthMm > 0) || !(heightMm > 0)) return plan;
    const tag_TASK_SETTINGS& s = task.Settings;
    plan.source = CRect(0, 0, W, H);
    if (s.dwProcFlags & proc_flag::kCrop) {
        // The crop is measured from the preview's bottom-right corner, where the print data start.
        const int right = int(float(W) - float(W) * s.fCropX0 / widthMm);
        const int bottom = int(float(H) - float(H) * s.fCropY0 / heightMm);
        // Example: a crop of 10..60 mm across and 5..30 mm down on that preview gives right 180,
        // bottom 90 and the source (80, 40, 180, 90).
        plan.source = CRect(right - int((s.fCropX1 - s.fCropX0) * float(W) / widthMm),
                            bottom - int((s.fCropY1 - s.fCropY0) * float(H) / heightMm), right, bottom);
    }
    // Without tiling one row of one copy is planned; copiesX keeps the plan's default of 1.
    float copiesY = 1.0f;
    if (s.dwProcFlags & proc_flag::kTiling) {
        plan.gapX = int(float(W) * s.fGapX / widthMm);
        plan.gapY = int(float(H) * s.fGapY / heightMm);
        plan.copiesX = s.fRepeatX;
        copiesY = s.fRepeatY;
    }
    // Rows round the fraction up, so 2.3 copies down give 3 rows, while the height below counts
    // only 2.3 source heights.
    plan.rows = int(copiesY + 0.9999f);
    const int pw = plan.source.Width(), ph = plan.source.Height();
    // Gaps come only between columns, and int(copiesX + 0.99) counts a part column: 2.5 copies of
    // 200 pixels without gaps give (3 - 1) * 0 + 500 = 500.
    plan.width = int(float(int(plan.copiesX + 0.99f) - 1) * float(plan.gapX) + float(pw) * plan.copiesX);
    plan.height = int(float(plan.rows - 1) * float(plan.gapY) + float(ph) * copiesY);
    // Example: 400 rows of 100 pixels make 40,000 rows, above the limit, so a single 200 x 100
    // copy of the source window is shown instead.
    if (plan.height > kLayoutMaxHeight) {
        plan.gapX = plan.gapY = 0;
        plan.copiesX = 1.0f;
        plan.rows = 1;
        plan.width = pw;
        plan.height = ph;
    }
    // Usable only when the crop window lies wholly inside the preview and the layout has a
    // positive size; otherwise the caller shows the no-preview picture.
    CRect inside;
    plan.usable = inside.IntersectRect(plan.source, CRect(0, 0, W, H)) && inside == plan.source && plan.width > 0 &&
                  plan.height > 0 && plan.rows > 0;
    return plan;
}

// WM_PREVIEW_PROGRESS carries the reports of a preview build, and WM_LIVE_PREVIEW the live job's
// notice of new lines.
BEGIN_MESSAGE_MAP(CLargePreview, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_DESTROY()
ON_MESSAGE(WM_PREVIEW_PROGRESS, OnPreviewProgress)
ON_MESSAGE(WM_LIVE_PREVIEW, OnLivePreview)
END_MESSAGE_MAP()

CLargePreview::CLargePreview(const CMachineConfig* machineConfig)
    : m_machineConfig(machineConfig), m_bkColour(GetSysColor(COLOR_BTNFACE))
{
    // Live jobs are watched from the first large preview on, so that a job's first lines are not missed.
    (void)CLiveJobPreview::Get();
    // A solid frame, hatched inside, with its resize handles outside the rectangle.
    m_tracker.m_nStyle = CRectTracker::solidLine | CRectTracker::resizeOutside | CRectTracker::hatchInside;
}

CLargePreview::~CLargePreview()
{
    // The builder thread captured this, so it is stopped and joined before the object goes.
    StopBuilder();
    if (m_hWnd) DestroyWindow();
}

// Raises the stop flag handed to the builder, waits while serving its sends, then joins it.
void CLargePreview::StopBuilder()
{
    m_stop = 1;
    // Nothing is waited for when no builder was started or it was already joined.
    if (!m_builder.joinable()) return;
    // The builder sends its reports to this window: they are served while it finishes.
    AfxWaitServingSends([this] { return !m_bBuilding.load(); });
    m_builder.join();
}

void CLargePreview::DropProgressBar()
{
    // A second call does nothing; the bar's window is destroyed before the control is freed.
    if (!m_pBar) return;
    if (m_pBar->m_hWnd) m_pBar->DestroyWindow();
    m_pBar.reset();
}

std::unique_ptr<CBitmap> CLargePreview::LoadPreview() const
{
    std::error_code ec;
    // Errors go into ec rather than exceptions. An empty path, a path that is not a regular file,
    // an unloadable file or a bitmap without size all give null, which callers treat as no
    // preview.
    if (m_strPreview.empty() || !std::filesystem::is_regular_file(m_strPreview, ec)) return nullptr;
    auto bmp = std::make_unique<CBitmap>();
    if (!bmp->LoadFile(m_strPreview.c_str())) return nullptr;
    const CSize size = bmp->GetBitmapDimension();
    if (size.cx <= 0 || size.cy <= 0) return nullptr;
    return bmp;
}

void CLargePreview::SetBkColor(COLORREF colour)
{
    m_bkColour = colour;
    // Only invalidated, not erased: Render paints the background itself, and OnEraseBkgnd does
    // nothing.
    if (m_hWnd) Invalidate(FALSE);
}

void CLargePreview::DrawPicture(std::unique_ptr<CBitmap> picture)
{
    // A null picture leaves the control without one; Render then shows the background, or the
    // loading text.
    m_pPicture = std::move(picture);
    // Before the window exists only the bitmap is kept; it is placed at the first paint.
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    PlacePicture(client);
    (void)RedrawWindow();
}

void CLargePreview::PlacePicture(const CRect& client)
{
    m_rcPicture.SetRectEmpty();
    // Loading, no picture or an empty client leave the rectangle empty, and SetTrackerRect and the
    // band clipping then work against that.
    if (m_bLoading || !m_pPicture || client.IsRectEmpty()) return;
    // Scaled to fit, centred; one row is kept free at the bottom.
    const CSize size = m_pPicture->GetBitmapDimension();
    // Example: a 200 x 100 picture in a 400 x 300 client gives f = min(400 / 200, 299 / 100) = 2,
    // so 400 x 200 placed at (0, 49).
    const double f = std::min(double(client.Width()) / size.cx, double(client.Height() - 1) / double(size.cy));
    const int w = int(size.cx * f), h = int(size.cy * f);
    const int x = (client.Width() - w) / 2, y = (client.Height() - h - 1) / 2;
    m_rcPicture = CRect(x, y, x + w, y + h);
}

void CLargePreview::ShowNoPreview()
{
    m_bNoPreview = true;
    // Cleared so that PlacePicture lays out the picture instead of leaving room for the loading
    // text.
    m_bLoading = false;
    // The program's own picture, whatever the language pack holds under the same id.
    std::unique_ptr<CBitmap> picture;
    // If the resource cannot be loaded, the control shows no picture, still flagged as no-preview.
    if (HBITMAP h = VelkorResourcePack()->LoadBitmap(kNoPreviewBitmap)) {
        picture = std::make_unique<CBitmap>();
        (void)picture->Attach(h);
    }
    DrawPicture(std::move(picture));
}

void CLargePreview::FollowLiveJob(bool follow)
{
    // Only a change re-registers the notification.
    if (follow == m_bLive) return;
    m_bLive = follow;
    // The window handle, or null to stop, is what CLiveJobPreview's notices are sent to.
    CLiveJobPreview::Get().SetNotify(follow ? m_hWnd : nullptr, WM_LIVE_PREVIEW);
}

LRESULT CLargePreview::OnLivePreview(WPARAM, LPARAM)
{
    // Notices still queued after following stopped are ignored.
    if (!m_bLive) return 0;
    // Without a machine config the picture is made with default-initialised colours.
    const tag_PreviewColours colours = m_machineConfig ? m_machineConfig->PreviewColours() : tag_PreviewColours{};
    std::unique_ptr<CBitmap> picture = CLiveJobPreview::Get().Picture(colours);
    // When there is no picture yet, the current one stays.
    if (picture) DrawPicture(std::move(picture));
    return 0;
}

void CLargePreview::ShowFilePreview(LPCTSTR file, BOOL noLoad)
{
    // A file preview ends any live following first.
    FollowLiveJob(false);
    if (!file || !*file) {
        ShowNoPreview();
        return;
    }
    // The same file, compared without case, is left as it is, even with noLoad, which also keeps a
    // running build going.
    if (!m_strFile.empty() && strcasecmp(file, m_strFile.c_str()) == 0) return;
    // The old build is joined before the fields its thread used are reused.
    StopBuilder();
    m_bNoPreview = false;
    m_strFile = file;
    m_strPreview = m_strFile + kPreviewSuffix;
    m_bLoading = false;
    m_pPicture.reset();
    std::unique_ptr<CBitmap> picture = noLoad ? nullptr : LoadPreview();
    // The mark and the line belonged to the previous picture.
    m_bMarked = false;
    m_bLineDrawn = false;
    if (picture) {
        DrawPicture(std::move(picture));
        return;
    }
    CRect client;
    GetClientRect(&client);
    // The bar is created once and reused by later builds; if creating it fails, the build runs
    // without one.
    if (!m_pBar) {
        m_pBar = std::make_unique<CProgressCtrl>();
        if (!m_pBar->Create(WS_CHILD | WS_VISIBLE, CRect(0, client.bottom - kBarHeight, client.right, client.bottom),
                            this, 0))
            m_pBar.reset();
    }
    if (m_pBar) {
        m_pBar->SetRange(0, 100);
        (void)m_pBar->SetStep(1);
        (void)m_pBar->SetPos(0);
    }
    // Cleared only after StopBuilder has joined, so that the old stop does not reach the new
    // builder.
    m_stop = 0;
    m_bLoading = true;
    CImgDataSrc* source = m_machineConfig ? m_machineConfig->PreviewSource() : nullptr;
    const tag_PreviewColours colours = m_machineConfig ? m_machineConfig->PreviewColours() : tag_PreviewColours{};
    // Set on this thread before the thread starts, so StopBuilder cannot read false before the
    // builder has even run.
    m_bBuilding = true;
    // The handle, file names, source and colours are copied into the lambda; the only members it
    // reads through this are the atomics m_stop and m_bBuilding.
    m_builder = std::thread([this, notify = m_hWnd, printFile = m_strFile, preview = m_strPreview, source, colours] {
        (void)CreatePreviewFile(notify, printFile.c_str(), preview.c_str(), &m_stop,
                                image_mode::kPrintFile | image_mode::kBottomUp, source, colours);
        m_bBuilding = false;
    });
    // Clears the picture, so that Render shows the loading text during the build.
    DrawPicture(nullptr);
}

LRESULT CLargePreview::OnPreviewProgress(WPARAM wParam, LPARAM lParam)
{
    const int what = int(wParam), value = int(lParam);
    // Progress values go straight onto the bar's 0..100 range.
    if (what == kPreviewProgress) {
        if (m_pBar) (void)m_pBar->SetPos(value);
    } else if (what == kPreviewStarted && value == kPreviewFinished) {
        m_bLoading = false;
        std::unique_ptr<CBitmap> picture = LoadPreview();
        if (picture)
            DrawPicture(std::move(picture));
        else
            ShowNoPreview();
        DropProgressBar();
    } else if (what < 0) {
        ShowNoPreview();
        // The bar would otherwise stay over the picture for good.
        DropProgressBar();
    }
    return 0;
}

BOOL CLargePreview::ShowTaskLayout(const tag_PRINT_TASKITEM* task)
{
    // While a file preview builds, the request is answered TRUE and dropped; the build's own
    // result is shown when it ends.
    if (m_bLoading) return TRUE;
    if (!task) return FALSE;
    // strnlen bounds the copy by the field size, for a path that fills it without a terminator.
    m_strFile.assign(task->Images[0].szPath, strnlen(task->Images[0].szPath, sizeof task->Images[0].szPath));
    m_bNoPreview = false;
    m_strPreview = m_strFile + kPreviewSuffix;
    // A non-zero side option flips the progress line for a reverse print.
    m_bReverse = task->nSideOption != 0;
    m_pPicture.reset();
    std::unique_ptr<CBitmap> preview = LoadPreview();
    m_bMarked = false;
    m_bLineDrawn = false;
    if (m_strFile.empty() && !image_mode::IsPrintFile(task->Images[0].nMode)) {
        // A job a RIP streams has no file: its picture is drawn from its lines as they are read, and is empty
        // until the first are.
        m_bLoading = false;
        FollowLiveJob(true);
        m_pPicture.reset();
        (void)OnLivePreview(0, 0);
        if (!m_pPicture) DrawPicture(nullptr);
        // TRUE only once the live job already has lines to draw.
        return m_pPicture ? TRUE : FALSE;
    }
    FollowLiveJob(false);
    // A print-file job without a path gets no picture and FALSE, and is not flagged as no-preview.
    if (m_strFile.empty()) {
        m_bLoading = false;
        DrawPicture(nullptr);
        return FALSE;
    }
    if (!preview) {
        ShowNoPreview();
        return FALSE;
    }
    const CSize size = preview->GetBitmapDimension();
    // The layout is planned in the preview's own pixels.
    const TaskLayoutPlan plan = PlanTaskLayout(*task, size.cx, size.cy);
    auto layout = std::make_unique<CBitmap>();
    // An unusable plan, or a bitmap too large to create, falls back to the no-preview picture.
    if (!plan.usable || !layout->CreateBitmap(plan.width, plan.height)) {
        ShowNoPreview();
        return FALSE;
    }
    {
        CDC from, to;
        (void)from.CreateCompatibleDC(nullptr);
        (void)to.CreateCompatibleDC(nullptr);
        CBitmap* oldFrom = from.SelectObject(preview.get());
        CBitmap* oldTo = to.SelectObject(layout.get());
        // White shows through the gaps and in any space that a part column leaves.
        to.FillSolidRect(0, 0, plan.width, plan.height, RGB(255, 255, 255));
        const int pw = plan.source.Width(), ph = plan.source.Height();
        // Example: 2.5 copies of a 200-pixel source give two whole copies, then int(200 * 0.5) =
        // 100 pixels of the source's left side starting at x = 400.
        const int whole = int(plan.copiesX);
        const int partWidth = int(float(pw) * (plan.copiesX - float(whole)));
        for (int j = 0; j < plan.rows; ++j) {
            // Each row starts one source height plus a gap below the last; a part row is cut off
            // by the bitmap's bottom.
            const int y = (ph + plan.gapY) * j;
            for (int i = 0; i < whole; ++i)
                (void)to.BitBlt((pw + plan.gapX) * i, y, pw, ph, &from, plan.source.left, plan.source.top, SRCCOPY);
            // A part column of 0.1 or less is not drawn and stays white.
            if (plan.copiesX - float(whole) > 0.1f)
                (void)to.BitBlt((pw + plan.gapX) * whole, y, partWidth, ph, &from, plan.source.left, plan.source.top,
                                SRCCOPY);
        }
        from.SelectObject(oldFrom);
        to.SelectObject(oldTo);
    }
    // Example: 3,000 x 600 is 1,800,000 pixels; in a 400 x 300 client s = max(7.5, 2) = 7.5,
    // giving 400 x 80.
    if (long(plan.width) * plan.height > kLayoutMaxPixels) {
        // m_rcClient holds the size of the last paint; before any paint, the client rectangle is
        // read instead.
        CRect client = m_rcClient;
        if (client.IsRectEmpty()) GetClientRect(&client);
        double s = 0;
        if (!client.IsRectEmpty())
            s = std::max(double(plan.width) / client.Width(), double(plan.height) / client.Height());
        else // a window never shown: down to the pixel limit
            s = std::sqrt(double(plan.width) * plan.height / double(kLayoutMaxPixels));
        // Without a client, 2,000 x 1,000 gives s = sqrt(2,000,000 / 1,048,576) ≈ 1.381, so 1,448
        // x 724. Each side is at least 1, and if the stretch fails the full-size layout is kept.
        if (auto smaller =
                StretchHalftone(*layout, std::max(int(plan.width / s), 1), std::max(int(plan.height / s), 1)))
            layout = std::move(smaller);
    }
    DrawPicture(std::move(layout));
    return TRUE;
}

// Maps a rectangle measured from the frame's bottom-right corner onto the picture, multiplying
// before dividing: crop (10, 5, 60, 30) in 100 x 50 over picture (0, 49, 400, 249) gives right
// 360, bottom 229 and (160, 129, 360, 229).
void CLargePreview::SetTrackerRect(const RECT* r, int width, int height)
{
    // A null rectangle or an empty frame leaves the selection as it is.
    if (!r || width <= 0 || height <= 0) return;
    const CRect& p = m_rcPicture;
    const int right = p.right - r->left * p.Width() / width;
    const int bottom = p.bottom - r->top * p.Height() / height;
    m_tracker.m_rect = CRect(right - (r->right - r->left) * p.Width() / width,
                             bottom - (r->bottom - r->top) * p.Height() / height, right, bottom);
    if (m_hWnd) (void)RedrawWindow();
}

void CLargePreview::SetMarkRect(const RECT* r)
{
    if (r) {
        m_bMarked = true;
        m_rcMark = *r;
    } else {
        m_bMarked = false;
    }
    // Any mark change drops the progress line, so the full redraw shows the picture without it;
    // the next ShowProgressLine draws it in the new area.
    m_bLineDrawn = false;
    if (m_hWnd) (void)RedrawWindow();
}

CRect CLargePreview::LineArea() const
{
    return m_bMarked ? m_rcMark : m_rcPicture;
}

void CLargePreview::ShowProgressLine(float f)
{
    // A negative fraction only erases, whichever way the task prints.
    const bool draw = f >= 0;
    // Values above 1 keep only their fraction, so 1.25 draws at 0.25.
    if (f > 1) f -= float(int(f));
    // In reverse, 1.25 becomes 0.25 and then 0.75.
    if (m_bReverse && draw) f = 1 - f;
    const CRect area = LineArea();
    // Example: a picture on rows 49..248 with f = 0.25 gives y = int(249 - 50 - 1) = 198.
    const int y = int(float(area.bottom) - float(area.Height()) * f - 1);
    // The old line is erased by repainting the three-row band around it; the flag is cleared first
    // so that Render leaves the line out of that repaint.
    if (m_bLineDrawn && m_nLineY >= 0) {
        m_bLineDrawn = false;
        const CRect band(area.left, m_nLineY - 1, area.right, m_nLineY + 2);
        if (m_hWnd) (void)RedrawWindow(&band);
    }
    if (!draw) return;
    // The line leaves out the area's first and last column.
    m_nLineFirstX = area.left + 1;
    m_nLineLastX = area.right - 1;
    m_nLineY = y;
    m_bLineDrawn = true;
    const CRect band(area.left, y - 1, area.right, y + 2);
    if (m_hWnd) (void)RedrawWindow(&band);
}

void CLargePreview::Render(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, m_bkColour);
    // The picture rectangle is worked out again at every render, so a new client size takes effect
    // at the next paint.
    PlacePicture(client);
    if (m_bLoading) {
        CRect text = client;
        dc.SetBkMode(TRANSPARENT);
        (void)dc.DrawText(LoadStringId(kLoadingText), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else if (m_pPicture) {
        const CSize size = m_pPicture->GetBitmapDimension();
        const int x = m_rcPicture.left, y = m_rcPicture.top, w = m_rcPicture.Width(), h = m_rcPicture.Height();
        CDC from;
        (void)from.CreateCompatibleDC(&dc);
        CBitmap* old = from.SelectObject(m_pPicture.get());
        (void)dc.SetStretchBltMode(HALFTONE);
        (void)dc.StretchBlt(x, y, w, h, &from, 0, 0, size.cx, size.cy, SRCCOPY);
        from.SelectObject(old);
        // The mark rectangle is framed in client coordinates, as SetMarkRect received it.
        if (m_bMarked) {
            CRect edge = m_rcMark;
            (void)dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
        }
    }
    // The tracker is drawn only while there is a selection.
    if (!m_tracker.m_rect.IsRectEmpty()) {
        m_tracker.Draw(&dc);
        CRect edge = m_tracker.m_rect;
        (void)dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    }
    if (m_bLineDrawn) {
        // The line inverts what is below it, so that it shows on any picture.
        const int oldRop = dc.SetROP2(R2_NOT);
        (void)dc.MoveTo(m_nLineFirstX, m_nLineY);
        (void)dc.LineTo(m_nLineLastX, m_nLineY);
        (void)dc.SetROP2(oldRop);
    }
    // The frame goes on last, so that nothing covers it.
    dc.Draw3dRect(&client, kFrameLight, kFrameDark);
}

void CLargePreview::OnPaint()
{
    CPaintDC paint(this);
    // Kept so that ShowTaskLayout scales large layouts to the size last painted.
    GetClientRect(&m_rcClient);
    if (m_rcClient.IsRectEmpty()) return;
    CBitmap canvas;
    // Everything is drawn into an off-screen bitmap and copied in one BitBlt, so the screen never
    // shows a half-drawn picture; if the bitmap cannot be made, nothing is painted.
    if (!canvas.CreateBitmap(m_rcClient.Width(), m_rcClient.Height())) return;
    CDC mem;
    (void)mem.CreateCompatibleDC(&paint);
    CBitmap* old = mem.SelectObject(&canvas);
    Render(mem, m_rcClient);
    (void)paint.BitBlt(0, 0, m_rcClient.Width(), m_rcClient.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CLargePreview::OnLButtonDown(UINT, CPoint point)
{
    (void)Default();
    if (m_bNoPreview) return;
    CRect selection;
    // A press off the tracker starts a new rubber band; a press on it moves or resizes the
    // tracker.
    const BOOL tracked = m_tracker.HitTest(point) == CRectTracker::hitNothing
                             ? m_tracker.TrackRubberBand(this, point, TRUE)
                             : m_tracker.Track(this, point, FALSE);
    // A cancelled track leaves the selection empty; otherwise it is clipped to the picture, so a
    // band from (20, 60) to (120, 280) gives (20, 60, 120, 249).
    if (tracked) (void)selection.IntersectRect(m_tracker.m_rect, m_rcPicture);
    m_tracker.m_rect = selection;
    // Only a parent implementing CPreviewSelectionSink is told, and it also gets the empty
    // rectangle of a cancelled track.
    if (auto* sink = dynamic_cast<CPreviewSelectionSink*>(GetParent())) sink->SetCropFromPreview(&selection);
    if (m_hWnd) (void)RedrawWindow();
}

BOOL CLargePreview::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Over the tracker, its move or resize cursor wins.
    if (m_tracker.SetCursor(this, hitTest)) return TRUE;
    return CStatic::OnSetCursor(wnd, hitTest, message);
}

void CLargePreview::OnDestroy()
{
    // Stops the notices to a handle that is about to go away.
    FollowLiveJob(false);
    // The builder ends before the window goes; its last reports find the window still there.
    StopBuilder();
    DropProgressBar();
    (void)Default();
}
