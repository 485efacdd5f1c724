// The installer's flows, run headless from scripts on temporary folders.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "installer/installer_harness.h"

namespace fs = std::filesystem;
using installer_test::Medium;
using Outcome = installer_test::Run;

namespace {

// The label lines that close a state event. The constant has no closing brace, so a test that
// compares a whole event adds one, while a test that only searches uses the fragment as it is.
const std::string kNotInstalledTitle = R"("title":["Welcome to the Quorvane Mirethal","setup!",""])";
const std::string kInstalledTitle = R"("title":["Quorvane Mirethal","for Windows95",""])";

// Builds the exact text of a form event, which the tests compare as a whole string, so the order
// of the keys and every space count. The arguments go in without JSON escaping: a text with a
// quote or a backslash would have to be escaped by the caller.
std::string FormLine(const std::string& name, const std::string& caption, const std::string& a,
                     const std::string& b, const std::string& c) {
    return "{\"ev\":\"form\",\"name\":\"" + name + "\",\"caption\":\"" + caption + "\",\"lines\":[\"" + a +
           "\",\"" + b + "\",\"" + c + "\"]}";
}

// For messages that the dialog shows on its first line. The same dialog puts "Uninstall has been
// completed." on its second line, so the tests of that text call FormLine themselves.
std::string InfoDlg(const std::string& line1) {
    return FormLine("InfoDlg", "Infomation", line1, "", "");
}

// The error dialog leaves its first line empty and shows the message on the second, hence the 2.
std::string ErrorDlg2(const std::string& line2) {
    return FormLine("ErrorDlg", "Error", "", line2, "");
}

// Enough for tests that stop before a real copy: one disk, a relative DEFAULTDIR that the form
// shows unchanged until Install is clicked, and an empty GAME, so there is no program to start.
const char* kBasicSetup =
    "[GENERAL]\nNUMDISKS=1\nDEFAULTDIR=Quorvane\n[DISK1]\nREADME.TXT=i\n[GAME]\nGAME=\n";

TEST(InstallerStart, NotInstalledAndInstalledStates) {
    Medium m;
    m.SetupIni(kBasicSetup);
    // With an empty script the installer still traces its start: the backdrop form first, then the
    // main form and its state, and at the end the exit event.
    Outcome run = m.Start("");
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.Events("form").front(), FormLine("BackForm", "Quorvane Mirethal for Windows95",
                                                   "Quorvane Mirethal for Windows95", "", ""));
    EXPECT_EQ(run.Events("form").back(), FormLine("SetUpForm", "Quorvane Mirethal setup!",
                                                  "Welcome to the Quorvane Mirethal", "setup!", ""));
    // In these scripts Back is the button that uninstalls and Next the one that starts the game.
    // Without a configuration file both are off and only instBut is on; with one, the three values
    // turn round.
    EXPECT_EQ(run.Events("state").back(),
              R"({"ev":"state","instBut":true,"Back":false,"Next":false,"Cancel":"Exit","height":280,)"
              R"("DirPanel":false,"Panel5":false,"Edit":"Quorvane",)" +
                  kNotInstalledTitle + "}");
    EXPECT_EQ(run.trace.back(), R"({"ev":"exit","code":0})");

    // Whatever its content, a configuration file means the game is installed.
    m.Write("win/VELE.INI", "\x01\x02 junk");
    // The same Medium is started again, so this run sees the file left in its Windows directory.
    // The name is in capitals here and VelE.ini elsewhere, so the state must not depend on the
    // case of the name.
    run = m.Start("");
    EXPECT_EQ(run.Events("state").back(),
              R"({"ev":"state","instBut":false,"Back":true,"Next":true,"Cancel":"Exit","height":280,)"
              R"("DirPanel":false,"Panel5":false,"Edit":"Quorvane",)" +
                  kInstalledTitle + "}");
}

TEST(InstallerDirectory, InstallProposesThePathBelowTheDataHome) {
    Medium m;
    m.SetupIni(kBasicSetup);
    // The click opens the directory panel, which makes the form grow from 280 to 350, and turns
    // the relative DEFAULTDIR into a full path. $ROOT stands in the trace for the Medium's
    // temporary folder, so the expected text is the same in every run.
    Outcome run = m.Start("click instBut\n");
    EXPECT_EQ(run.Events("state").back(),
              R"({"ev":"state","instBut":false,"Back":false,"Next":false,"Cancel":"Cancel","height":350,)"
              R"("DirPanel":true,"Panel5":false,"Edit":"$ROOT/data/Quorvane",)" +
                  kNotInstalledTitle + "}");

    // A fixed drive A: without a folder of its own proposes the same place; a CD-ROM drive A: keeps the text.
    run = m.Start("click instBut\n", {"--drive-type", "a:=fixed"});
    EXPECT_TRUE(run.Has(R"("Edit":"$ROOT/data/Quorvane")"));
    run = m.Start("click instBut\n", {"--drive-type", "a:=cdrom"});
    // The text reads "Quorvane" before the click as well, so it is matched together with the
    // height of the opened panel, and only in the last state.
    EXPECT_TRUE(run.Events("state").back().find(
                    R"("height":350,"DirPanel":true,"Panel5":false,"Edit":"Quorvane")") != std::string::npos);
}

// The setup description is Shift-JIS: the form shows its DEFAULTDIR as text, and ソ (0x83 0x5C) is one
// character, not a folder break.
TEST(InstallerDirectory, ShiftJisDefaultDirIsShownAsText) {
    Medium m;
    m.SetupIni("[GENERAL]\nDEFAULTDIR=\x83\x5c\x83\x74\x83\x67\\\x83\x51\x81\x5b\x83\x80\n");
    Outcome run = m.Start("click instBut\n");
    // The one real folder break appears as two backslashes because the trace is JSON. After the
    // click it has become a slash, giving two folders below the data home. Reading the second byte
    // of ソ as a break as well would give three.
    EXPECT_TRUE(run.Events("state").front().find(R"("Edit":"ソフト\\ゲーム")") != std::string::npos)
        << run.Events("state").front();
    EXPECT_TRUE(run.Events("state").back().find(R"("Edit":"$ROOT/data/ソフト/ゲーム")") != std::string::npos)
        << run.Events("state").back();
}

