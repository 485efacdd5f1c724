/*
 * Runs the installer's forms on whatever front end it is given and records what happens in a JSON
 * Lines trace. The constructor settles the folders and the forced drive types; Start then stores
 * the front end, makes the forms and runs their creation steps, and has to come before any click,
 * dialog or message box. A button press goes from Click through Dispatch, which catches the
 * handler's failure and traces the main form, while ShowModal, Report, MessageBox and
 * ProcessMessages lead back to the front end. The stored front end and the terminated and
 * installing flags are shared by these calls.
 */
#include "installer/installer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "installer/errors.h"
#include "platform/host/exec.h"
#include "platform/host/files.h"
#include "platform/host/json.h"
#include "platform/host/paths.h"
#include "platform/host/profile.h"

namespace fs = std::filesystem;

namespace tavro::installer {

namespace {

// Read from the steady clock, so only the difference of two values means something, and a change
// of the system time does not disturb it.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

// An empty line keeps its place as an empty string, so readers of the trace find three entries in
// the array.
std::string JsonLines(const std::array<std::string, 3>& lines) {
    std::string out(1, '[');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += ',';
        out += JsonString(lines[i]);
    }
    out += ']';
    return out;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    host::AppendJsonString(out, text);
    return out;
}

// Empties an existing file and starts the clock that Event counts from. When it fails, file_ stays
// null and later events are dropped.
bool Trace::Open(const fs::path& file) {
    file_ = std::fopen(file.c_str(), "w");
    start_ = NowMs();
    return file_ != nullptr;
}

Trace::~Trace() {
    if (file_ != nullptr) std::fclose(file_);
}

// The fields go in as they are, so a caller quotes its own texts with JsonString. An exit event
// with the field text "code":0 after 12 ms becomes {"t":12,"ev":"exit","code":0}.
void Trace::Event(const std::string& ev, const std::string& fields) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "{\"t\":%lld,\"ev\":%s%s%s}\n", static_cast<long long>(NowMs() - start_),
                 JsonString(ev).c_str(), fields.empty() ? "" : ",", fields.c_str());
    // Flushed after each event, so that the lines so far have left the program's buffer if it is
    // killed.
    std::fflush(file_);
}

namespace {

// The folder of the program as the user started it: the directory part of argument 0, or, for a name
// without one (a start through PATH), the first folder of PATH that holds a program of that name, else the
// folder of the running program itself.
std::string OwnFolderOf(const std::string& argument0) {
    const std::size_t slash = argument0.find_last_of("/\\");
    // The separator stays, since file names are put straight after it: /opt/game/setup gives
    // /opt/game/.
    if (slash != std::string::npos) return argument0.substr(0, slash + 1);
    if (!argument0.empty()) {
        const char* list = std::getenv("PATH");
        std::string_view rest = list != nullptr ? list : "";
        while (!rest.empty()) {
            const std::size_t end = rest.find(':');
            const std::string entry(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (entry.empty()) continue;
            const fs::path candidate = fs::path(entry) / argument0;
            std::error_code ec;
            // A folder can pass the X_OK test too, so the candidate must also be a regular file.
            if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate, ec)) {
                return AddDirSeparator(entry);
            }
        }
    }
    const fs::path self = host::OwnProgramDirectory();
    if (!self.empty()) return AddDirSeparator(self.string());
    return AddDirSeparator(".");
}

}  // namespace

// The parameter has been moved from before the body runs, so everything below reads options_.
Installer::Installer(InstallerOptions options) : options_(std::move(options)) {
    ownDirectory_ = OwnFolderOf(options_.argument0);
    windowsDir_ = host::WindowsDirectory(options_.windir);
    for (const auto& [path, type] : options_.driveTypes) drives_.Force(path, type);
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') chooserHome = home;
}

// SetUpForm is null when Start never ran, as when main cannot open the trace file. Members are
// destroyed after this body, so the other forms still exist during FormDestroy.
Installer::~Installer() {
    if (SetUpForm) SetUpForm->FormDestroy();
}

std::string Installer::OwnDirectory() const {
    return ownDirectory_;
}

// Number 0 is the program itself and 1 the first argument; a number past the end gives an empty
// string.
std::string Installer::Argument(std::size_t n) const {
    if (n == 0) return options_.argument0;
    return n <= options_.arguments.size() ? options_.arguments[n - 1] : std::string();
}

fs::path Installer::SetupPath() const {
    return HostPath(OwnDirectory() + "SETUP.INI");
}

fs::path Installer::ConfigPath() const {
    // Found as the engine finds its VELE.INI, so that both read and write the same file.
    return host::ProfileFileIn(windowsDir_, "VelE.ini");
}

