#include "passproc/imglinereader.h"

CImgLineReader::CImgLineReader() = default;
CImgLineReader::~CImgLineReader() = default;

void CImgLineReader::Init(const char* programFolder)
{
    m_source.Init(programFolder);
}

void CImgLineReader::SetSystemEncDPI(float dpi)
{
    m_source.SetSystemEncDPI(dpi);
}