// Without a display the installer says that it needs one and how to run it without.
TEST(InstallerStart, WithoutADisplayNamesTheHeadlessMode) {
    Medium m;
    m.SetupIni(kBasicSetup);
    // The first case removes both display variables; the second leaves DISPLAY set but names a
    // display on which no server is expected. Both have to end in the same message.
    for (const std::string display : {"env -u DISPLAY -u WAYLAND_DISPLAY", "env DISPLAY=:987"}) {
        const fs::path err = m.root() / "stderr.txt";
        const std::string cmd = "cd '" + m.root().string() + "' && " + display + " '" +
                                (m.med() / "gamesetup").string() + "' --windir '" + m.win().string() +
                                "' 2>'" + err.string() + "'";
        // std::system returns a wait status, not the exit code: on Linux an exit with 1 comes back
        // as 256. That is why the status is unpacked with the macros before it is compared.
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << display;
        const std::string text = installer_test::Slurp(err);
        EXPECT_NE(text.find("it needs a desktop, or --headless --script FILE runs it without one"),
                  std::string::npos)
            << display << ": " << text;
        // The installer's explanation has to stand in place of this bare text, not beside it.
        EXPECT_EQ(text.find("Can't open display"), std::string::npos) << text;
    }
    // A start that fails must leave no configuration, since the mere presence of one would make
    // the next start show the game as installed.
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
}

TEST(InstallerDirectory, RefusedDrivesAndTooLittleSpace) {
    struct Case {
        const char* type;
        const char* message;
    };
    const Case cases[] = {{"removable", "Cannot install to removable media."},
                          {"network", "Cannot install to network drive."},
                          {"cdrom", "Cannot install to CD-ROM drive."},
                          {"ramdisk", "Cannot install to RAM drive."}};
    Medium m;
    m.SetupIni(kBasicSetup);
    fs::create_directories(m.root() / "target");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The type is given for the folder "target" while the game goes to "target/game", which
        // does not exist yet. The check therefore has to find the type from the nearest folder
        // above that has one.
        Outcome run =
            m.Start("click instBut\nset Edit " + (m.root() / "target/game").string() + "\nclick OKButton\n",
                    {"--drive-type", (m.root() / "target").string() + "=" + c.type});
        // The refusal is the last form, so neither the confirmation nor the question about
        // creating the directory comes after it.
        EXPECT_EQ(run.Events("form").back(), InfoDlg(c.message));
        EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    }
}

TEST(InstallerDirectory, ChooserSetsTheEditOrRefusesInTheErrorDialog) {
    Medium m;
    m.SetupIni(kBasicSetup);
    fs::create_directories(m.root() / "games");
    fs::create_directories(m.root() / "floppy");
    // The folder is chosen in the script before the click that opens the chooser. The last part of
    // DEFAULTDIR is added to the choice, so "games" becomes "games/Quorvane" in the text box.
    Outcome run = m.Start("click instBut\nchoose " + (m.root() / "games").string() + "\nclick ShowButton\n");
    EXPECT_EQ(run.Events("form").back(), FormLine("ShowDir", "Serach Directory", "", "", ""));
    EXPECT_TRUE(run.Events("state").back().find(R"("Edit":"$ROOT/games/Quorvane")") != std::string::npos);

    // The chooser needs two answers here. OK with the removable folder brings up the error dialog;
    // the chooser then takes Cancel without being traced as a new form, so the error dialog is
    // still the last form event.
    run = m.Start("click instBut\nchoose " + (m.root() / "floppy").string() +
                      "\nanswer ShowDir OK\nanswer ShowDir Cancel\nclick ShowButton\n",
                  {"--drive-type", (m.root() / "floppy").string() + "=removable"});
    EXPECT_EQ(run.Events("form").back(), ErrorDlg2("Cannot install to removable media."));
    // Cancel gives the install button back; the text stays.
    EXPECT_TRUE(run.Events("state").back().find(R"("instBut":true)") != std::string::npos);
    EXPECT_TRUE(run.Events("state").back().find(R"("Edit":"$ROOT/data/Quorvane")") != std::string::npos);
}

