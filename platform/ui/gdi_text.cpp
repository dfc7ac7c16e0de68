// The device context's text: drawn and measured through the toolkit with the selected font.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/ui/gdi.h"
#include "platform/ui/internal/dc.h"
#include "platform/ui/internal/toolkit.h"

namespace {

// The font comes from the attribute copy fontUse rather than from the selected CFont object, so
// text still draws after that object has gone.
QFont DcFont(const DCState& s)
{
    return ui_p::FontFromLogFont(s.fontUse);
}

// Only clipping, font and pen are set up; an opaque background is filled by each caller over its
// own text rectangle.
void SetupPainter(QPainter& p, const DCState& s)
{
    if (s.hasClip) p.setClipRegion(s.clip);
    p.setFont(DcFont(s));
    p.setPen(QColor(GetRValue(s.textColor), GetGValue(s.textColor), GetBValue(s.textColor)));
}

QString TextOf(const char* text, int len)
{
    // Null text gives an empty string; a negative len reads UTF-8 up to the terminator, otherwise
    // exactly len bytes.
    if (!text) return QString();
    return QString::fromUtf8(text, len < 0 ? -1 : len);
}

// The lock guards the three listeners. g_textListened mirrors whether a text listener is set, so
// TextListened can be checked at every draw without taking the lock.
std::mutex g_textListenerLock;
std::function<void(const ui_p::TextPainted&)> g_textListener;
ui_p::PictureCopied g_copyListener;
ui_p::WindowRepainted g_repaintListener;
// Read at every text drawn: without a listener (the product) nothing more happens.
std::atomic<bool> g_textListened{false};

// What a listener hears of a text about to be drawn: the pixels the painter set up as for the drawing would cover
// within box (picture coordinates), or the ground painted under it.
void TellDrawn(const DCState& s, const QString& str, const QRect& box, bool opaque,
               const std::function<void(QPainter&)>& draw)
{
    // Nothing is measured for whitespace-only text or an empty box, or when nobody listens.
    if (str.trimmed().isEmpty() || box.isEmpty() || !ui_p::TextListened()) return;
    ui_p::TextPainted t;
    t.picture = s.target;
    t.text = str.toStdString();
    t.colour = s.textColor;
    if (opaque) {
        t.groundPainted = true;
        t.ground = s.bkColor;
    } else {
        QImage mask(box.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.translate(-box.topLeft());
            SetupPainter(p, s);
            // A black pen makes each pixel's alpha show glyph coverage whatever the text colour,
            // and the translation makes the mask's origin box's top-left corner.
            p.setPen(Qt::black);
            draw(p);
        }
        // A pixel the glyphs cover at least half: the ground is measured beside it, the text's colour on it.
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                if (qAlpha(mask.pixel(x, y)) >= 128) t.glyphs.emplace_back(box.left() + x, box.top() + y);
        // Text that covers no pixel at least half (clipped away, for example) is not told at all.
        if (t.glyphs.empty()) return;
    }
    ui_p::TellTextPainted(t);
}

} // namespace

void ui_p::SetTextListener(std::function<void(const TextPainted&)> painted, PictureCopied copied,
                           WindowRepainted repainted)
{
    std::lock_guard<std::mutex> lock(g_textListenerLock);
    g_textListener = std::move(painted);
    g_copyListener = std::move(copied);
    g_repaintListener = std::move(repainted);
    // Only the text listener sets the flag; the copy and repaint listeners are called whenever
    // they are set.
    g_textListened = bool(g_textListener);
}

bool ui_p::TextListened()
{
    return g_textListened;
}

void ui_p::TellTextPainted(const TextPainted& text)
{
    std::function<void(const TextPainted&)> listener;
    {
        std::lock_guard<std::mutex> lock(g_textListenerLock);
        // The listener is copied under the lock and called after it is released, so a listener
        // that sets listeners again does not block on this non-recursive mutex.
        listener = g_textListener;
    }
    if (listener) listener(text);
}

