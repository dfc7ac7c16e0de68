#pragma once
// Files dragged out of a window to another program: a data source holding the list of file paths, and the drag
// started from a press of the mouse. The person drops the files where they like (or nowhere) and the drag ends as
// a copy, a move or nothing; the program learns which. Underneath, the toolkit's drag carries the paths as file
// URLs.
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

class CWnd;

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2;

class COleDataSource
{
  public:
    // The file-drop list: every path, in order (none is left out for its length).
    void CacheFileDrop(std::vector<std::string> paths) { m_files = std::move(paths); }
    const std::vector<std::string>& Files() const { return m_files; }
    void Empty() { m_files.clear(); }
    // Starts the drag from source while the mouse button is down; how it ended: DROPEFFECT_COPY or
    // DROPEFFECT_MOVE (only those allowed), or DROPEFFECT_NONE when nothing took the files. A source without
    // files is not dragged.
    DROPEFFECT DoDragDrop(DROPEFFECT allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE, CWnd* source = nullptr) const;

  private:
    std::vector<std::string> m_files;
};

VELKOR_UI_INTERFACE_END