// A medium of two disks with every kind of directory code, a compressed file and a missing one.
class InstallFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        m.Write("med/README.TXT", "read me\r\n");
        std::string data;
        // Gives 4000 lines but only 37 different ones, 98,916 bytes in all, so the text is long
        // and compresses well. A copy stays in expanded, to be compared with what the installer
        // writes.
        for (int i = 0; i < 4000; ++i) data += "line " + std::to_string(i % 37) + " of the game data\n";
        expanded = data;
        m.Write("med/GAME.DAT", data);
        // mscompress writes its result beside the source as GAME.DAT_. It is renamed to the name
        // listed in the setup description, and the plain file is removed, so only the compressed
        // data can be the source. If the tool is missing, the fatal check ends the test before its
        // body runs.
        ASSERT_EQ(std::system(("mscompress " + (m.med() / "GAME.DAT").string() + " >/dev/null 2>&1").c_str()),
                  0);
        fs::rename(m.med() / "GAME.DAT_", m.med() / "GAMEDATA.LZ");
        fs::remove(m.med() / "GAME.DAT");
        m.Write("med/X.DLL", "system file");
        m.Write("med/W.INI", "windows file");
        // The script writes started.txt into its own working directory, so the place of that file
        // shows in which folder the installer started the program.
        m.Write("med/play.sh", "#!/bin/sh\necho started > \"$PWD/started.txt\"\n");
        fs::permissions(m.med() / "play.sh", fs::perms::owner_all);
        // The engine folder gets the program under the bare name "play", the name the tests pass
        // to Setup.
        fs::create_directories(m.med() / "VELE");
        fs::copy_file(m.med() / "play.sh", m.med() / "VELE/play");
        fs::permissions(m.med() / "VELE/play", fs::perms::owner_all);
    }
    // The letter after each file picks its destination: i is the install directory, d its DATA
    // folder through [SUBDIR], s is win/system and w is win. MISSING.TXT is on no medium and
    // stands last, so four files come before its failure. Without the PMGROUP key in [GENERAL] no
    // group is made, although the [PMGROUP] section is still there.
    std::string Setup(const std::string& game, bool group) {
        return std::string("[GENERAL]\nNUMDISKS=2\nDEFAULTDIR=Quorvane\nSIZE=0x10\n") +
               (group ? "PMGROUP=Quorvane Mirethal\n" : "") +
               "[DISK1]\nREADME.TXT=i\nGAMEDATA.LZ=d\nX.DLL=s\n[DISK2]\nW.INI=w\nMISSING.TXT=i\n"
               "[SUBDIR]\nd=DATA\n[PMGROUP]\nRead me=i\nGame data=d\n[GAME]\nGAME=" +
               game + "\n";
    }
    // Two levels deep, and "Games" does not exist at first either, so an installation may have to
    // make both folders and an uninstallation has to remove both.
    std::string Target() const { return (m.root() / "Games/Quorvane").string(); }

    Medium m;
    std::string expanded;
};

TEST_F(InstallFlow, NewDirectoryCopiesExpandsListsAndMakesTheGroup) {
    m.SetupIni(Setup("play", true));
    // Answers to the same dialog are used in order: the first msgbox Yes goes past the copy into
    // the missing DATA folder, the second past MISSING.TXT on disk 2.
    Outcome run =
        m.Start("click instBut\nset Edit " + Target() +
                "\nclick OKButton\nanswer KakuDlg OK\n"
                "answer InfoDlg2 OK\nanswer msgbox Yes\nanswer msgbox Yes\nanswer GameForm Cancel\n");
    ASSERT_EQ(run.code, 0);
    // DATA does not exist in a new directory: the copy into it fails like a missing source.
    const std::vector<std::string> forms = run.Events("form");
    // Stops the test before the indexing below can run past the end. Indexes 0 and 1 are the
    // backdrop and the main form, so the first dialog is at 2.
    ASSERT_GE(forms.size(), 5u);
    EXPECT_EQ(forms[2], FormLine("KakuDlg", "Install", "Setup will start installation.", "", " OK?"));
    EXPECT_EQ(forms[3],
              FormLine("InfoDlg2", "Question", "Specified directory does not exist. ", "", "Create it?"));
    EXPECT_EQ(forms[4], FormLine("GameForm", "Quorvane Mirethal for Windows95", "", "Play now?", ""));
    EXPECT_TRUE(run.Has(
        R"({"ev":"msgbox","text":"Error opening destination file \"$ROOT/Games/Quorvane/DATA/GAMEDATA.LZ\".Continue?","caption":"Error","icon":"error","buttons":"yesno","answer":"yes"})"));
    EXPECT_TRUE(run.Has(
        R"({"ev":"msgbox","text":"Error opening source file \"$ROOT/med/MISSING.TXT\".Continue?","caption":"Error","icon":"error","buttons":"yesno","answer":"yes"})"));
    // Only files that were really copied are listed, in the order of the setup description: of the
    // five entries GAMEDATA.LZ and MISSING.TXT failed, which leaves three. The uninstallation
    // works from this list.
    EXPECT_EQ(m.Rooted(m.Read("Games/Quorvane/inst.lst")),
              "$ROOT/Games/Quorvane/README.TXT\r\n$ROOT/win/system/X.DLL\r\n$ROOT/win/W.INI\r\n");
    EXPECT_EQ(m.Read("win/system/X.DLL"), "system file");
    // The group texts in order, then the menu files they made.
    const std::vector<std::string> dde = run.Events("dde");
    ASSERT_EQ(dde.size(), 4u);
    EXPECT_EQ(dde[0], R"({"ev":"dde","cmd":"[CreateGroup(Quorvane Mirethal)]"})");
    EXPECT_EQ(dde[1], R"({"ev":"dde","cmd":"[ShowGroup(Quorvane Mirethal,1)]"})");
    EXPECT_EQ(
        dde[2],
        R"({"ev":"dde","cmd":"[AddItem($ROOT/Games/Quorvane/Read me,\"Read me\",$ROOT/Games/Quorvane/Read me)]"})");
    // The letter of a group entry picks the folder as it does for a file. The entry is made from
    // the description alone: it points into DATA although that folder was never made in this run.
    EXPECT_EQ(
        dde[3],
        R"({"ev":"dde","cmd":"[AddItem($ROOT/Games/Quorvane/DATA/Game data,\"Game data\",$ROOT/Games/Quorvane/DATA/Game data)]"})");
    // Counted because the loop would also pass if it found no menu file. The expected three are
    // the two entries and the .directory file of the group.
    int desktopFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m.root() / "data")) {
        if (entry.path().extension() == ".desktop" || entry.path().extension() == ".directory") {
            ++desktopFiles;
            EXPECT_EQ(std::system(("desktop-file-validate " + entry.path().string() + " >/dev/null").c_str()),
                      0)
                << installer_test::Slurp(entry.path());
        }
    }
    EXPECT_EQ(desktopFiles, 3);
    // The directory had to be made: both panels are hidden; Cancel of "Play now?" gives the Installed state.
    EXPECT_EQ(run.Events("state").back(),
              R"({"ev":"state","instBut":false,"Back":true,"Next":true,"Cancel":"Exit","height":280,)"
              R"("DirPanel":false,"Panel5":false,"Edit":")" +
                  m.Rooted(Target()) + "\"," + kNotInstalledTitle + "}");
    // SAVEDIR ends in a slash, and Instlst names the list that a later uninstallation opens.
    // GAME=VELE in the last section is the folder on the medium from which the game is started.
    EXPECT_EQ(m.Rooted(m.Read("win/VelE.ini")),
              "[VELE]\r\nTITLE=Quorvane Mirethal for Windows95\r\nSTARTSCRIPT=Run.s\r\nGAIJI=G_VELAN.G\r\n"
              "SAVEDIR=$ROOT/Games/Quorvane/\r\nINDEX=VEL0.LST\r\nInstlst=$ROOT/Games/Quorvane/inst.lst\r\n"
              "Name=Kasumaro\r\nGAMEN=1\r\nMOJI=1\r\nWRAP=1\r\n[TAVRO]\r\nGAME=VELE\r\nDEBUG=8\r\n");
}

