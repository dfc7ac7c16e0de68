/*
 * Exchanges start X, width and height in millimetres with their boxes, after the base class.
 */
#include "app/taskdlg/internal/print_size_dlg.h"

void CPrintSizeDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kPsStartX, m_fStartX);
    DDX_Text(dx, kPsWidth, m_fWidth);
    DDX_Text(dx, kPsHeight, m_fHeight);
}
