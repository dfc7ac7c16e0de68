#pragma once
// CLargePreview: the large preview of one print file, in the work view and in the task settings dialog. It shows the
// file's ".pvw2" preview scaled to fit, builds it on a thread of its own when it is missing (a progress bar over its
// bottom while it builds), shows a task's copies, gaps and crop as one picture, draws an inverted progress line that
// climbs the picture while the task prints, and lets the operator mark an area with a rectangle tracker; a new
// selection goes to the parent when the parent takes one (the task settings dialog). Without a usable preview it
// shows the program's own no-preview picture.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui/controls.h"
#include "platform/ui/tracker.h"

class CMachineConfig;

struct tag_PRINT_TASKITEM;

// Posted to the large preview when a live job's picture has new lines.
constexpr UINT WM_LIVE_PREVIEW = WM_USER + 780;
// The bitmap id of the no-preview picture in the program's own resources.
constexpr UINT kNoPreviewBitmap = 153;
// The task layout's limits: a tiled height above this shows one copy; a picture above this many pixels is scaled
// down to the control.
constexpr int kLayoutMaxHeight = 36000;
constexpr long kLayoutMaxPixels = 1048576;

// A copy of src stretched to w x h with half-tone stretching; null when it cannot be made.
std::unique_ptr<CBitmap> StretchHalftone(CBitmap& src, int w, int h);

// How a task's copies are laid out on its preview of W x H pixels.
struct TaskLayoutPlan
{
    bool usable = false; // false: the image has no size, the preview shows the no-preview picture
    CRect source;        // the crop window on the preview (the whole preview without crop)
    int gapX = 0, gapY = 0;
    float copiesX = 1.0f; // columns, the last one maybe a part
    int rows = 1;
    int width = 0, height = 0; // the whole layout
};
TaskLayoutPlan PlanTaskLayout(const tag_PRINT_TASKITEM& task, int previewWidth, int previewHeight);

class CLargePreview : public CStatic
{
  public:
    // program: the image source and colours of the previews it builds for print files (null: it builds none).
    explicit CLargePreview(const CMachineConfig* machineConfig = nullptr);
    ~CLargePreview() override;

    // Shows a print file's preview, building it first when it is missing (unless noLoad, which always builds).
    void ShowFilePreview(LPCTSTR file, BOOL noLoad = FALSE);
    // Shows a task's layout; FALSE when it has no preview (the no-preview picture shows); TRUE at once while a
    // preview is being built. A job a RIP streams (no file) shows the picture drawn from its lines as they are
    // read, growing while the job prints.
    BOOL ShowTaskLayout(const tag_PRINT_TASKITEM* task);
    // Places the selection from r, given in a width x height frame measured from its bottom-right corner.
    void SetTrackerRect(const RECT* r, int width, int height);
    void SetMarkRect(const RECT* r);
    // The progress line at fraction f of the picture's height from its bottom (from its top for a task printed in
    // reverse); a negative f only erases the line.
    void ShowProgressLine(float f);
    void SetBkColor(COLORREF colour);
    void ShowNoPreview();

    // What the owners and the tests read back.
    CRect GetPictureRect() const { return m_rcPicture; }
    CRect GetSelection() const { return m_tracker.m_rect; }
    bool IsLoading() const { return m_bLoading; }
    bool IsNoPreview() const { return m_bNoPreview; }
    // The picture shown (the no-preview picture too), or null.
    CBitmap* GetPicture() const { return m_pPicture.get(); }
    // The row of the progress line, -1 when none is drawn.
    int GetProgressLineY() const { return m_bLineDrawn ? m_nLineY : -1; }
    CProgressCtrl* GetProgressBar() const { return m_pBar.get(); }

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnDestroy();
    LRESULT OnPreviewProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnLivePreview(WPARAM, LPARAM);
    // Whether the picture is a live job's.
    bool IsLive() const { return m_bLive; }
    DECLARE_MESSAGE_MAP()

  private:
    // Keeps picture as the one shown (none: keeps the current one) and redraws.
    void DrawPicture(std::unique_ptr<CBitmap> picture);
    // Where the picture goes in client: scaled to fit, centred (empty while loading or without a picture).
    void PlacePicture(const CRect& client);
    // Draws the background, the picture (placing the picture rectangle), the mark, the tracker and the frame.
    void Render(CDC& dc, const CRect& client);
    std::unique_ptr<CBitmap> LoadPreview() const;
    void StopBuilder();
    void DropProgressBar();
    void FollowLiveJob(bool follow);
    CRect LineArea() const;

    const CMachineConfig* m_machineConfig;
    std::unique_ptr<CBitmap> m_pPicture;
    CRect m_rcPicture;
    CRect m_rcClient;
    std::string m_strFile, m_strPreview;
    std::unique_ptr<CProgressCtrl> m_pBar;
    std::atomic<int> m_stop{0};
    std::thread m_builder;
    std::atomic<bool> m_bBuilding{false};
    bool m_bLoading = false;
    bool m_bNoPreview = false;
    bool m_bLive = false;
    int m_nLineFirstX = 0, m_nLineLastX = 0, m_nLineY = -1;
    bool m_bLineDrawn = false;
    bool m_bMarked = false;
    CRect m_rcMark;
    bool m_bReverse = false;
    COLORREF m_bkColour;
    CRectTracker m_tracker;
};