TEST_F(InstallFlow, ExistingDirectoryExpandsTheCompressedFileAndPlays) {
    m.SetupIni(Setup("play", false));
    // With the target and DATA present, the question about creating the directory does not come
    // and the compressed file has somewhere to go, so one Yes, for MISSING.TXT, is enough.
    fs::create_directories(Target() + "/DATA");
    // The path is typed with a slash at its end, yet the list below must show single slashes.
    // KakuDlg has no answer in this script and the run goes on as if it were OK.
    Outcome run = m.Start("click instBut\nset Edit " + Target() +
                          "/\nclick OKButton\nanswer msgbox Yes\n"
                          "answer GameForm OK\n");
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(m.Read("Games/Quorvane/DATA/GAMEDATA.LZ"), expanded);
    EXPECT_EQ(m.Rooted(m.Read("Games/Quorvane/inst.lst")),
              "$ROOT/Games/Quorvane/README.TXT\r\n$ROOT/Games/Quorvane/DATA/GAMEDATA.LZ\r\n"
              "$ROOT/win/system/X.DLL\r\n$ROOT/win/W.INI\r\n");
    EXPECT_TRUE(run.Events("dde").empty());
    EXPECT_TRUE(run.Has(R"({"ev":"exec","cmd":"play","show":"SW_SHOW"})"));
    // The game starts in the engine directory on the medium.
    for (int i = 0; i < 100 && !fs::exists(m.med() / "VELE/started.txt"); ++i) usleep(20000);
    // The started program may write its file after the installer has ended. The loop above gives
    // it 100 steps of 20 ms, two seconds in all, before this check fails.
    EXPECT_TRUE(fs::exists(m.med() / "VELE/started.txt"));
}

