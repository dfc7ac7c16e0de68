// The drag of files out of a window, and the real person's drop of them through the toolkit's drag.
#include "platform/ui/drag.h"

#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "platform/ui/internal/toolkit.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/person.h"
#include "platform/ui/wnd.h"

// Only the copy and move bits of allowed are kept, so an allowed of 7 becomes 3; with no files or
// nothing left allowed, no drag starts and the person is never asked.
DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT allowed, CWnd* source) const
{
    allowed &= DROPEFFECT_COPY | DROPEFFECT_MOVE;
    if (m_files.empty() || allowed == DROPEFFECT_NONE) return DROPEFFECT_NONE;
    // A combined answer of 3 (copy and move together) is refused even when both were allowed,
    // because exactly one effect must come back and it must be among the allowed ones.
    const DWORD effect = ThePerson().DropDraggedFiles(m_files, allowed, source);
    // Only an effect that was allowed counts.
    return (effect == DROPEFFECT_COPY || effect == DROPEFFECT_MOVE) && (effect & allowed) ? effect : DROPEFFECT_NONE;
}

DWORD CPerson::DropDraggedFiles(const std::vector<std::string>& paths, DWORD allowed, CWnd* source)
{
    // With no display, or when source has no widget, the drag never starts and nothing was taken.
    if (ui_p::HeadlessDisplay()) return DROPEFFECT_NONE;
    QWidget* from = source ? ui_p::WidgetOf(source->m_hWnd) : nullptr;
    if (!from) return DROPEFFECT_NONE;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data->setUrls(urls);
    auto* drag = new QDrag(from);
    drag->setMimeData(data);
    Qt::DropActions actions;
    if (allowed & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (allowed & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    // exec blocks until the drop ends; the proposed default is copy whenever copy is allowed,
    // otherwise move.
    const Qt::DropAction done = drag->exec(actions, (allowed & DROPEFFECT_COPY) ? Qt::CopyAction : Qt::MoveAction);
    // The drag is deleted later by the event loop, not here.
    drag->deleteLater();
    if (done == Qt::CopyAction) return DROPEFFECT_COPY;
    if (done == Qt::MoveAction) return DROPEFFECT_MOVE;
    return DROPEFFECT_NONE;
}
