#include "installer/installer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "installer/errors.h"
#include "platform/host/json.h"
#include "platform/host/paths.h"

namespace fs = std::filesystem;

namespace tavro::installer {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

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

bool Trace::Open(const fs::path& file) {
    file_ = std::fopen(file.c_str(), "w");
    start_ = NowMs();
    return file_ != nullptr;
}

Trace::~Trace() {
    if (file_ != nullptr) std::fclose(file_);
}

void Trace::Event(const std::string& ev, const std::string& fields) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "{\"t\":%lld,\"ev\":%s%s%s}\n", static_cast<long long>(NowMs() - start_),
                 JsonString(ev).c_str(), fields.empty() ? "" : ",", fields.c_str());
    std::fflush(file_);
}

Installer::Installer(InstallerOptions options) : options_(std::move(options)) {
    windowsDir_ = host::WindowsDirectory(options_.windir);
    for (const auto& [path, type] : options_.driveTypes) drives_.Force(path, type);
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') chooserHome = home;
}

Installer::~Installer() {
    if (SetUpForm) SetUpForm->FormDestroy();
}

std::string Installer::OwnDirectory() const {
    const std::string& own = options_.argument0;
    const std::size_t slash = own.find_last_of("/\\");
    if (slash == std::string::npos) return AddDirSeparator(DropDirSeparator("."));
    return own.substr(0, slash + 1);
}

std::string Installer::Argument(std::size_t n) const {
    if (n == 0) return options_.argument0;
    return n <= options_.arguments.size() ? options_.arguments[n - 1] : std::string();
}

fs::path Installer::SetupPath() const {
    return HostPath(OwnDirectory() + "SETUP.INI");
}

fs::path Installer::ConfigPath() const {
    return windowsDir_ / "VelE.ini";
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
    ui_ = &ui;
    BackForm = std::make_unique<TBackForm>(*this);
    TraceForm(*BackForm, {BackForm->label, "", ""});
    applicationTitle = "tallowin Installer";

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
    Dispatch([this] { UnInstForm->FormCreate(); }, false);
    Dispatch([this] { ShowDir->FormCreate(); }, false);
    Dispatch([this] { KakuDlg->FormCreate(); }, false);
    Dispatch([this] { GameForm->FormCreate(); }, false);
    Dispatch([this] { InfoDlg2->FormCreate(); }, false);
    TraceForm(*SetUpForm, SetUpForm->title);
    TraceState();
}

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

bool Installer::Click(TForm& form, std::string_view buttonName) {
    Button* button = form.FindButton(buttonName);
    if (button == nullptr || !button->enabled || installing_) return false;
    const bool closes = button->closes;
    const std::function<void()> handler = button->onClick;
    Dispatch([&] {
        if (handler) handler();
    });
    if (closes) form.Close();
    return true;
}

void Installer::ProcessMessages() {
    const int64_t now = NowMs();
    if (lastPumpMs_ >= 0) longestPauseMs_ = std::max(longestPauseMs_, now - lastPumpMs_);
    lastPumpMs_ = now;
    ui_->ProcessMessages();
}

void Installer::ShowModal(TForm& form) {
    if (terminated_) return;
    form.closeRequested = false;
    form.modal = true;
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

void Installer::Report(TMessageDlg& dialog, int line, const std::string& text) {
    dialog.lines[static_cast<std::size_t>(line - 1)] = text;
    ShowModal(dialog);
}

void Installer::TraceForm(const TForm& form, const std::array<std::string, 3>& formLines) {
    trace_.Event("form", "\"name\":" + JsonString(form.name) + ",\"caption\":" + JsonString(form.caption) +
                             ",\"lines\":" + JsonLines(formLines));
}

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
