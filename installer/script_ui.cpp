/*
 * Plays an installation from a queue of script lines instead of a window. Run takes the lines in
 * order and ApplyLine carries each one out; a click runs a main form handler, and when that
 * handler opens a modal form, control comes back in through ShowModal or MessageBox while the
 * click is still being handled. Both ask TakeAnswer for the button to press, and it may read ahead
 * in the same queue, so answers can stand after the click that needs them. Once failed_ is set,
 * Run, ReadAhead and ShowModal stop, and the exit code is 2.
 */
#include "installer/script_ui.h"

#include <algorithm>
#include <iostream>

#include "platform/host/paths.h"

namespace tavro::installer {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The first word and the rest after one blank.
std::pair<std::string, std::string> SplitWord(std::string_view text) {
    // Only the first blank separates: "answer InfoDlg OK" gives "answer" and "InfoDlg OK". A
    // second blank stays at the start of the rest, so "set  Edit x" yields an empty control name
    // and is refused.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {std::string(text), std::string()};
    return {std::string(text.substr(0, blank)), std::string(text.substr(blank + 1))};
}

}  // namespace

bool IsMainControl(std::string_view control) {
    // These names must match the table in ClickMainControl, case included; ApplyLine treats a name
    // missing here as a script error and never reaches the table.
    for (std::string_view name : {"instBut", "Back", "Next", "Cancel", "ShowButton", "OKButton"}) {
        if (name == control) return true;
    }
    return false;
}

bool ClickMainControl(Installer& app, std::string_view control) {
    TSetUpForm& f = *app.SetUpForm;
    struct Control {
        std::string_view name;
        Button* button;
        void (TSetUpForm::*handler)();
        bool needsPanel;
    };
    const Control controls[] = {
        {"instBut", &f.instBut, &TSetUpForm::instButClick, false},
        {"Back", &f.Back, &TSetUpForm::BackClick, false},
        {"Next", &f.Next, &TSetUpForm::NextClick, false},
        {"Cancel", &f.Cancel, &TSetUpForm::CancelClick, false},
        {"ShowButton", &f.ShowButton, &TSetUpForm::ShowButtonClick, true},
        {"OKButton", &f.OKButton, &TSetUpForm::OKButtonClick, true},
    };
    for (const Control& c : controls) {
        if (c.name != control) continue;
        // A button on the hidden directory panel cannot be pressed.
        if (!c.button->enabled || (c.needsPanel && !f.dirPanelVisible) || app.installing()) return false;
        app.Dispatch([&] { (f.*c.handler)(); });
        return true;
    }
    return false;
}

// False means only that a click was met while clicks are not allowed, and the caller must leave
// that line in the queue. Errors return true with failed_ set, because the line is used up all the
// same.
bool ScriptUi::ApplyLine(const std::string& raw, bool allowClick) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') return true;
    auto [verb, rest] = SplitWord(line);
    if (verb == "click") {
        if (!allowClick) return false;
        if (!IsMainControl(rest)) {
            std::cerr << "gamesetup: script: there is no control " << rest
                      << " on the main form; the controls are instBut, Back, Next, Cancel, ShowButton and "
                         "OKButton\n";
            failed_ = true;
            return true;
        }
        // A control that exists but cannot be pressed now is reported without setting failed_, so
        // the script goes on.
        if (!ClickMainControl(app_, rest)) std::cerr << "gamesetup: script: cannot click " << rest << "\n";
        return true;
    }
    if (verb == "set") {
        auto [control, text] = SplitWord(rest);
        if (control != "Edit") {
            std::cerr << "gamesetup: script: no control " << control << " to set\n";
            failed_ = true;
            return true;
        }
        // instButClick writes its own proposal here for a removable or fixed drive A, so a
        // script's path has to be set after that click.
        app_.SetUpForm->edit = text;
        return true;
    }
    if (verb == "choose") {
        app_.ShowDir->directory = AddDirSeparator(DropDirSeparator(rest));
        app_.ShowDir->label1 = app_.ShowDir->directory;
        return true;
    }
    if (verb == "answer") {
        auto [form, button] = SplitWord(rest);
        static constexpr std::string_view kForms[] = {"KakuDlg",    "InfoDlg2", "GameForm",
                                                      "UnInstForm", "ShowDir",  "InfoDlg",
                                                      "ErrorDlg",   "WarDlg",   "msgbox"};
        if (std::find(std::begin(kForms), std::end(kForms), form) == std::end(kForms)) {
            std::cerr
                << "gamesetup: script: there is no form " << form
                << "; the forms are KakuDlg, InfoDlg2, GameForm, UnInstForm, ShowDir, InfoDlg, ErrorDlg, "
                   "WarDlg and msgbox\n";
            failed_ = true;
            return true;
        }
        // The button is not checked yet; ShowModal or MessageBox compares it when the form is
        // shown.
        answers_.push_back({form, button});
        return true;
    }
    std::cerr << "gamesetup: script: cannot read \"" << line << "\"\n";
    failed_ = true;
    return true;
}