TEST_F(InstallFlow, NoToAMissingSourceStopsAndCancelTakesTheInstallationBack) {
    m.SetupIni(Setup("play", false));
    fs::create_directories(Target() + "/DATA");
    // After the No the installer shows InfoDlg2 again, with the words it uses for a missing
    // directory although this one exists. Its Cancel is what takes the installation back.
    Outcome run = m.Start("click instBut\nset Edit " + Target() +
                          "\nclick OKButton\nanswer msgbox No\n"
                          "answer InfoDlg2 Cancel\n");
    EXPECT_TRUE(run.Has(R"("text":"Error opening source file \"$ROOT/med/MISSING.TXT\".Continue?")"));
    EXPECT_EQ(run.Events("form").back(),
              FormLine("InfoDlg2", "Question", "Specified directory does not exist. ", "", "Create it?"));
    // Four files were copied before the stop; no group, no question to play.
    EXPECT_EQ(run.Events("copy").size(), 5u);
    EXPECT_TRUE(run.Events("dde").empty());
    // Cancel takes back the configuration and what the stopped installation had made; the folders that
    // were there before stay.
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    // win/system is in the list because the installation made it for X.DLL. The list of files and
    // the record beside it have to go as well, or the target would not be as it was.
    for (const char* made : {"Games/Quorvane/README.TXT", "Games/Quorvane/DATA/GAMEDATA.LZ", "win/system",
                             "win/W.INI", "Games/Quorvane/inst.lst", "Games/Quorvane/inst.rec"}) {
        EXPECT_FALSE(fs::exists(m.root() / made)) << made;
    }
    // DATA was made by the test before the run, so it must survive even though the file copied
    // into it is gone.
    EXPECT_TRUE(fs::is_directory(Target() + "/DATA"));
    EXPECT_TRUE(fs::exists(m.med() / "README.TXT"));
}

TEST_F(InstallFlow, CreateDirectoryCancelDeletesTheConfiguration) {
    m.SetupIni(Setup("play", false));
    // Here the question comes before the first copy, so Cancel has no files to take back: no
    // target folder, no copy event and no configuration may be there afterwards.
    Outcome run =
        m.Start("click instBut\nset Edit " + Target() + "\nclick OKButton\nanswer InfoDlg2 Cancel\n");
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_TRUE(run.Events("copy").empty());
    // The main form stays as it was, ready for another "OK".
    EXPECT_TRUE(run.Events("state").back().find(R"("Cancel":"Cancel","height":350,"DirPanel":true)") !=
                std::string::npos);
}

TEST_F(InstallFlow, StartGameWithAMissingAndAPresentProgramAndWithNone) {
    // Any configuration file turns on Next. This one also names the folder on the medium in which
    // the program is looked for.
    m.Write("win/VelE.ini", "[TAVRO]\nGAME=VELE\n");
    m.SetupIni(Setup("no-such-program-here", false));
    Outcome run = m.Start("click Next\n");
    EXPECT_EQ(run.Events("form").back(), InfoDlg("Executable file could not be found."));
    EXPECT_EQ(run.trace.back(), R"({"ev":"exit","code":0})");

    // Without a GAME key there is nothing to look for, so the warning dialog comes instead of the
    // "could not be found" message, and no start is traced.
    m.SetupIni("[GENERAL]\n");
    run = m.Start("click Next\n");
    EXPECT_EQ(run.Events("form").back(),
              FormLine("WarDlg", "Warning", "", "Executable file is not specified.", ""));
    EXPECT_TRUE(run.Events("exec").empty());

    m.SetupIni(Setup("play", false));
    // The second click proves that the installer has ended: if it were still running, Back would
    // open UnInstForm and that would be the last form event.
    run = m.Start("click Next\nclick Back\n");
    EXPECT_TRUE(run.Has(R"({"ev":"exec","cmd":"play","show":"SW_SHOW"})"));
    EXPECT_TRUE(run.Events("form").back().find("SetUpForm") != std::string::npos);  // ended after the start
}

TEST_F(InstallFlow, UninstallWithAGroupRemovesWhatItMadeAndKeepsWhatWasThere) {
    m.SetupIni(Setup("play", true));
    fs::create_directories(Target() + "/DATA");
    // Written before the installation, so the uninstallation has to tell it from the files it may
    // delete in the same folder.
    m.Write("Games/Quorvane/mine.txt", "the user's own");
    m.Start("click instBut\nset Edit " + Target() +
            "\nclick OKButton\nanswer msgbox Yes\nanswer GameForm Cancel\n");
    ASSERT_TRUE(fs::exists(Target() + "/DATA/GAMEDATA.LZ"));
    // The save is not in the list of installed files either, yet it has to go, as the question in
    // UnInstForm announces, while mine.txt stays.
    m.Write("Games/Quorvane/SAVE1.DAT", "saved game");
    Outcome run = m.Start("click Back\nanswer UnInstForm OK\n");
    EXPECT_EQ(run.Events("form")[2],
              FormLine("UnInstForm", "Uninstall", "Setup will delete save data.", "", " Are you sure?"));
    EXPECT_EQ(run.Events("form").back(),
              FormLine("InfoDlg", "Infomation", "", "Uninstall has been completed.", ""));
    // Comparing the whole vector also proves that the group is deleted once and that no other
    // group command is sent.
    EXPECT_EQ(run.Events("dde"),
              std::vector<std::string>{R"({"ev":"dde","cmd":"[DeleteGroup(Quorvane Mirethal)]"})"});
    EXPECT_FALSE(fs::exists(Target() + "/DATA/GAMEDATA.LZ"));
    EXPECT_FALSE(fs::exists(Target() + "/SAVE1.DAT"));
    EXPECT_FALSE(fs::exists(Target() + "/inst.lst"));
    EXPECT_FALSE(fs::exists(Target() + "/inst.rec"));
    EXPECT_FALSE(fs::exists(m.win() / "system/X.DLL"));
    // The installation made this folder for X.DLL, so it goes once the file is out of it.
    EXPECT_FALSE(fs::exists(m.win() / "system"));
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    // The folders and the file that were there before the installation stay as they were.
    EXPECT_TRUE(fs::is_directory(Target() + "/DATA"));
    EXPECT_EQ(m.Read("Games/Quorvane/mine.txt"), "the user's own");
    // Only regular files count as remains of the menu group; empty folders may stay behind in the
    // data and configuration homes.
    for (const auto& entry : fs::recursive_directory_iterator(m.root() / "data")) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
    for (const auto& entry : fs::recursive_directory_iterator(m.root() / "config")) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
}

TEST_F(InstallFlow, UninstallWithoutAGroupRemovesTheDirectoryItMade) {
    m.SetupIni(Setup("play", false));
    // The target is new, so the script needs OK for creating it and two times Yes: for the missing
    // DATA folder and for MISSING.TXT.
    m.Start("click instBut\nset Edit " + Target() +
            "\nclick OKButton\nanswer InfoDlg2 OK\nanswer msgbox Yes\nanswer msgbox Yes\n"
            "answer GameForm Cancel\n");
    ASSERT_TRUE(fs::exists(Target() + "/README.TXT"));
    Outcome run = m.Start("click Back\nanswer UnInstForm OK\n");
    EXPECT_EQ(run.Events("form").back(),
              FormLine("InfoDlg", "Infomation", "", "Uninstall has been completed.", ""));
    // The install directory and its parent were both made by the installation.
    EXPECT_FALSE(fs::exists(m.root() / "Games"));
    EXPECT_TRUE(fs::exists(m.med() / "README.TXT"));
    // Cancel deletes nothing.
    m.Write("win/VelE.ini", "[VELE]\nSAVEDIR=" + Target() + "/\n");
    // The configuration written by hand brings back the Installed state, so Back can be clicked
    // again, this time to be cancelled.
    run = m.Start("click Back\nanswer UnInstForm Cancel\n");
    EXPECT_TRUE(fs::exists(m.win() / "VelE.ini"));
}

TEST_F(InstallFlow, UninstallOfAFolderSomeoneAddedToSaysWhatStays) {
    m.SetupIni(Setup("play", false));
    m.Start("click instBut\nset Edit " + Target() +
            "\nclick OKButton\nanswer InfoDlg2 OK\nanswer GameForm Cancel\n");
    // A folder that came after the installation is not the installer's to delete, and because of
    // it the install directory cannot be removed.
    m.Write("Games/Quorvane/extra/notes.txt", "added later");
    Outcome run = m.Start("click Back\nanswer UnInstForm OK\n");
    EXPECT_TRUE(run.Has(
        R"({"ev":"form","name":"ErrorDlg","caption":"Error","lines":["","Could not delete the directory.",""]})"));
    // The message names the install directory that had to stay, not the added file inside it. It
    // follows the error dialog, so the user learns both that something failed and where.
    EXPECT_TRUE(run.Has(
        R"("text":"These could not be deleted; delete them by hand:\n$ROOT/Games/Quorvane","caption":"tallowin Installer")"))
        << run.Events("msgbox").back();
    EXPECT_EQ(m.Read("Games/Quorvane/extra/notes.txt"), "added later");
    EXPECT_FALSE(fs::exists(Target() + "/README.TXT"));
    // The configuration goes even though the directory stays; otherwise the next start would still
    // show the game as installed.
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    // The form is back in the Not installed state, so the game can be installed again.
    EXPECT_TRUE(run.Events("state").back().find(R"("instBut":true,"Back":false,"Next":false)") !=
                std::string::npos);
    EXPECT_TRUE(run.Events("state").back().find(kNotInstalledTitle) != std::string::npos);
    EXPECT_EQ(run.code, 0);
}

TEST(InstallerSafety, NamesThatLeaveTheTargetAreRefused) {
    Medium m;
    m.Write("med/ok.txt", "ok");
    m.Write("outside.txt", "must stay");
    // Four ways out of the target: a parent folder, an absolute path, a backslash in a name, and a
    // harmless name whose [SUBDIR] folder leads out. Seen from "med" and from "t" alike,
    // ../outside.txt is the same existing file, so a copy that was let through would write over
    // its own source.
    m.SetupIni(
        "[GENERAL]\nNUMDISKS=1\n[DISK1]\n../outside.txt=i\n/etc/passwd=i\nsub\\x=i\nok.txt=u\n[SUBDIR]\nu=../"
        "up\n");
    fs::create_directories(m.root() / "t");
    Outcome run = m.Start("click instBut\nset Edit " + (m.root() / "t").string() +
                          "\nclick OKButton\n"
                          "answer msgbox Yes\nanswer msgbox Yes\nanswer msgbox Yes\nanswer msgbox Yes\n"
                          "answer GameForm Cancel\n");
    // One box for each of the four names. They fail on the destination side, so even the files
    // that do exist as sources are not copied.
    EXPECT_EQ(run.Events("msgbox").size(), 4u);
    for (const std::string& box : run.Events("msgbox"))
        EXPECT_NE(box.find("Error opening destination file"), std::string::npos);
    // No copy worked, so nothing may be listed: a listed path would be handed to a later
    // uninstallation for deletion.
    EXPECT_EQ(m.Read("t/inst.lst"), "");
    EXPECT_EQ(m.Read("outside.txt"), "must stay");
    EXPECT_FALSE(fs::exists(m.root() / "up"));
}

TEST(InstallerSafety, UninstallSweepsNoHomeRootOrWindowsDirectoryAndSkipsForeignLines) {
    struct Case {
        std::string saveDir;
    };
    Medium m;
    m.SetupIni("[GENERAL]\n");
    m.Write("keep/precious.txt", "mine");
    m.Write("precious2.txt", "mine");
    m.Write("win/other.ini", "mine");
    // An empty path, a relative one, the root of the file system, the Windows directory, and the
    // folder that holds the whole test. Each must be refused as a directory to clear.
    for (const std::string& saveDir : {std::string(""), std::string("relative/"), std::string("/"),
                                       m.win().string() + "/", m.root().string() + "/"}) {
        SCOPED_TRACE(saveDir);
        // The list names a file outside every directory the installer may clear, so its line has
        // to be skipped; the list file itself lies outside too and stays.
        m.Write("list.lst", (m.root() / "keep/precious.txt").string() + "\r\n");
        m.Write("win/VelE.ini",
                "[VELE]\nSAVEDIR=" + saveDir + "\nInstlst=" + (m.root() / "list.lst").string() + "\n");
        Outcome run = m.Start("click Back\nanswer UnInstForm OK\n");
        EXPECT_EQ(run.Events("form").back(), ErrorDlg2("Could not delete the directory."));
        EXPECT_EQ(m.Read("keep/precious.txt"), "mine");
        EXPECT_EQ(m.Read("precious2.txt"), "mine");
        EXPECT_EQ(m.Read("win/other.ini"), "mine");
        EXPECT_TRUE(fs::exists(m.root() / "list.lst"));
    }
    // A link in the save directory is removed, never what it points to.
    fs::create_directories(m.root() / "save");
    fs::create_symlink(m.root() / "keep", m.root() / "save/link-dir");
    fs::create_symlink(m.root() / "keep/precious.txt", m.root() / "save/link-file");
    // By its text this path lies inside the save directory, but it passes through link-dir to the
    // real file in "keep". Comparing path texts alone would let the deletion reach that file.
    m.Write("save/inst.lst", (m.root() / "save/link-dir/precious.txt").string() + "\r\n");
    m.Write("win/VelE.ini", "[VELE]\nSAVEDIR=" + (m.root() / "save").string() +
                                "/\nInstlst=" + (m.root() / "save/inst.lst").string() + "\n");
    Outcome run = m.Start("click Back\nanswer UnInstForm OK\n");
    EXPECT_EQ(m.Read("keep/precious.txt"), "mine");
    // Without a record of the installation the rest of the save directory is kept, and named.
    EXPECT_TRUE(fs::is_symlink(m.root() / "save/link-file"));
    EXPECT_TRUE(run.Has("were not made by this installer and were kept:"));
}

TEST(InstallerBadInput, SetupDescriptionsThatAreMissingEmptyBinaryOrHuge) {
    Medium m;
    fs::create_directories(m.root() / "t");
    // Claims 65,535 disks (0xFFFF) but describes only one, with a default directory of 5000
    // characters and 3000 files.
    std::string huge = "[GENERAL]\nNUMDISKS=0xFFFF\nDEFAULTDIR=" + std::string(5000, 'x') + "\n[DISK1]\n";
    for (int i = 0; i < 3000; ++i) huge += "F" + std::to_string(i) + "=i\n";
    std::string binary;
    // 131 is odd, so i * 131 runs through all 256 byte values before it repeats. The 4096 bytes
    // hold each value 16 times, the zero byte and line breaks included.
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131) & 0xFF));
    // "<missing>" is a marker for the loop, not a content: it removes SETUP.INI, while the empty
    // string writes an empty one.
    const std::string texts[] = {"<missing>", "", binary, huge};
    for (const std::string& text : texts) {
        if (text == "<missing>") {
            fs::remove(m.med() / "SETUP.INI");
        } else {
            m.SetupIni(text);
        }
        Outcome run = m.Start("click instBut\nset Edit " + (m.root() / "t").string() +
                              "\nclick OKButton\nanswer msgbox No\nanswer InfoDlg2 Cancel\n");
        // A bad description must not crash the installer: the script runs to its end and the exit
        // is still traced with 0.
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.trace.back(), R"({"ev":"exit","code":0})");
        // The long DEFAULTDIR is cut at 1023 characters.
        if (&text == &texts[3]) {
            // The quote after the 1023 letters makes this an exact length, since a longer text
            // would have another x in that place.
            EXPECT_TRUE(run.Has("\"Edit\":\"" + std::string(1023, 'x') + "\""));
        }
    }
}

}  // namespace

