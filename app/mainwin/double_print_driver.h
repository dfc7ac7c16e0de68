#pragma once
// What the double-print dialog (CDoublePrintDlg) asks of the print job and the application; the program's is the
// application's driver.
class CDoublePrintDriver
{
  public:
    virtual ~CDoublePrintDriver() = default;
    virtual void Pause() = 0;
    virtual void Continue() = 0;
    virtual void ChangePrtPosition(float dx, float dy1, float dy2, float dy3, int mode) = 0;
    virtual int IsImgPrtPosIsAdjusting() = 0;
    // Applies the parameter block and saves it.
    virtual void ApplyAndSave() = 0;
};
