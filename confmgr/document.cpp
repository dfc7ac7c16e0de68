// The document: the set, its file, the older formats' import and the rules of a save.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/byte_order.h"
#include "confmgr/internal/hollin.h"
#include "confmgr/internal/hollin_doc.h"
#include "confmgr/internal/hollin_view.h"
#include "confmgr/internal/importers.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

namespace {

// Why a set file could not be loaded, in words: what the file is when it could not be read at all.
std::string LoadFailureReason(const std::string& path, int result)
{
    if (result != kPcsOpenFailed) return PcsResultText(result);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "not a regular file (a pipe or a device)";
    return PcsResultText(result);
}

} // namespace

std::string PcmSavePath(const std::string& path, bool* changed)
{
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    std::string out;
    // A dot that starts the name (a hidden file) or stands in a folder's name is no extension.
    if (dot != std::string::npos && dot > nameStart) {
        std::string ext = path.substr(dot);
        for (char& c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        out = ext == ".pcm" ? path : path.substr(0, dot) + ".pcm";
    } else {
        out = path + ".pcm";
    }
    if (changed) *changed = out != path;
    return out;
}

IMPLEMENT_DYNCREATE(CHollinDoc, CDocument)

BEGIN_MESSAGE_MAP(CHollinDoc, CDocument)
ON_COMMAND(ID_FILE_IMPORT, OnFileImport)
END_MESSAGE_MAP()

CHollinDoc::CHollinDoc()
{
    m_Set.SetImporters(ImportCfg, ImportHln);
}

CHollinView* CHollinDoc::GetView() const
{
    for (CView* v : GetViews())
        if (v->IsKindOf(RUNTIME_CLASS(CHollinView))) return static_cast<CHollinView*>(v);
    return nullptr;
}

BOOL CHollinDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) return m_Set.Store(ar.GetFilePath()) == 1;
    // A refused file leaves the set as it was (also the records of an older file whose sum is wrong).
    if (m_Set.Load(ar.GetFilePath()) != 1) {
        // Said in the log too: the message box may have nobody to read it (no display, a script).
        Logf(LogLevel::Error, "hollin", "cannot open %s: %s", ar.GetFilePath().c_str(),
             LoadFailureReason(ar.GetFilePath(), m_Set.GetLoadError()).c_str());
        AfxMessageBox(kMsgUnknownFormat);
        ar.m_bReported = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CHollinDoc::OnOpenDocument(LPCTSTR path)
{
    if (!CDocument::OnOpenDocument(path)) return FALSE;
    if (m_Set.IsConverted()) {
        // The converted set is saved as a set file beside the older one, and is not saved yet.
        std::string p = std::string(GetPathName());
        size_t dot = p.find_last_of('.');
        SetPathName((p.substr(0, dot) + ".pcm").c_str(), FALSE);
        SetModifiedFlag(TRUE);
    }
    return TRUE;
}

BOOL CHollinDoc::OnSaveDocument(LPCTSTR path)
{
    CHollinView* view = GetView();
    if (!view || !view->StoreForm()) return FALSE;
    bool changed = false;
    std::string target = PcmSavePath(path ? path : "", &changed);
    if (changed) AfxMessageBox(kMsgExtension);
    return CDocument::OnSaveDocument(target.c_str());
}

bool CHollinDoc::ImportFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    int ok = 0;
    if (ReadWholeFile(path, size_t(PcsFileSize(4096)), bytes) == ReadResult::Ok && bytes.size() >= 4) {
        const uint32_t first = LoadLeU32(bytes.data());
        std::string lower = path;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const bool cfg = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".cfg") == 0;
        if (cfg)
            ok = ImportCfg(m_Set, bytes.data() + 4, bytes.size() - 4);
        else if (first == kHlnMagicWord)
            ok = ImportHln(m_Set, bytes.data() + 4, bytes.size() - 4);
    }
    if (ok != 1) {
        AfxMessageBox(kMsgFormatError);
        return false;
    }
    SetModifiedFlag(TRUE);
    if (CHollinView* v = GetView()) v->OnInitialUpdate();
    // Untitled, and still to be saved: closing asks before the converted set is lost.
    ClearPathName();
    SetModifiedFlag(TRUE);
    return true;
}

void CHollinDoc::OnFileImport()
{
    CFileDialog dlg(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER,
                    "Hollin Document Format(*.hln)|*.hln|8C Document Format(*.cfg)|*.cfg||");
    if (dlg.DoModal() != IDOK) return;
    static_cast<void>(ImportFile(std::string(dlg.GetPathName())));
}