namespace {

// The medium the build makes for the sample game installs, expanding its compressed file, and its menu
// group's first entry plays the game from the install directory.
TEST(InstallerMedium, SampleGameMediumInstallsAndItsMenuEntryPlays) {
    // This folder is a product of the build, so the test needs the medium to have been built
    // first.
    const fs::path medium = fs::path(TAVRO_BINARY_DIR) / "games/medium";
    ASSERT_TRUE(fs::exists(medium / "SETUP.INI"));
    Medium m;
    for (const char* name : {"SETUP.INI", "README.TXT", "NOTES.TXT", "Play", "VEL0.LST", "VEL0.DAT"}) {
        fs::copy_file(medium / name, m.med() / name, fs::copy_options::overwrite_existing);
    }
    fs::create_directories(m.root() / "t");
    Outcome run = m.Start("click instBut\nset Edit " + (m.root() / "t").string() +
                          "\nclick OKButton\n"
                          "answer GameForm Cancel\n");
    EXPECT_EQ(run.code, 0);
    // No box means that no copy failed: every file the description lists was found and written.
    EXPECT_TRUE(run.Events("msgbox").empty());
    // Compared with the plain text in the source tree, because the file on the built medium may be
    // the compressed one.
    EXPECT_EQ(m.Read("t/NOTES.TXT"),
              installer_test::Slurp(fs::path(TAVRO_SOURCE_DIR) / "games/medium/NOTES.TXT"));
    EXPECT_EQ(m.Read("t/README.TXT"),
              installer_test::Slurp(fs::path(TAVRO_SOURCE_DIR) / "games/medium/README.TXT"));
    // Creating and showing the group are two commands, and its two entries, Play and README.TXT,
    // are the others.
    ASSERT_EQ(run.Events("dde").size(), 4u);

    // The entry named Play starts the engine copied into the install directory, in that directory; the
    // text file's entry opens it with the desktop's program for texts.
    std::string play, readme;
    // The entries are found by their Name line, not by file name. An entry that is not found
    // leaves its string empty, and the checks below then fail.
    for (const auto& entry : fs::directory_iterator(m.xdgData() / "applications")) {
        const std::string text = installer_test::Slurp(entry.path());
        if (text.find("Name=Play\n") != std::string::npos) play = text;
        if (text.find("Name=README.TXT\n") != std::string::npos) readme = text;
    }
    EXPECT_NE(play.find("\nExec=\"" + (m.root() / "t/Play").string() + "\"\n"), std::string::npos) << play;
    EXPECT_NE(play.find("\nPath=" + (m.root() / "t").string() + "\n"), std::string::npos) << play;
    EXPECT_NE(readme.find("\nExec=xdg-open \"" + (m.root() / "t/README.TXT").string() + "\"\n"),
              std::string::npos)
        << readme;
    // Does by hand what the menu entry asks for: the program of its Exec line, started in the
    // folder of its Path line. The run is headless and limited with --until, so it ends by itself.
    const std::string cmd = "cd '" + (m.root() / "t").string() + "' && ./Play --headless --windir '" +
                            m.win().string() + "' --until 1000 --trace '" +
                            (m.root() / "engine.jsonl").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string trace = installer_test::Slurp(m.root() / "engine.jsonl");
    EXPECT_NE(trace.find(R"("ev":"window","title":"Quorvane Mirethal for Windows95")"), std::string::npos)
        << trace;
}

}  // namespace

