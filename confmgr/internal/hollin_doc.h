#pragma once
// The document: one printer configuration set.
#include <string>

#include "common/pcs_file.h"
#include "confmgr/internal/hollin.h"

class CHollinView;

class CHollinDoc : public CDocument
{
  public:
    CHollinDoc();
    DECLARE_DYNCREATE(CHollinDoc)
    BOOL Serialize(CArchive& ar) override;
    BOOL OnOpenDocument(LPCTSTR path) override;
    BOOL OnSaveDocument(LPCTSTR path) override;
    CHollinView* GetView() const;
    void OnFileImport();
    // Imports an older file into the set; false (after the message) when it cannot.
    bool ImportFile(const std::string& path);

    // The set the document edits.
    CPcsSet m_Set;
    DECLARE_MESSAGE_MAP()
};
