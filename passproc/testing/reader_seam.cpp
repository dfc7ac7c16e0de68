// The readers' test seam: a line reader, or a reader of the pass processor, reads through a stand-in source. Built
// into the library's test-only static form alone (TrelbaForTest): nothing of it is in libTrelba.so.
#include "passproc/internal/imglinereader.h"
#include "passproc/internal/print_data_core.h"
#include "passproc/internal/reader_source.h"

void CImgLineReader::SetSourceForTest(std::unique_ptr<IReaderSource> source)
{
    Close();
    m_pSource = std::move(source);
}

void CPrintDataCore::SetImageSource(int reader, std::unique_ptr<IReaderSource> source)
{
    if (reader >= 0 && reader < kReaders) m_readers[size_t(reader)].SetSourceForTest(std::move(source));
}