bool Installer::DeleteConfig() {
    // Held until the return, so that finding, checking and removing the file happen under one
    // lock.
    const host::ProfileLock lock(windowsDir_);
    std::error_code ec;
    const fs::path config = ConfigPath();
    // Looks at the link itself: one whose target is gone still counts as present and is removed
    // below.
    if (!fs::exists(fs::symlink_status(config, ec))) return true;
    return fs::remove(config, ec) && !ec;
}

void Installer::RemoveLeftovers() {
    // Temporary files of writes that a killed installer (or engine) left: in the Windows directory and its
    // system folder, in the folders of the installation the configuration names, and in the menu folders.
    host::RemoveLeftoverTemporaryFiles(windowsDir_, 1);
    const std::string saveDir = host::GetProfileString(ConfigPath(), "VELE", "SAVEDIR", "", 1024);
    // Never a folder of the user's own that a configuration may name: a home is no place to search.
    if (SaveDirRefusal(saveDir, AddDirSeparator(windowsDir_.string())).empty()) {
        if (const std::optional<fs::path> dir = host::FindExisting(HostPath(DropDirSeparator(saveDir)))) {
            std::error_code ec;
            // A link is not followed for this test, so a found path that is itself a link to a
            // folder is left alone.
            if (fs::is_directory(fs::symlink_status(*dir, ec))) host::RemoveLeftoverTemporaryFiles(*dir, 4);
        }
    }
    // With an empty home these paths would be relative, and the search would run below the current
    // directory.
    if (!MenuDataHome().empty()) {
        host::RemoveLeftoverTemporaryFiles(MenuDataHome() / "applications", 0);
        host::RemoveLeftoverTemporaryFiles(MenuDataHome() / "desktop-directories", 0);
    }
    if (!MenuConfigHome().empty())
        host::RemoveLeftoverTemporaryFiles(MenuConfigHome() / "menus/applications-merged", 0);
}

bool Installer::ConfigExists() const {
    const std::optional<fs::path> found = host::FindExisting(ConfigPath());
    std::error_code ec;
    return found && fs::is_regular_file(*found, ec);
}

std::optional<fs::path> Installer::DriveAFolder() const {
    const char* list = std::getenv("TAVRO_DRIVES");
    if (list == nullptr) return std::nullopt;
    for (const auto& [letter, folder] : host::ParseDriveList(list)) {
        if (letter == 'A') return folder;
    }
    return std::nullopt;
}

DriveType Installer::DriveAType() const {
    if (options_.driveA) return *options_.driveA;
    if (const std::optional<fs::path> folder = DriveAFolder()) return drives_.TypeOf(*folder);
    return DriveType::kRemovable;
}

void Installer::Start(UiPort& ui) {
    // Kept as a plain pointer and not owned: the front end must live as long as forms are shown or
    // messages pumped.
    ui_ = &ui;
    RemoveLeftovers();
    BackForm = std::make_unique<TBackForm>(*this);
    TraceForm(*BackForm, {BackForm->label, "", ""});
    applicationTitle = "tallowin Installer";

    // All forms exist before the first creation step runs, so a step can reach any other form
    // through this object.
    SetUpForm = std::make_unique<TSetUpForm>(*this);
    UnInstForm = std::make_unique<TUnInstForm>(*this);
    ShowDir = std::make_unique<TShowDir>(*this);
    KakuDlg = std::make_unique<TKakuDlg>(*this);
    GameForm = std::make_unique<TGameForm>(*this);
    InfoDlg = std::make_unique<TMessageDlg>(*this, "InfoDlg", "Infomation");
    InfoDlg2 = std::make_unique<TInfoDlg2>(*this);
    ErrorDlg = std::make_unique<TMessageDlg>(*this, "ErrorDlg", "Error");
    WarDlg = std::make_unique<TMessageDlg>(*this, "WarDlg", "Warning");

    // Each form's creation step, in the order the forms are made.
    Dispatch([this] { SetUpForm->FormCreate(); }, false);
    // The creation steps trace no state; one state line at the end of Start stands for them. A
    // step that throws a standard exception does not keep the later ones from running.
    Dispatch([this] { UnInstForm->FormCreate(); }, false);
    Dispatch([this] { ShowDir->FormCreate(); }, false);
    Dispatch([this] { KakuDlg->FormCreate(); }, false);
    Dispatch([this] { GameForm->FormCreate(); }, false);
    Dispatch([this] { InfoDlg2->FormCreate(); }, false);
    TraceForm(*SetUpForm, SetUpForm->title);
    TraceState();
}

