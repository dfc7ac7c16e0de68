/*
 * Adapts an open image data source to CImageLines for the ink and white-layer runs.
 */
#include "app/imagework/source_lines.h"

#include "imagesrc/pellow/imgdatasrc.h"

CSourceLines::CSourceLines(CImgDataSrc& source) : m_source(source) {}

const tag_PRT_IMAGE_INFO& CSourceLines::Info() const
{
    return *m_source.GetImageInfo();
}

bool CSourceLines::ReadLine(uint8_t* dst, int line, int plane)
{
    // Any nonzero result from GetLineData counts as a delivered line.
    return m_source.GetLineData(dst, line, plane, 0) != 0;
}