void ui_p::TellWindowRepainted(HWND window, const CRect& area)
{
    WindowRepainted listener;
    {
        std::lock_guard<std::mutex> lock(g_textListenerLock);
        listener = g_repaintListener;
    }
    if (listener) listener(window, area);
}

void ui_p::TellPictureCopied(HBITMAP from, HBITMAP to, const CRect& part, CPoint at)
{
    PictureCopied listener;
    {
        std::lock_guard<std::mutex> lock(g_textListenerLock);
        listener = g_copyListener;
    }
    // Nothing is told when either picture is missing or when a picture is copied into itself.
    if (listener && from && to && from != to) listener(from, to, part, at);
}

int CDC::DrawText(const char* text, int len, LPRECT rc, UINT format)
{
    if (!rc) return 0;
    DCState& s = *m_state;
    QString str = TextOf(text, len);
    bool single = format & DT_SINGLELINE;
    // A single line loses its line breaks: "a\r\nb" is drawn as "ab".
    if (single) str.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    int flags = 0;
    // DT_CENTER wins over DT_RIGHT when both are given.
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical placement only works on single lines; other text always starts at the top.
    if (single && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if (single && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    // Wrapping applies only to multi-line text; with DT_EDITCONTROL lines may break inside words.
    if (!single && (format & DT_WORDBREAK))
        flags |= (format & DT_EDITCONTROL) ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    // Unless DT_NOPREFIX is given, '&' marks the next character as a mnemonic rather than drawing
    // itself.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    QFont font = DcFont(s);
    QFontMetrics fm(font);
    CRect r(rc);
    // The rectangle is shifted by the viewport origin; a negative width or height becomes 0.
    QRect qr(r.left + s.vpOrg.x, r.top + s.vpOrg.y, std::max(0, r.Width()), std::max(0, r.Height()));
    if (format & DT_CALCRECT) {
        // DT_CALCRECT only measures. Lines are bounded by the rectangle's width only with word
        // wrap, otherwise by 100000; alignment is dropped so the box starts at the rectangle's
        // corner.
        QRect box =
            fm.boundingRect(QRect(qr.left(), qr.top(), (flags & Qt::TextWordWrap) ? qr.width() : 100000, 100000),
                            flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter | Qt::AlignRight), str);
        // Empty text still measures one line of the font. Only right and bottom are moved: left
        // and top stay as the caller gave them.
        if (str.isEmpty()) box.setHeight(fm.height());
        rc->right = rc->left + box.width();
        rc->bottom = rc->top + box.height();
        return box.height();
    }
    // Ellipses apply to single lines only, and DT_PATH_ELLIPSIS elides in the middle of the text.
    if (single && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)))
        str = fm.elidedText(str, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight, qr.width());
    QRect box = fm.boundingRect(qr, flags, str);
    // Without a picture selected nothing is drawn, but the height is still returned.
    if (!s.target) return box.height();
    QImage img = ui_p::Wrap(s.target);
    QPainter p(&img);
    SetupPainter(p, s);
    if (!(format & DT_NOCLIP)) p.setClipRect(qr, s.hasClip ? Qt::IntersectClip : Qt::ReplaceClip);
    // The opaque fill covers only the text's bounding box inside the rectangle, not the whole
    // rectangle.
    if (s.bkMode == OPAQUE && !str.isEmpty())
        p.fillRect(box.intersected(qr), QColor(GetRValue(s.bkColor), GetGValue(s.bkColor), GetBValue(s.bkColor)));
    // The listener is told before the text is drawn, and the mask painter repeats the same clip so
    // it measures what the picture will show.
    TellDrawn(s, str, (format & DT_NOCLIP) ? box : box.intersected(qr), s.bkMode == OPAQUE, [&](QPainter& m) {
        if (!(format & DT_NOCLIP)) m.setClipRect(qr, s.hasClip ? Qt::IntersectClip : Qt::ReplaceClip);
        m.drawText(qr, flags, str);
    });
    p.drawText(qr, flags, str);
    return box.height();
}

