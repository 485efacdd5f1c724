// gamesetup: installs the game from its medium, removes it again and starts it.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "installer/installer.h"
#include "installer/medium_image.h"
#include "installer/script_ui.h"
#include "platform/version.h"

#ifdef TAVRO_INSTALLER_FLTK
#include "installer/fltk_ui.h"
#endif

using namespace tavro::installer;
namespace fs = std::filesystem;

namespace {

// Takes the stream because the text goes to standard output when asked for, and to standard error
// after an unknown option.
void Usage(std::ostream& out) {
    out << "usage: gamesetup [options] [ARGUMENT1 SOURCE_DIR | ARGUMENT1 GAME.cue | ARGUMENT1 GAME.iso]\n"
           "Installs the game from its medium (SETUP.INI beside this program), removes it, starts it.\n"
           "  --windir DIR            the Windows directory (where VelE.ini is written)\n"
           "  --headless              no window; run the forms from --script\n"
           "  --script FILE           lines: click CONTROL | set Edit TEXT | choose DIR | answer FORM "
           "BUTTON\n"
           "  --trace FILE            write what happens as JSON Lines\n"
           "  --drive-type PATH=TYPE  treat PATH and everything below it as a drive of TYPE (0-6, unknown,\n"
           "                          noroot, removable, fixed, network, cdrom, ramdisk); a:=TYPE for drive "
           "A:\n"
           "  --medium FILE           install from a disc image of the game's CD (.cue or .iso; also\n"
           "                          taken as SOURCE_DIR)\n"
           "  --screenshot FILE       draw the main form once, write it as PNG and end\n"
           "  -h, --help              print this text and end\n"
           "  --version               print the program's version and end\n";
}

}  // namespace

// Reads the options, unpacks a disc image if one is named, then makes the installer and hands it
// to a front end. Code 2 stands for a bad command line, an unusable trace or script file or a
// build without a window, and 1 for an image that gives no folder; otherwise the front end's own
// code is returned.
int main(int argc, char** argv) {
    InstallerOptions options;
    // A bare name without a folder makes the installer look for itself through PATH.
    options.argument0 = argc > 0 ? argv[0] : "gamesetup";
    bool headless = false;
    std::string scriptFile;
    std::string traceFile;
    std::string screenshotFile;
    std::string medium;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so the loop does not read it again as an option. The next word
        // is taken whatever it looks like: after --windir, even --headless would be the directory.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            Usage(std::cout);
            return 0;
        } else if (arg == "--version") {
            std::cout << "gamesetup " << tavro::kVersion << "\n";
            return 0;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            screenshotFile = argv[++i];
        } else if (arg == "--medium") {
            const std::optional<std::string> v = value();
            if (!v) {
                std::cerr << "gamesetup: --medium needs a disc image (.cue or .iso)\n";
                return 2;
            }
            medium = *v;
        } else if (arg == "--windir" || arg == "--script" || arg == "--trace" || arg == "--drive-type") {
            const std::optional<std::string> v = value();
            if (!v) {
                std::cerr << "gamesetup: " << arg << " needs a value\n";
                return 2;
            }
            if (arg == "--windir") options.windir = *v;
            if (arg == "--script") scriptFile = *v;
            if (arg == "--trace") traceFile = *v;
            if (arg == "--drive-type") {
                // Split at the last equals sign, since a path may hold one itself: /mnt/a=b=cdrom
                // gives the path /mnt/a=b and the type text cdrom.
                const std::size_t eq = v->rfind('=');
                const std::optional<DriveType> type =
                    eq == std::string::npos ? std::nullopt : ParseDriveType(v->substr(eq + 1));
                // Refuses a missing equals sign, a type that is not known and an empty path.
                if (!type || eq == 0) {
                    std::cerr << "gamesetup: --drive-type wants PATH=TYPE, not " << *v << "\n";
                    return 2;
                }
                const std::string path = v->substr(0, eq);
                if (path.size() >= 2 && path[1] == ':' && (path[0] == 'a' || path[0] == 'A') &&
                    path.find_first_not_of(":\\/", 2) == std::string::npos) {
                    options.driveA = *type;
                } else {
                    options.driveTypes.emplace_back(HostPath(path), *type);
                }
            }
        } else if (arg.starts_with("--")) {
            std::cerr << "gamesetup: unknown option " << arg << "\n";
            Usage(std::cerr);
            return 2;
        } else {
            // Options may stand between the arguments and are not counted. A word with a single
            // dash other than -h lands here too.
            options.arguments.push_back(arg);
        }
    }

    // A disc image as the medium (argument 2, or --medium): its files are copied from where it unpacks.
    if (medium.empty() && options.arguments.size() >= 2 && IsDiscImageArgument(options.arguments[1]))
        medium = options.arguments[1];
    // An image given with --medium wins: argument 2 is then not looked at as an image, and is
    // replaced below.
    if (!medium.empty()) {
        std::string why;
        const std::optional<std::string> folder = MediumFolderOfImage(medium, &why);
        if (!folder) {
            std::cerr << "gamesetup: " << why << "\n";
            return 1;
        }
        // Makes room for argument 2 without dropping later ones. With --medium alone the list
        // becomes an empty argument 1 and the folder.
        options.arguments.resize(std::max<std::size_t>(options.arguments.size(), 2));
        options.arguments[1] = *folder;
    }

    // The game started from here reads its configuration from the same Windows directory.
    if (options.windir) setenv("TAVRO_WINDIR", fs::absolute(*options.windir).c_str(), 1);
    // The installer takes its own copy of the options, so the medium's folder has to be in them by
    // now.
    Installer app(options);
    // Opened before a front end starts, so that the events of start-up are recorded as well.
    // Without --trace the file stays closed and events do nothing.
    if (!traceFile.empty() && !app.trace().Open(traceFile)) {
        std::cerr << "gamesetup: cannot write " << traceFile << "\n";
        return 2;
    }
    int code = 0;
    // The script is read only in this branch and the screenshot name only by the window front end;
    // in the other mode each is ignored.
    if (headless) {
        std::vector<std::string> lines;
        // Without a script the list stays empty. A given one is read whole before any form is
        // made, so an unreadable file ends the program before start-up.
        if (!scriptFile.empty()) {
            std::ifstream in(scriptFile);
            if (!in) {
                std::cerr << "gamesetup: cannot read " << scriptFile << "\n";
                return 2;
            }
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        // Lives only in this block while the installer keeps a pointer to it, so code added after
        // the block must not show a form or pump messages.
        ScriptUi ui(app, std::move(lines));
        // Has to come before Run, because the script's lines work on the forms made here.
        app.Start(ui);
        code = ui.Run();
    } else {
#ifdef TAVRO_INSTALLER_FLTK
        code = RunFltk(app, screenshotFile);
#else
        std::cerr << "gamesetup: built without a window front end; use --headless\n";
        code = 2;
#endif
    }
    // Asked for by a value that begins with 1. The figure is 0 when messages were pumped fewer
    // than two times.
    if (const char* report = std::getenv("TAVRO_REPORT_PAUSES"); report != nullptr && report[0] == '1') {
        std::cerr << "longest pause between window updates: " << app.LongestPauseMs() << " ms\n";
    }
    // Written on the way out of either front end, and also when no window was built in; the
    // earlier returns above leave no exit event.
    app.trace().Event("exit", "\"code\":" + std::to_string(code));
    return code;
}
