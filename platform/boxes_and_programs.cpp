/*
 * Carries out message boxes, program launches, debug output and the free-memory query for the
 * engine, and records the first three as events in the shared trace. The helpers at the top turn
 * Win32 flag and answer numbers into words for those events; they don't affect what is shown or
 * started. Launching and wording a failed launch both go through the host layer with the program's
 * own directory, so the two work from the same place.
 */
#include "platform/platform.h"

#include <string>

#include "platform/host/cp932.h"
#include "platform/host/exec.h"
#include "platform/host/system_info.h"

namespace tavro::platform {

namespace {

std::string IconName(uint32_t flags) {
    // The icon sits in the second hex digit, apart from the buttons: 0x34 masks to 0x30, which
    // gives "exclamation", while its low digit 4 gives "yesno".
    switch (flags & 0xF0) {
        case MB_ICONHAND:
            return "hand";
        case MB_ICONQUESTION:
            return "question";
        case MB_ICONEXCLAMATION:
            return "exclamation";
        case MB_ICONASTERISK:
            return "asterisk";
        default:
            return "none";
    }
}

std::string ButtonsName(uint32_t flags) {
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            return "okcancel";
        case MB_ABORTRETRYIGNORE:
            return "abortretryignore";
        case MB_YESNOCANCEL:
            return "yesnocancel";
        case MB_YESNO:
            return "yesno";
        case MB_RETRYCANCEL:
            return "retrycancel";
        // MB_OK is 0 and lands here, as does any button set not listed above.
        default:
            return "ok";
    }
}

std::string AnswerName(int answer) {
    switch (answer) {
        case IDOK:
            return "ok";
        case IDCANCEL:
            return "cancel";
        case IDABORT:
            return "abort";
        case IDRETRY:
            return "retry";
        case IDIGNORE:
            return "ignore";
        case IDYES:
            return "yes";
        case IDNO:
            return "no";
        case kMessageBoxNotShown:
            return "none";
        default:
            // An unlisted answer keeps its number, so the trace still tells it apart.
            return std::to_string(answer);
    }
}

std::string ShowName(int show) {
    switch (show) {
        case SW_HIDE:
            return "SW_HIDE";
        case SW_SHOWNORMAL:
            return "SW_SHOWNORMAL";
        case SW_SHOWMINIMIZED:
            return "SW_SHOWMINIMIZED";
        case SW_SHOWMAXIMIZED:
            return "SW_SHOWMAXIMIZED";
        case SW_SHOWNOACTIVATE:
            return "SW_SHOWNOACTIVATE";
        case SW_SHOW:
            return "SW_SHOW";
        case SW_MINIMIZE:
            return "SW_MINIMIZE";
        case SW_SHOWNA:
            return "SW_SHOWNA";
        case SW_RESTORE:
            return "SW_RESTORE";
        default:
            return std::to_string(show);
    }
}

}  // namespace

// ---- Boxes, programs, machine ----

int Platform::MessageBox(std::string_view text, std::string_view caption, uint32_t flags) {
    // The box comes first because the event includes its answer.
    int answer = ShowMessageBox(text, caption, flags);
    trace_.Event("msgbox")
        .Text("text", text)
        .Text("caption", caption)
        .Utf8("icon", IconName(flags))
        .Utf8("buttons", ButtonsName(flags))
        .Utf8("answer", AnswerName(answer));
    return answer;
}

int Platform::WinExec(std::string_view commandLine, int showCommand) {
    // Traced before the launch, so a program that fails to start still leaves its event.
    trace_.Event("exec").Text("cmd", commandLine).Utf8("show", ShowName(showCommand));
    return StartProgram(commandLine, showCommand);
}

// The show command is ignored here; it appears only in the trace event.
int Platform::StartProgram(std::string_view commandLine, int) {
    return host::StartProgram(commandLine, host::OwnProgramDirectory());
}

std::string Platform::ProgramNotStartedText(std::string_view commandLine) const {
    const std::filesystem::path beside = host::OwnProgramDirectory();
    const std::string text = host::ProgramNotStartedText(host::LookUpProgram(commandLine, beside), beside);
    // If the message has no code page 932 form, the unconverted text is returned instead.
    return host::Utf8ToCp932(text).value_or(text);
}

void Platform::OutputDebugString(std::string_view text) {
    trace_.Event("debug").Text("text", text);
}

bool Platform::ShowRunningCopy(long) {
    return false;
}

uint64_t Platform::FreeMemory() const {
    // Tests whether the option is set, not its value: a configured 0 is reported as 0.
    return options_.freeMemory ? *options_.freeMemory : host::AvailableMemoryBytes();
}

}  // namespace tavro::platform