namespace {

TEST_F(InstallFlow, ConfirmationCancelGoesBackToNotInstalled) {
    m.SetupIni(Setup("play", false));
    Outcome run =
        m.Start("click instBut\nset Edit " + Target() + "\nclick OKButton\nanswer KakuDlg Cancel\n");
    // Cancel of the confirmation closes the directory panel but keeps the typed path in the text
    // box. Cancel of the question about creating the directory, by contrast, leaves the panel
    // open.
    EXPECT_EQ(run.Events("state").back(),
              R"({"ev":"state","instBut":true,"Back":false,"Next":false,"Cancel":"Exit","height":280,)"
              R"("DirPanel":false,"Panel5":false,"Edit":")" +
                  m.Rooted(Target()) + "\"," + kNotInstalledTitle + "}");
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
}

TEST_F(InstallFlow, UninstallGoesOnPastAMissingListOrAMissingGroup) {
    m.SetupIni(Setup("play", true));
    // The configuration names a list that was never written, and the target made next is empty, so
    // the uninstallation has nothing to work from.
    m.Write("win/VelE.ini", "[VELE]\nSAVEDIR=" + Target() + "/\nInstlst=" + Target() + "/inst.lst\n");
    fs::create_directories(Target());
    Outcome run = m.Start("click Back\nanswer UnInstForm OK\n");
    EXPECT_TRUE(run.Has(
        R"("text":"The list of installed files \"$ROOT/Games/Quorvane/inst.lst\" could not be opened.","caption":"tallowin Installer","icon":"error")"));
    // The missing list is reported but does not stop the rest: the configuration goes and the game
    // can be installed again.
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    EXPECT_TRUE(run.Events("state").back().find(R"("instBut":true,"Back":false,"Next":false)") !=
                std::string::npos);

    // A group removed by hand: its removal fails, and the rest of the uninstallation still runs.
    m.Start("click instBut\nset Edit " + Target() +
            "\nclick OKButton\nanswer msgbox Yes\nanswer msgbox Yes\nanswer GameForm Cancel\n");
    ASSERT_TRUE(fs::exists(Target() + "/inst.lst"));
    // Takes away only the group's .menu file and leaves the entries in the data home, so the later
    // check shows whether those are removed without it.
    for (const auto& entry : fs::recursive_directory_iterator(m.xdgConfig())) {
        if (entry.path().extension() == ".menu") fs::remove(entry.path());
    }
    run = m.Start("click Back\nanswer UnInstForm OK\n");
    // The command is traced although the group it names can no longer be removed properly, and the
    // closing message still reports success.
    EXPECT_EQ(run.Events("dde"),
              std::vector<std::string>{R"({"ev":"dde","cmd":"[DeleteGroup(Quorvane Mirethal)]"})"});
    EXPECT_EQ(run.Events("form").back(),
              FormLine("InfoDlg", "Infomation", "", "Uninstall has been completed.", ""));
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    EXPECT_FALSE(fs::exists(Target() + "/README.TXT"));
    for (const auto& entry : fs::recursive_directory_iterator(m.xdgData())) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
}

// The medium's configuration is the one the engine needs: after an installation the engine, started in
// the medium's engine folder, finds the game and opens its window.
TEST(InstallerMedium, TheInstalledGameStartsInTheEngine) {
    const fs::path medium = fs::path(TAVRO_BINARY_DIR) / "games/medium";
    Medium m;
    for (const char* name : {"SETUP.INI", "README.TXT", "NOTES.TXT", "Play", "VEL0.LST", "VEL0.DAT"}) {
        fs::copy_file(medium / name, m.med() / name, fs::copy_options::overwrite_existing);
    }
    fs::create_directories(m.root() / "t");
    m.Start("click instBut\nset Edit " + (m.root() / "t").string() +
            "\nclick OKButton\nanswer GameForm Cancel\n");
    ASSERT_TRUE(fs::exists(m.win() / "VelE.ini"));
    // The engine runs from the built medium's own VELE folder but reads the configuration from
    // this test's Windows directory, so the file written by the installation is what leads it to
    // the game.
    const std::string cmd = "cd '" + (medium / "VELE").string() + "' && ./tavro --headless --windir '" +
                            m.win().string() + "' --until 1000 --trace '" +
                            (m.root() / "engine.jsonl").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string trace = installer_test::Slurp(m.root() / "engine.jsonl");
    EXPECT_NE(trace.find(R"("ev":"window","title":"Quorvane Mirethal for Windows95")"), std::string::npos)
        << trace;
    // An open window is not enough: a message box in the trace would mean that the engine had
    // something to report.
    EXPECT_EQ(trace.find("\"ev\":\"msgbox\""), std::string::npos) << trace;
}

}  // namespace

