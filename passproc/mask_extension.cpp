/*
 * Binds the optional mask extension library of a folder: when its file is present it is loaded and
 * its four entry points are looked up, and a library lacking any of them is unloaded again, which
 * leaves all four pointers null. Absence is logged at debug level only.
 */
#include "passproc/internal/mask_extension.h"

#include "passproc/internal/passlog.h"

void CMaskExtension::Bind(const std::string& folder)
{
    // Optional: without it the processor uses its own masks, which is no fault worth more than a debug line.
    if (!CLibrary::Present(folder, kFileName)) {
        PassLog(LogLevel::Debug, "mask extension %s not installed: the processor's own masks", kFileName);
        return;
    }
    // A failed load returns at once without looking up any function.
    if (!m_library.Load(folder, kFileName)) return;
    m_initTaskMask = m_library.GetProcAs<QvInitTaskMaskFn>("QV_InitTaskMask");
    m_passLineOffset = m_library.GetProcAs<QvGetPassImgLineOffFn>("QV_GetPassImgLineOff");
    m_srcDataLineMask = m_library.GetProcAs<QvSrcDataLineMaskFn>("QV_SrcDataLineMask");
    m_releaseMask = m_library.GetProcAs<QvReleaseMaskFn>("QV_ReleaseMask");
    if (!m_initTaskMask || !m_passLineOffset || !m_srcDataLineMask || !m_releaseMask) {
        PassLog(LogLevel::Warning, "mask extension %s lacks one of its four functions; not used", kFileName);
        Unload();
        return;
    }
    PassLog(LogLevel::Info, "mask extension %s bound", kFileName);
}

void CMaskExtension::Unload()
{
    // Pointers are cleared before the library is unloaded, so that none still refers to its code
    // afterwards.
    m_initTaskMask = nullptr;
    m_passLineOffset = nullptr;
    m_srcDataLineMask = nullptr;
    m_releaseMask = nullptr;
    m_library.Unload();
}