BOOL CDC::TextOut(int x, int y, const char* text, int len)
{
    DCState& s = *m_state;
    if (!s.target) return FALSE;
    QString str = TextOf(text, len);
    QFont font = DcFont(s);
    QFontMetrics fm(font);
    QImage img = ui_p::Wrap(s.target);
    QPainter p(&img);
    SetupPainter(p, s);
    // x and y are the top-left of the text cell; the baseline is drawn at the font's ascent below
    // it.
    int dx = x + s.vpOrg.x, dy = y + s.vpOrg.y;
    int esc = s.fontUse.lfEscapement;
    p.translate(dx, dy);
    // Worked case: an escapement of 900 rotates by -90 degrees, so the text runs upward from the
    // point.
    if (esc) p.rotate(-esc / 10.0); // escapement is anticlockwise in tenths of a degree
    // The cell is the text's advance by the line height in the rotated coordinates, so an opaque
    // fill turns with the text.
    QRect cell(0, 0, fm.horizontalAdvance(str), fm.height());
    if (s.bkMode == OPAQUE) p.fillRect(cell, QColor(GetRValue(s.bkColor), GetGValue(s.bkColor), GetBValue(s.bkColor)));
    // The transform is kept so the listener's mask repeats the same placement; its box is the
    // cell's bounding rectangle on the picture, cut to the picture.
    const QTransform placed = p.transform();
    TellDrawn(s, str, placed.mapRect(cell).intersected(img.rect()), s.bkMode == OPAQUE, [&](QPainter& m) {
        m.setTransform(placed, true);
        m.drawText(0, fm.ascent(), str);
    });
    p.drawText(0, fm.ascent(), str);
    return TRUE;
}

CSize CDC::GetTextExtent(const char* text, int len) const
{
    QFontMetrics fm(DcFont(*m_state));
    QString str = TextOf(text, len);
    // The extent uses the font alone: neither the viewport origin nor the escapement is applied.
    return CSize(fm.horizontalAdvance(str), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm) return FALSE;
    QFont f = DcFont(*m_state);
    QFontMetrics fm(f);
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.height();
    // Internal leading is the line height less the font's pixel size, never below 0.
    tm->tmInternalLeading = std::max(0, fm.height() - f.pixelSize());
    tm->tmExternalLeading = fm.leading();
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = f.weight();
    return TRUE;
}

BOOL CDC::DrawState(CPoint pt, CSize size, const char* text, UINT flags, BOOL prefixText, int len, CBrush*)
{
    if (!m_state->target) return FALSE;
    // DT_NOCLIP keeps the given size from cutting the text. The brush argument is not used.
    UINT fmt = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | (prefixText ? 0 : DT_NOPREFIX);
    int keepMode = SetBkMode(TRANSPARENT);
    COLORREF keepColor = GetTextColor();
    // A width of 0 or less measures the text instead, and a len of 0 or less draws the whole
    // string.
    CRect r(pt, size.cx > 0 ? size : GetTextExtent(text, len > 0 ? len : -1));
    // A disabled look draws a highlight copy one pixel right and down, then the text itself in the
    // shadow colour over it.
    if (flags & DSS_DISABLED) {
        CRect hi = r;
        hi.OffsetRect(1, 1);
        SetTextColor(GetSysColor(COLOR_3DHILIGHT));
        DrawText(text, len > 0 ? len : -1, &hi, fmt);
        SetTextColor(GetSysColor(COLOR_3DSHADOW));
    }
    DrawText(text, len > 0 ? len : -1, &r, fmt);
    // Text colour and background mode are restored, so the device context is left as the caller
    // had it.
    SetTextColor(keepColor);
    SetBkMode(keepMode);
    return TRUE;
}
