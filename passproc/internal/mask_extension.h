#pragma once
// The optional mask extension library of the program folder: bound only with all four of its functions, else not
// used (the processor's own masks then apply). The geometry asks it for the feather rows and the passes' line
// offsets, the pass distribution for each nozzle row's mask, the job end releases it.
#include <string>

#include "passproc/internal/geometry.h"
#include "platform/kernel/library.h"

class CMaskExtension
{
  public:
    static constexpr const char* kFileName = "Pashet.dll";

    // Binds the library of folder when it is there (its absence is no fault); a library without one of the four
    // functions is unloaded again.
    void Bind(const std::string& folder);
    void Unload();
    bool Bound() const { return m_initTaskMask != nullptr; }

    QvInitTaskMaskFn InitTaskMask() const { return m_initTaskMask; }
    QvGetPassImgLineOffFn PassLineOffset() const { return m_passLineOffset; }
    QvSrcDataLineMaskFn SrcDataLineMask() const { return m_srcDataLineMask; }
    QvReleaseMaskFn ReleaseMask() const { return m_releaseMask; }

  private:
    CLibrary m_library;
    QvInitTaskMaskFn m_initTaskMask = nullptr;
    QvGetPassImgLineOffFn m_passLineOffset = nullptr;
    QvSrcDataLineMaskFn m_srcDataLineMask = nullptr;
    QvReleaseMaskFn m_releaseMask = nullptr;
};
