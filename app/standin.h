#pragma once
// The stand-in window of the main program until the main window takes its place: one dialog listing what the
// start loaded and whether the board answered, with a Close button that ends the program normally.
#include "platform/ui/dialog.h"

#include <string>
#include <vector>

class CStandInDlg : public CDialog
{
  public:
    static constexpr const char* kTitle = "Velkor";

    explicit CStandInDlg(std::vector<std::string> lines);
    // Shows the window (modeless, the program's main window); FALSE when it could not be made.
    BOOL Show();

  protected:
    BOOL OnInitDialog() override;
    // Close, Enter and Escape end the program: the window goes and the loop ends with status 0.
    void OnOK() override;
    void OnCancel() override;

  private:
    void Close();
    std::vector<std::string> m_lines;
};
