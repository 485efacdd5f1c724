#pragma once

// The installer program: its forms, the machine it runs on, and the front end that shows it.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/file_copy.h"
#include "installer/forms.h"
#include "installer/install_record.h"

namespace tavro::installer {

enum class MsgButtons { kOk, kYesNo };
enum class MsgIcon { kNone, kError };
enum class MsgAnswer { kOk, kYes, kNo };

// What a front end does for the forms: show a dialog modally until it closes, ask a message box, and
// let the window catch up during a long operation.
class UiPort {
  public:
    virtual ~UiPort() = default;
    // Runs until form.closeRequested is set (by a handler) or the program ends.
    virtual void ShowModal(TForm& form) = 0;
    virtual MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                                 MsgButtons buttons) = 0;
    virtual void ProcessMessages() = 0;
};

// The settings the command line gives.
struct InstallerOptions {
    std::optional<std::filesystem::path> windir;
    std::vector<std::pair<std::filesystem::path, DriveType>> driveTypes;
    std::optional<DriveType> driveA;     // --drive-type a:=TYPE
    std::string argument0;               // the program's own path as given
    std::vector<std::string> arguments;  // arguments 1, 2, ...
};

// The installer's trace: JSON Lines, one object per event.
class Trace {
  public:
    bool Open(const std::filesystem::path& file);
    bool active() const { return file_ != nullptr; }
    // `fields` is the inside of the object after "t" and "ev", already formatted (may be empty).
    void Event(const std::string& ev, const std::string& fields);
    ~Trace();

  private:
    std::FILE* file_ = nullptr;
    int64_t start_ = 0;
};

std::string JsonString(std::string_view text);

class Installer {
  public:
    explicit Installer(InstallerOptions options);
    ~Installer();

    // Start-up: the backdrop, the title, every form made in order.
    void Start(UiPort& ui);

    // A handler runs through here: whatever escapes it goes to HandleAppError, and the main form's state
    // is traced afterwards.
    void Dispatch(const std::function<void()>& handler, bool traceState = true);
    // Presses a button of a form (the main form's controls, or a dialog's).
    bool Click(TForm& form, std::string_view buttonName);

    void ShowModal(TForm& form);
    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                         MsgButtons buttons);
    // Lets the front end catch up; the longest time between two calls is kept for the benchmark.
    void ProcessMessages();
    int64_t LongestPauseMs() const { return longestPauseMs_; }
    // Reports a message in one line (1-3) of a message dialog and shows it modally.
    void Report(TMessageDlg& dialog, int line, const std::string& text);

    // While an installation runs, no button of any form can be pressed, so that no second one starts.
    class Installing {
      public:
        explicit Installing(Installer& app) : app_(app), was_(app.installing_) { app.installing_ = true; }
        ~Installing() { app_.installing_ = was_; }
        Installing(const Installing&) = delete;
        Installing& operator=(const Installing&) = delete;

      private:
        Installer& app_;
        bool was_;
    };
    bool installing() const { return installing_; }

    // Ends the program once the running handler has returned.
    void Terminate() { terminated_ = true; }
    bool terminated() const { return terminated_; }

    void TraceState();
    void TraceForm(const TForm& form, const std::array<std::string, 3>& formLines);
    Trace& trace() { return trace_; }

    // The installer's own directory with its separator, and what its command line gives.
    std::string OwnDirectory() const;
    std::string Argument(std::size_t n) const;
    const std::filesystem::path& WindowsDirectoryPath() const { return windowsDir_; }
    std::filesystem::path SetupPath() const;
    std::filesystem::path ConfigPath() const;  // VelE.ini in the Windows directory
    bool ConfigExists() const;
    // Deletes the configuration file that was found (a link is removed itself); true when none is left.
    bool DeleteConfig();
    // Removes the temporary files that killed writes of the installer left in the folders it writes into.
    void RemoveLeftovers();
    DriveInfo& drives() { return drives_; }
    // Drive A: as the install button asks for it: the forced type, else the type of the folder
    // $TAVRO_DRIVES gives it, else a removable drive (the floppy drive of the PC this machine stands for).
    DriveType DriveAType() const;
    std::optional<std::filesystem::path> DriveAFolder() const;
    UiPort& ui() { return *ui_; }

    // The forms, one global reference each.
    std::unique_ptr<TBackForm> BackForm;
    std::unique_ptr<TSetUpForm> SetUpForm;
    std::unique_ptr<TUnInstForm> UnInstForm;
    std::unique_ptr<TShowDir> ShowDir;
    std::unique_ptr<TKakuDlg> KakuDlg;
    std::unique_ptr<TGameForm> GameForm;
    std::unique_ptr<TMessageDlg> InfoDlg;
    std::unique_ptr<TInfoDlg2> InfoDlg2;
    std::unique_ptr<TMessageDlg> ErrorDlg;
    std::unique_ptr<TMessageDlg> WarDlg;

    std::string applicationTitle;
    // The record of the installation that runs, which the group step adds its menu files to.
    RecordWriter record;
    // Set by the chooser's creation step, which installs HandleAppError.
    bool failureHandlerInstalled = false;
    // The chooser's host-side starting place, for a machine without "\Program Files".
    std::filesystem::path chooserHome;

  private:
    InstallerOptions options_;
    std::string ownDirectory_;
    std::filesystem::path windowsDir_;
    DriveInfo drives_;
    Trace trace_;
    UiPort* ui_ = nullptr;
    bool terminated_ = false;
    bool installing_ = false;
    int dispatchDepth_ = 0;
    int64_t lastPumpMs_ = -1;
    int64_t longestPauseMs_ = 0;
};

// The Program Manager component: one conversation with the shell's group service, which on this machine
// is interpreted into freedesktop menu files.
class TProgMan {
  public:
    // Throws EProgManError "DDE link failed." when no conversation can be opened.
    explicit TProgMan(Installer& owner);
    ~TProgMan();

    bool SendCommand(const std::string& text);
    void NewGroup(const std::string& name);
    void RemoveGroup(const std::string& name);
    void AddProgramItem(const std::string& commandLine, const std::string& itemName);

  private:
    Installer& owner_;
    std::string currentGroup_;
};

// Where the menu files go: $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME
// (default ~/.config); empty when neither can be told.
std::filesystem::path MenuDataHome();
std::filesystem::path MenuConfigHome();

}  // namespace tavro::installer