// A standard exception ends the handler but not the program. The caller is not told of it, and the
// state is traced after a failure too.
void Installer::Dispatch(const std::function<void()>& handler, bool traceState) {
    ++dispatchDepth_;
    try {
        handler();
    } catch (const std::exception& failure) {
        // The failure handler is in force once the chooser has been made; before that, nothing is shown.
        if (ShowDir && failureHandlerInstalled) {
            try {
                ShowDir->HandleAppError(failure);
            } catch (const std::exception&) {
                // A failure while reporting a failure is dropped.
            }
        }
    }
    --dispatchDepth_;
    if (SetUpForm && traceState) TraceState();
}

// True means that the button was pressed, not that its handler succeeded. An unknown or disabled
// button, or a running installation, gives false and runs nothing.
bool Installer::Click(TForm& form, std::string_view buttonName) {
    Button* button = form.FindButton(buttonName);
    if (button == nullptr || !button->enabled || installing_) return false;
    // Both are copied before the handler runs, so a handler that changes its own button does not
    // affect this press.
    const bool closes = button->closes;
    const std::function<void()> handler = button->onClick;
    Dispatch([&] {
        if (handler) handler();
    });
    // Closed after the handler, which therefore still sees the form open; a failure caught by
    // Dispatch does not prevent it.
    if (closes) form.Close();
    return true;
}

void Installer::ProcessMessages() {
    const int64_t now = NowMs();
    // The first call has no earlier one to measure from, which -1 marks. Calls at 100, 130 and 400
    // ms leave 270 as the longest pause.
    if (lastPumpMs_ >= 0) longestPauseMs_ = std::max(longestPauseMs_, now - lastPumpMs_);
    lastPumpMs_ = now;
    ui_->ProcessMessages();
}

void Installer::ShowModal(TForm& form) {
    // After Terminate a handler may still run on to its end, and no further dialog may hold it up.
    if (terminated_) return;
    // Forms are shown more than once, and a request left from the last closing would end this
    // showing at once.
    form.closeRequested = false;
    form.modal = true;
    // Traced before the front end takes over, so the dialog stands in the trace ahead of what is
    // done in it.
    TraceForm(form, form.lines);
    ui_->ShowModal(form);
    form.modal = false;
}

MsgAnswer Installer::MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                                MsgButtons buttons) {
    const MsgAnswer answer = ui_->MessageBox(text, caption, icon, buttons);
    const char* answerName = answer == MsgAnswer::kYes ? "yes" : answer == MsgAnswer::kNo ? "no" : "ok";
    trace_.Event("msgbox", "\"text\":" + JsonString(text) + ",\"caption\":" + JsonString(caption) +
                               ",\"icon\":" + JsonString(icon == MsgIcon::kError ? "error" : "none") +
                               ",\"buttons\":" + JsonString(buttons == MsgButtons::kYesNo ? "yesno" : "ok") +
                               ",\"answer\":" + JsonString(answerName));
    return answer;
}

// The line must be 1 to 3 and becomes index 0 to 2. The other lines keep the text they had.
void Installer::Report(TMessageDlg& dialog, int line, const std::string& text) {
    dialog.lines[static_cast<std::size_t>(line - 1)] = text;
    ShowModal(dialog);
}

// The lines are passed apart from the form because the backdrop is traced with its label and the
// main form with its title.
void Installer::TraceForm(const TForm& form, const std::array<std::string, 3>& formLines) {
    trace_.Event("form", "\"name\":" + JsonString(form.name) + ",\"caption\":" + JsonString(form.caption) +
                             ",\"lines\":" + JsonLines(formLines));
}

// SetUpForm must exist: Dispatch checks for it, and Start calls this after making it. Cancel is
// recorded by its caption, the other buttons by whether they are enabled.
void Installer::TraceState() {
    const TSetUpForm& f = *SetUpForm;
    trace_.Event("state",
                 "\"instBut\":" + JsonBool(f.instBut.enabled) + ",\"Back\":" + JsonBool(f.Back.enabled) +
                     ",\"Next\":" + JsonBool(f.Next.enabled) + ",\"Cancel\":" + JsonString(f.Cancel.caption) +
                     ",\"height\":" + std::to_string(f.height) + ",\"DirPanel\":" +
                     JsonBool(f.dirPanelVisible) + ",\"Panel5\":" + JsonBool(f.panel5Visible) +
                     ",\"Edit\":" + JsonString(f.edit) + ",\"title\":" + JsonLines(f.title));
}

}  // namespace tavro::installer