// The medium as a disc image of the game's CD (made with genisoimage): argument 2, or --medium. The files
// are copied from the image's data track as from the medium's folder; a broken image is refused at once.
TEST(InstallerMedium, ADiscImageIsTheMediumAsArgumentTwoOrWithMedium) {
    if (std::system("command -v genisoimage >/dev/null 2>&1") != 0) GTEST_SKIP() << "genisoimage missing";
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "--medium" : "argument 2");
        Medium m;
        // The description is written to the medium's folder and not into the image, which gets
        // README.TXT alone. Its files must come from the image all the same.
        m.SetupIni(
            "[GENERAL]\nNUMDISKS=1\nDEFAULTDIR=Quorvane\nSIZE=0x10\n[DISK1]\nREADME.TXT=i\n[GAME]\nGAME="
            "play\n");
        // The words "from the disc" show where the installed file came from; a README.TXT taken
        // from elsewhere would not match them.
        m.Write("disc/README.TXT", "read me from the disc\r\n");
        const std::string iso = (m.root() / "game.iso").string();
        ASSERT_EQ(std::system(
                      ("genisoimage -quiet -o '" + iso + "' '" + (m.root() / "disc").string() + "'").c_str()),
                  0);
        const std::string target = (m.root() / "Games/Quorvane").string();
        const std::string script =
            "click instBut\nset Edit " + target +
            "\nclick OKButton\nanswer KakuDlg OK\nanswer InfoDlg2 OK\nanswer GameForm Cancel\n";
        // The image is passed either as the option or as Start's third argument, not both, and the
        // script and the expected result are the same for the two ways.
        Outcome run = option ? m.Start(script, {"--medium", iso}, "") : m.Start(script, {}, iso);
        ASSERT_EQ(run.code, 0) << m.Read("stdout.txt");
        EXPECT_EQ(m.Read("Games/Quorvane/README.TXT"), "read me from the disc\r\n");
    }
    Medium m;
    // The cue sheet is well formed, but the data file it names does not exist.
    m.Write("broken.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
    // The script is empty, so the refusal has to come at the start, before anything is clicked.
    Outcome broken = m.Start("", {}, (m.root() / "broken.cue").string());
    EXPECT_EQ(broken.code, 1);
    // The message must name both the image and the file it lacks, so the user can see which one to
    // look for.
    EXPECT_NE(m.Read("stdout.txt")
                  .find("gamesetup: the disc image " + (m.root() / "broken.cue").string() +
                        ": it names the file gone.bin"),
              std::string::npos)
        << m.Read("stdout.txt");
}