void ScriptUi::ReadAhead() {
    while (!lines_.empty() && !failed_) {
        if (!ApplyLine(lines_.front(), false)) return;  // a click waits for the main form
        lines_.pop_front();
    }
}

std::optional<std::string> ScriptUi::TakeAnswer(const std::string& form) {
    // The first pass searches the answers already queued, the second those that ReadAhead adds.
    // The earliest match is taken and answers for other forms keep their place: with msgbox and
    // then KakuDlg queued, KakuDlg gets the second entry and msgbox stays.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            if (it->form == form) {
                std::string button = it->button;
                answers_.erase(it);
                return button;
            }
        }
        if (pass == 0) ReadAhead();
    }
    return std::nullopt;
}

void ScriptUi::ShowModal(TForm& form) {
    bool defaultPressed = false;
    // Each turn presses one button: a waiting answer first, then the default button once, then the
    // cancel button. Pressing the default only once keeps a form that refuses to close from
    // looping forever.
    while (!form.closeRequested && !app_.terminated() && !failed_) {
        Button* button = nullptr;
        if (std::optional<std::string> answer = TakeAnswer(form.name)) {
            for (Button& b : form.buttons) {
                if (Lower(b.caption) == Lower(*answer) || Lower(b.name) == Lower(*answer)) button = &b;
            }
            if (button == nullptr) {
                std::cerr << "gamesetup: script: " << form.name << " has no button " << *answer << "\n";
                failed_ = true;
                break;
            }
        } else if (!defaultPressed) {
            button = form.DefaultButton();
            defaultPressed = true;
        } else {
            // The default button left the form open and no answer waits: Esc, or the form is given up.
            button = form.CancelButton();
            if (button == nullptr) break;
        }
        if (button == nullptr) break;
        app_.Click(form, button->name);
        if (button->isCancel && !form.closeRequested) break;
    }
    // Cleared for the next showing; left set, it would make the loop above end before any button
    // is pressed.
    form.closeRequested = false;
}

MsgAnswer ScriptUi::MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) {
    const MsgAnswer first = buttons == MsgButtons::kYesNo ? MsgAnswer::kYes : MsgAnswer::kOk;
    const std::optional<std::string> answer = TakeAnswer("msgbox");
    if (!answer) return first;
    const std::string a = Lower(*answer);
    if (buttons == MsgButtons::kYesNo && a == "no") return MsgAnswer::kNo;
    if (buttons == MsgButtons::kYesNo && a == "yes") return MsgAnswer::kYes;
    if (buttons == MsgButtons::kOk && a == "ok") return MsgAnswer::kOk;
    std::cerr << "gamesetup: script: the message box has no button " << *answer << "\n";
    failed_ = true;
    return first;
}

int ScriptUi::Run() {
    while (!lines_.empty() && !app_.terminated() && !failed_) {
        const std::string line = lines_.front();
        // The line leaves the queue before it is applied. If a click stayed in front, ReadAhead
        // would stop at it and never reach the answers behind it.
        lines_.pop_front();
        ApplyLine(line, true);
    }
    return failed_ ? 2 : 0;
}

}  // namespace tavro::installer
