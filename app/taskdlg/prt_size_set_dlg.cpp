/*
 * Exchanges start X, width and height with the print-size box ids, after the base class.
 */
#include "app/taskdlg/internal/prt_size_set_dlg.h"

void CPrtSizeSetDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kPsStartX, m_fStartX);
    DDX_Text(dx, kPsWidth, m_fWidth);
    DDX_Text(dx, kPsHeight, m_fHeight);
}
