#pragma once

// The scripted front end: no window; the forms are driven by the lines of a script.
//   click CONTROL        a main-form button (instBut, Back, Next, Cancel, ShowButton, OKButton)
//   set Edit TEXT        the directory panel's edit box
//   choose DIR           the directory chooser's selection
//   answer FORM BUTTON   the button pressed when FORM (or "msgbox") is next shown modally
// An answer waits until its form is shown; a modal form with no answer waiting gets its default button.

#include <deque>
#include <string>
#include <vector>

#include "installer/installer.h"

namespace tavro::installer {

class ScriptUi : public UiPort {
  public:
    ScriptUi(Installer& app, std::vector<std::string> lines)
        : app_(app), lines_(lines.begin(), lines.end()) {}

    // Runs the script to its end or until the program ends; the exit code (2 for a script error).
    int Run();

    void ShowModal(TForm& form) override;
    virtual MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                                 MsgButtons buttons) override;
    void ProcessMessages() override {}

  private:
    struct Answer {
        std::string form;
        std::string button;
    };
    // Applies set/choose lines and queues answers until the next click; false at the end of the script.
    void ReadAhead();
    bool ApplyLine(const std::string& line, bool allowClick);
    std::optional<std::string> TakeAnswer(const std::string& form);

    Installer& app_;
    std::deque<std::string> lines_;
    std::deque<Answer> answers_;
    bool failed_ = false;
};

// Whether the main form has a control of that name.
bool IsMainControl(std::string_view control);
// Presses a main-form control by name through its handler; false for an unknown or disabled control.
bool ClickMainControl(Installer& app, std::string_view control);

}  // namespace tavro::installer
