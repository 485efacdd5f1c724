// What the installer must never touch: scripted runs on temporary folders, each comparing the folders
// outside the installation byte for byte before and after.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "installer/installer_harness.h"
#include "platform/host/profile.h"

namespace fs = std::filesystem;
using installer_test::Medium;
using Outcome = installer_test::Run;

namespace {

// A folder as it stands: every entry below it with its kind and content (a link's target, a file's bytes).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Names are kept relative to root, so two snapshots compare by content alone. An absent root
    // and an empty one both give an empty map.
    std::map<std::string, std::string> entries;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) return entries;
    // The error_code forms don't throw: on a failure the walk ends and the entries gathered so far
    // are returned. Links to folders are not entered, because the iterator doesn't follow them by
    // default.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().lexically_relative(root).string();
        // The link test has to come first: is_directory follows links, so a link to a folder would
        // otherwise be recorded as "dir" and its target lost.
        if (it->is_symlink()) {
            entries[name] = "link " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[name] = "dir";
        } else {
            entries[name] = "file " + installer_test::Slurp(it->path());
        }
    }
    return entries;
}

// The script holds one command per line, in the order the dialogs come. The extra lines go in
// after the InfoDlg2 answer and before GameForm, which is where the copy may raise its message
// boxes.
std::string InstallScript(const std::string& target, const std::string& more = "") {
    return "click instBut\nset Edit " + target + "\nclick OKButton\nanswer InfoDlg2 OK\n" + more +
           "answer GameForm Cancel\n";
}

// README.TXT=i goes to the install directory and X.DLL=s to win/system, so one installation writes
// to both places. The one group entry makes one menu item.
const char* kSetup =
    "[GENERAL]\nNUMDISKS=1\nDEFAULTDIR=Quorvane\nPMGROUP=Quorvane Mirethal\n[DISK1]\nREADME.TXT=i\nX.DLL=s\n"
    "[PMGROUP]\nREADME.TXT=i\n[GAME]\nGAME=\n";

class Safety : public ::testing::Test {
  protected:
    void SetUp() override {
        m.SetupIni(kSetup);
        m.Write("med/README.TXT", "read me\r\n");
        m.Write("med/X.DLL", "system file");
        // The harness's home is the root folder of the run.
        m.Write("Documents/letter.txt", "dear reader");
        m.Write(".profile", "mine");
        m.Write("outside/keep.txt", "outside");
    }
    // Two levels below the root, and SetUp makes neither of them, so a test can check that an
    // uninstall also takes away the Games folder above.
    std::string Target() const { return (m.root() / "Games/Quorvane").string(); }
    // This is a run of its own with nothing carried over in memory: it finds the installation
    // through the configuration file in win() and the list that file names.
    Outcome Uninstall() const { return m.Start("click Back\nanswer UnInstForm OK\n"); }

    Medium m;
};

TEST_F(Safety, FoldersOfTheUserAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string defaultDir;  // what SETUP.INI proposes; "<edit>" types the text instead
        std::string edit;
        std::string message;
    };
    // A proposed DEFAULTDIR is taken relative to the data folder, so "..\Documents" becomes
    // $ROOT/data/../Documents, the Documents folder of the home. The typed cases stand for
    // themselves.
    const Case cases[] = {
        {"..\\Documents", "", "Cannot install to a folder of the desktop."},  // $HOME/Documents
        {"", "", "Cannot install to a folder of the desktop."},               // the data folder itself
        {"<edit>", "", "Enter the directory to install to."},
        {"<edit>", "   ", "Enter the directory to install to."},
        {"<edit>", "/", "Cannot install to the root directory."},
        {"<edit>", m.root().string(), "Cannot install to a home directory."},
        {"<edit>", m.win().string() + "/system", "Cannot install to the Windows directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultDir + "|" + c.edit);
        // Typed cases keep the usual description and replace the text of Edit. The others write a
        // description with their own DEFAULTDIR and leave the proposal untouched.
        m.SetupIni(c.defaultDir == "<edit>"
                       ? std::string(kSetup)
                       : "[GENERAL]\nNUMDISKS=1\nDEFAULTDIR=" + c.defaultDir + "\n[DISK1]\nREADME.TXT=i\n");
        const auto before = Snapshot(m.root() / "Documents");
        const auto dataBefore = Snapshot(m.xdgData());
        const std::string edit = c.defaultDir == "<edit>" ? "set Edit " + c.edit + "\n" : "";
        Outcome run = m.Start("click instBut\n" + edit + "click OKButton\n");
        // The fragment stops after the message without a closing quote, so it matches a dialog
        // whose first line begins with it.
        EXPECT_TRUE(run.Has(R"({"ev":"form","name":"InfoDlg","caption":"Infomation","lines":[")" + c.message))
            << run.Events("form").back();
        // The refusal must come before the configuration or the Windows folder is made. This holds
        // even for the case that types a folder below win().
        EXPECT_FALSE(fs::exists(m.win()));
        EXPECT_EQ(Snapshot(m.root() / "Documents"), before);
        EXPECT_EQ(Snapshot(m.xdgData()), dataBefore);
        EXPECT_EQ(m.Read(".profile"), "mine");
    }
}

TEST_F(Safety, LinksAtTheListCopyTargetsAndMenuFilesAreReplacedNotWrittenThrough) {
    fs::create_directories(Target());
    fs::create_directories(m.win() / "system");
    fs::create_directories(m.xdgData() / "applications");
    fs::create_symlink(m.root() / "outside/keep.txt", Target() + "/inst.lst");
    // A hard link is the same file under a second name: truncating and writing README.TXT would
    // change keep.txt as well. Giving the name to a new file is what spares it.
    fs::create_hard_link(m.root() / "outside/keep.txt", Target() + "/README.TXT");
    fs::create_symlink(m.root() / "outside/keep.txt", m.win() / "system/X.DLL");
    // The item file the group step makes for README.TXT, planted beforehand as a link.
    m.Start(InstallScript(Target()));
    // The installer picks the item's file name, so a first installation is made just to learn it.
    // The uninstall then clears the names, and the links are planted again for the run being
    // tested.
    std::string itemName;
    for (const auto& entry : fs::directory_iterator(m.xdgData() / "applications"))
        itemName = entry.path().filename();
    ASSERT_FALSE(itemName.empty());
    Uninstall();
    // create_symlink and create_hard_link throw when the name exists, so this second planting also
    // relies on the uninstall having removed the list, README.TXT and the menu item.
    fs::create_directories(Target());
    fs::create_symlink(m.root() / "outside/keep.txt", Target() + "/inst.lst");
    fs::create_hard_link(m.root() / "outside/keep.txt", Target() + "/README.TXT");
    fs::create_symlink(m.root() / "outside/keep.txt", m.xdgData() / "applications" / itemName);
    // A link at the configuration file that points nowhere yet: the file is made here, not there.
    fs::create_symlink(m.root() / "outside/new.ini", m.win() / "VelE.ini");
    // Taken after the links are planted. Writing through the dangling VelE.ini link would create
    // outside/new.ini, which would show up here as an added entry.
    const auto before = Snapshot(m.root() / "outside");

    Outcome run = m.Start(InstallScript(Target()));
    // Links at the final names are replaced without a question, unlike links that stand for a
    // folder, which the next test covers.
    EXPECT_EQ(run.Events("msgbox").size(), 0u);
    EXPECT_EQ(Snapshot(m.root() / "outside"), before);
    EXPECT_EQ(m.Read("Games/Quorvane/README.TXT"), "read me\r\n");
    EXPECT_FALSE(fs::is_symlink(Target() + "/inst.lst"));
    EXPECT_FALSE(fs::is_symlink(m.win() / "VelE.ini"));
    EXPECT_FALSE(fs::is_symlink(m.xdgData() / "applications" / itemName));
    Uninstall();
    // Deleting must not follow the links either, so the same snapshot is compared again after the
    // uninstall.
    EXPECT_EQ(Snapshot(m.root() / "outside"), before);
}

TEST_F(Safety, ALinkWhereAFolderOfTheInstallStandsIsRefusedWithTheCopyQuestion) {
    // README.TXT=d goes through the [SUBDIR] entry to Target()/DATA, and X.DLL=s to win/system.
    // Both folders are links to outside, so following either would put a file there.
    m.SetupIni("[GENERAL]\nNUMDISKS=1\n[DISK1]\nREADME.TXT=d\nX.DLL=s\n[SUBDIR]\nd=DATA\n");
    fs::create_directories(Target());
    fs::create_directories(m.win());
    fs::create_directory_symlink(m.root() / "outside", Target() + "/DATA");
    fs::create_directory_symlink(m.root() / "outside", m.win() / "system");
    const auto before = Snapshot(m.root() / "outside");
    // Two files are refused, so the script needs two Yes answers. Yes skips the file and the run
    // goes on to the next one.
    Outcome run = m.Start(InstallScript(Target(), "answer msgbox Yes\nanswer msgbox Yes\n"));
    const std::vector<std::string> boxes = run.Events("msgbox");
    // This has to be an ASSERT, since boxes[0] and boxes[1] are read below.
    ASSERT_EQ(boxes.size(), 2u);
    // The trace is JSON, so quotes inside the message carry a backslash, and the temporary root
    // appears as $ROOT.
    EXPECT_NE(
        boxes[0].find(
            R"("text":"Error opening destination file \"$ROOT/Games/Quorvane/DATA/README.TXT\".Continue?")"),
        std::string::npos);
    EXPECT_NE(boxes[1].find("Error opening destination file"), std::string::npos);
    EXPECT_EQ(Snapshot(m.root() / "outside"), before);
}

TEST_F(Safety, ListAndMenuLinesThatPointOutsideDeleteNothing) {
    m.Start(InstallScript(Target()));
    // Lines added to the list and to the group's menu file naming files outside the installation.
    m.Write("win/tavro.ini", "[player]\nvolume=3\n");
    {
        // Appending keeps the true entries in front, so the uninstall has real work to do as well
        // as lines to refuse. The braces close the stream, which puts the lines on disk before the
        // uninstall reads them.
        std::ofstream list(Target() + "/inst.lst", std::ios::app | std::ios::binary);
        list << (m.root() / "outside/keep.txt").string() << "\r\n"
             << (m.win() / "tavro.ini").string() << "\r\n";
    }
    for (const auto& entry : fs::recursive_directory_iterator(m.xdgConfig())) {
        if (entry.path().extension() != ".menu") continue;
        std::string text = installer_test::Slurp(entry.path());
        // If the menu had no </Include>, find would give npos and insert would throw, so the test
        // fails instead of going on with nothing planted.
        text.insert(text.find("</Include>"), "<Filename>../../../outside/keep.txt</Filename>\n");
        // The unnamed stream is closed at the end of this statement, so the changed menu is
        // complete on disk before the next step.
        std::ofstream(entry.path(), std::ios::binary) << text;
    }
    const auto before = Snapshot(m.root() / "outside");
    Outcome run = Uninstall();
    EXPECT_EQ(Snapshot(m.root() / "outside"), before);
    EXPECT_EQ(m.Read("win/tavro.ini"), "[player]\nvolume=3\n");
    EXPECT_EQ(
        run.Events("form").back(),
        R"({"ev":"form","name":"InfoDlg","caption":"Infomation","lines":["","Uninstall has been completed.",""]})");

    // The same for an installation without a record (made by hand, or by an older installer): its list is
    // followed inside the install, system and Windows directories only, never to the engine's own files.
    m.Write("old/README.TXT", "old");
    // This file is missing from the list written below. It must therefore survive, and because it
    // does, the old folder can't be removed.
    m.Write("old/save1.dat", "a saved game");
    m.Write("old/inst.lst", (m.root() / "old/README.TXT").string() + "\r\n" +
                                (m.root() / "outside/keep.txt").string() + "\r\n" +
                                (m.win() / "tavro.ini").string() + "\r\n");
    // The hand-written configuration leads the uninstall to old/. There is no inst.rec in that
    // folder, so the list is the only account of what was installed.
    m.Write("win/VelE.ini", "[VELE]\nSAVEDIR=" + (m.root() / "old").string() +
                                "/\nInstlst=" + (m.root() / "old/inst.lst").string() + "\n");
    run = Uninstall();
    EXPECT_EQ(Snapshot(m.root() / "outside"), before);
    EXPECT_EQ(m.Read("win/tavro.ini"), "[player]\nvolume=3\n");
    // README.TXT lies inside the install directory named by SAVEDIR, so its list line is followed.
    // The lines for keep.txt and tavro.ini are passed over.
    EXPECT_FALSE(fs::exists(m.root() / "old/README.TXT"));
    EXPECT_EQ(m.Read("old/save1.dat"), "a saved game");
    EXPECT_TRUE(run.Has(R"(were not made by this installer and were kept:\n$ROOT/old/save1.dat")"));
    EXPECT_TRUE(run.Has(R"("lines":["","Could not delete the directory.",""])"));
    // The configuration goes even though the directory stays, so the next start doesn't take the
    // game for installed.
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
}

TEST_F(Safety, ConfigurationsNamingFoldersOfTheUserDeleteNothingThere) {
    // The root of the file system, the home, and folders below the home are each claimed as the
    // install directory. An uninstall that trusted SAVEDIR would empty them.
    for (const std::string& saveDir :
         {std::string("/"), m.root().string() + "/", m.root().string() + "/Documents/",
          m.xdgData().string() + "/", m.root().string() + "/outside/"}) {
        SCOPED_TRACE(saveDir);
        const auto documents = Snapshot(m.root() / "Documents");
        const auto outside = Snapshot(m.root() / "outside");
        // The fixture writes no inst.lst in these folders, so the folder named by SAVEDIR is
        // itself the danger here, not the lines of a list.
        m.Write("win/VelE.ini", "[VELE]\nSAVEDIR=" + saveDir + "\nInstlst=" + saveDir + "inst.lst\n");
        Outcome run = Uninstall();
        EXPECT_EQ(Snapshot(m.root() / "Documents"), documents);
        EXPECT_EQ(Snapshot(m.root() / "outside"), outside);
        EXPECT_EQ(m.Read(".profile"), "mine");
        // The refusal is reported as a directory that could not be deleted, and the configuration
        // is removed all the same. The next round writes a new one.
        EXPECT_TRUE(run.Has(R"("lines":["","Could not delete the directory.",""])"));
        EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    }
}

TEST_F(Safety, RecordsThatNameFilesOutsideOrAreJunkDeleteNothingOutside) {
    m.Start(InstallScript(Target()));
    // The planted line carries keep.txt's real device, inode, size and time in nanoseconds; 2 s
    // and 5 ns would be written as 2000000005. Its identity therefore matches, and its place
    // outside the installation must be what saves it.
    struct stat st {};
    ASSERT_EQ(stat((m.root() / "outside/keep.txt").c_str(), &st), 0);
    // A genuine record is the base of the first case, so the planted lines follow ones the
    // uninstall accepts.
    const std::string record = m.Read("Games/Quorvane/inst.rec");
    // An empty folder is what a plain rmdir would remove without complaint, so the planted "dir"
    // line would show its effect at once.
    fs::create_directories(m.root() / "outside/empty");
    std::string junk;
    // 37 is odd, so i * 37 runs through all 256 byte values, zero and line breaks included, before
    // it repeats. For example, i = 7 gives 259 & 0xFF = 3.
    for (int i = 0; i < 5000; ++i) junk.push_back(static_cast<char>((i * 37) & 0xFF));
    // A record that names a file outside with its true identity, and records that are no records.
    const std::string records[] = {
        record + "file " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
            std::to_string(st.st_size) + " " +
            std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) + " " +
            (m.root() / "outside/keep.txt").string() + "\nhad \ndir " + m.root().string() +
            "/outside/empty/\n",
        "tavro-install-record 1\n" + junk, junk, std::string(),
        "tavro-install-record 1\ninstall " + Target() + "/\nfile 1 2\nfile x y z\nfile 1\n"};
    // Taken after outside/empty is made, so the loss of that folder would be noticed too.
    const auto outside = Snapshot(m.root() / "outside");
    for (const std::string& text : records) {
        // Written before the installation as well, so from the second round on the installer
        // itself starts with the bad record in its target folder.
        m.Write("Games/Quorvane/inst.rec", text);
        // The first round uses the installation made above. Later rounds need a new one, because
        // the uninstall before them removed the configuration.
        if (!fs::exists(m.win() / "VelE.ini")) m.Start(InstallScript(Target()));
        // The installation may have put its own record here, so the bad one is written again for
        // the uninstall to read.
        m.Write("Games/Quorvane/inst.rec", text);
        Outcome run = Uninstall();
        // A bad record must not end the program early: the run closes normally with code 0,
        // whatever the bytes were.
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(Snapshot(m.root() / "outside"), outside);
        EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    }
}

TEST_F(Safety, TheConfigurationTheEngineWroteIsTheOneFoundAndDeleted) {
    // The engine's /VELE writes VELE.INI; the installer reads and deletes that file.
    m.Write("win/VELE.INI", "[TAVRO]\r\nGAME=VELE\r\n[VELE]\r\nSAVEDIR=" + Target() +
                                "/\r\nInstlst=" + Target() + "/inst.lst\r\n");
    // The list is written by hand and no inst.rec goes with it, so the uninstall has to work from
    // this list.
    m.Write("Games/Quorvane/inst.lst", (m.root() / "Games/Quorvane/GAME.DAT").string() + "\r\n");
    m.Write("Games/Quorvane/GAME.DAT", "data");
    Outcome run = m.Start("");
    EXPECT_TRUE(run.Has(R"("title":["Quorvane Mirethal","for Windows95",""])"));
    run = Uninstall();
    EXPECT_FALSE(fs::exists(Target() + "/GAME.DAT"));
    // Both spellings are checked because they are two different names on a case-sensitive file
    // system: the found file must go, and no second one may be left beside it.
    EXPECT_FALSE(fs::exists(m.win() / "VELE.INI"));
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    // The last state line of the run shows instBut true again, so after the uninstall the program
    // is ready to install.
    EXPECT_TRUE(run.Events("state").back().find(R"("instBut":true)") != std::string::npos);
}

TEST_F(Safety, AKilledCopyLeavesNothingAfterUninstall) {
    // A file large enough that the copy is still running when the installer is killed.
    {
        // 96 blocks of 1 MiB make 100,663,296 bytes. The braces close the file before the
        // installer is started.
        std::ofstream big(m.med() / "BIG.DAT", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 96; ++i) big << block;
    }
    m.SetupIni(
        "[GENERAL]\nNUMDISKS=1\nPMGROUP=Quorvane Mirethal\n[DISK1]\nREADME.TXT=i\nBIG.DAT=i\n"
        "[PMGROUP]\nREADME.TXT=i\n");
    const auto outside = Snapshot(m.root() / "outside");
    // Medium::Start returns the finished run, which is too late to kill it. The test therefore
    // writes the script itself and starts gamesetup with fork and execl to have its process
    // number.
    m.Write("script.txt", InstallScript(Target()));
    const pid_t child = fork();
    if (child == 0) {
        // Set after the fork, so the changed environment belongs to the child and the test's own
        // stays as it was.
        setenv("HOME", m.root().c_str(), 1);
        setenv("XDG_DATA_HOME", m.xdgData().c_str(), 1);
        setenv("XDG_CONFIG_HOME", m.xdgConfig().c_str(), 1);
        const std::string gamesetup = (m.med() / "gamesetup").string();
        const std::string source = m.med().string() + "/";
        // The forced drive type makes paths below the root count as fixed, whatever file system
        // holds the temporary folder.
        execl(gamesetup.c_str(), gamesetup.c_str(), "--headless", "--windir", m.win().c_str(), "--script",
              (m.root() / "script.txt").c_str(), "--drive-type", (m.root().string() + "=fixed").c_str(),
              "unused", source.c_str(), static_cast<char*>(nullptr));
        // Reached when execl fails. _exit leaves without running the exit handlers copied from the
        // test process.
        _exit(127);
    }
    // Killed once its temporary copy of BIG.DAT is there.
    bool seen = false;
    // Polls up to 20000 times with 200 microseconds between, so at least 4 seconds pass before it
    // gives up.
    for (int i = 0; i < 20000 && !seen; ++i) {
        std::error_code ec;
        // The target folder may not exist yet. With the error code that gives an empty loop
        // instead of an exception.
        for (const auto& entry : fs::directory_iterator(Target(), ec)) {
            if (entry.path().filename().string().starts_with(".tavro-") &&
                fs::file_size(entry.path(), ec) > 0)
                seen = true;
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // SIGKILL can't be caught, so the installer has no chance to clean up after itself.
    kill(child, SIGKILL);
    int status = 0;
    // Until it is waited for, the killed process is a zombie and its number still counts as
    // existing. The next start goes by that number to tell an abandoned temporary file from one in
    // use.
    waitpid(child, &status, 0);
    ASSERT_TRUE(seen) << "the copy ended before it could be killed";
    // The bytes gather under a temporary name, so a half copy doesn't appear under the file's own
    // name.
    EXPECT_FALSE(fs::exists(Target() + "/BIG.DAT"));
    // The next start takes away the half copy the killed one left.
    m.Start("");
    for (const auto& entry : fs::directory_iterator(Target()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tavro-")) << entry.path();

    // What is on disk after the kill must be enough for a complete uninstall, with no message
    // about kept files.
    Outcome run = Uninstall();
    EXPECT_EQ(
        run.Events("form").back(),
        R"({"ev":"form","name":"InfoDlg","caption":"Infomation","lines":["","Uninstall has been completed.",""]})");
    // The folder above the target was made by the installation too, so it has to go with it.
    EXPECT_FALSE(fs::exists(m.root() / "Games"));
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
    EXPECT_FALSE(fs::exists(m.win() / "system"));
    EXPECT_EQ(Snapshot(m.root() / "outside"), outside);
}

TEST_F(Safety, AtStartTheTemporaryFilesOfKilledWritesGoAndNoOthers) {
    // The number of a process that has ended.
    const pid_t child = fork();
    // _exit skips the handlers inherited from the test program. Waiting for the child then frees
    // its number, so no process stands behind it.
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = ".tavro-" + std::to_string(child) + "-3-0a1b2c.tmp";
    // The test's own process lives through the whole run, so its number marks a file that is still
    // being written.
    const std::string alive = ".tavro-" + std::to_string(getpid()) + "-3-0a1b2c.tmp";
    for (const std::string folder : {"win/", "win/system/", "data/applications/"}) {
        m.Write(folder + dead, "half");
        m.Write(folder + alive, "being written");
        // It has the prefix and the ending but no process number, so it can't be taken for one of
        // the installer's own files.
        m.Write(folder + ".tavro-notours.tmp", "someone's");
    }
    m.Start("");
    for (const std::string folder : {"win/", "win/system/", "data/applications/"}) {
        EXPECT_FALSE(fs::exists(m.root() / (folder + dead))) << folder;
        EXPECT_EQ(m.Read(folder + alive), "being written");
        EXPECT_EQ(m.Read(folder + ".tavro-notours.tmp"), "someone's");
    }
}

TEST_F(Safety, ShiftJisNamesMakeUtf8FoldersAndTypedUtf8IsKept) {
    // DEFAULTDIR=ソフト\ゲーム, SUBDIR d=データ and the file 説明.TXT, in code page 932.
    m.SetupIni(
        "[GENERAL]\nNUMDISKS=1\nDEFAULTDIR=\x83\x5C\x83\x74\x83\x67\\\x83\x51\x81\x5B\x83\x80\n"
        "PMGROUP=\x83\x51\x81\x5B\x83\x80\n[DISK1]\n\x90\xE0\x96\xBE.TXT=d\nREADME.TXT=i\n[SUBDIR]\n"
        "d=\x83\x66\x81\x5B\x83\x5E\n[PMGROUP]\n\x90\xE0\x96\xBE.TXT=d\n");
    // The medium holds the file under its UTF-8 name while SETUP.INI gives it in code page 932, so
    // the name must be converted before the file is looked up.
    m.Write("med/説明.TXT", "setsumei");
    Outcome run = m.Start(
        "click instBut\nclick OKButton\nanswer InfoDlg2 OK\nanswer msgbox Yes\n"
        "answer GameForm Cancel\n");
    // The backslash of DEFAULTDIR becomes a slash, and the relative result is placed below the
    // data folder.
    EXPECT_TRUE(run.Has(R"("Edit":"$ROOT/data/ソフト/ゲーム")"));
    EXPECT_EQ(m.Read("data/ソフト/ゲーム/README.TXT"), "read me\r\n");
    // データ is not made by the installer: the copy into it is refused and offered to skip.
    EXPECT_TRUE(
        run.Has(R"(Error opening destination file \"$ROOT/data/ソフト/ゲーム/データ/説明.TXT\".Continue?)"));
    // The group and its item carry their names in UTF-8, in entries the desktop takes.
    std::string names;
    for (const auto& entry : fs::recursive_directory_iterator(m.xdgData())) {
        const std::string ext = entry.path().extension();
        if (ext != ".desktop" && ext != ".directory") continue;
        names += installer_test::Slurp(entry.path());
        // The path is quoted for the shell. The tool has to be installed: a missing one gives a
        // nonzero result, and the check fails just as for a bad entry.
        EXPECT_EQ(std::system(("desktop-file-validate '" + entry.path().string() + "' >/dev/null").c_str()),
                  0);
    }
    EXPECT_NE(names.find("Name=ゲーム\n"), std::string::npos) << names;
    EXPECT_NE(names.find("Name=説明.TXT\n"), std::string::npos) << names;
    // With the subfolder made by hand, the copy refused in the first run can now succeed, and the
    // script needs no message box answer.
    fs::create_directories(m.xdgData() / "ソフト/ゲーム/データ");
    // Without the configuration file the next start offers the installation again.
    fs::remove(m.win() / "VelE.ini");
    run = m.Start("click instBut\nclick OKButton\nanswer GameForm Cancel\n");
    EXPECT_EQ(m.Read("data/ソフト/ゲーム/データ/説明.TXT"), "setsumei");

    fs::remove(m.win() / "VelE.ini");
    const std::string typed = (m.root() / "ゲーム置き場").string();
    run = m.Start(InstallScript(typed));
    EXPECT_EQ(m.Read("ゲーム置き場/README.TXT"), "read me\r\n");
    // The typed name is stored byte for byte in UTF-8, with a slash added at its end.
    EXPECT_NE(m.Read("win/VelE.ini").find("SAVEDIR=" + typed + "/\r\n"), std::string::npos);
}

TEST_F(Safety, ARelativeDirectoryIsStoredWhole) {
    Outcome run = m.Start(InstallScript("Games/Quorvane"));
    // A typed relative directory ends up below the root folder, not below the data folder as a
    // relative DEFAULTDIR does.
    EXPECT_TRUE(run.Has(R"("Edit":"$ROOT/Games/Quorvane")"));
    // Rooted takes the changing temporary path out of the text, so three whole lines can be
    // compared in their order and with their line ends.
    EXPECT_NE(m.Rooted(m.Read("win/VelE.ini"))
                  .find("SAVEDIR=$ROOT/Games/Quorvane/\r\nINDEX=VEL0.LST\r\n"
                        "Instlst=$ROOT/Games/Quorvane/inst.lst\r\n"),
              std::string::npos);
}

TEST_F(Safety, AFileReplacedSinceTheInstallationIsKeptAndNamed) {
    m.Start(InstallScript(Target()));
    fs::remove(m.win() / "system/X.DLL");
    // Same name, another file: 22 bytes where the installed one had 11. The recorded size no
    // longer fits, even if the file system hands out the same inode again.
    m.Write("win/system/X.DLL", "the user's own library");
    Outcome run = Uninstall();
    EXPECT_EQ(m.Read("win/system/X.DLL"), "the user's own library");
    EXPECT_TRUE(run.Has(
        R"(These files were replaced since the installation and were kept:\n$ROOT/win/system/X.DLL")"));
    // The kept library lies in win/system, so it doesn't stop the install directory from being
    // removed.
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_FALSE(fs::exists(m.win() / "VelE.ini"));
}

TEST_F(Safety, UninstallRemovesTheEngineLockOnlyWhenNoEngineHoldsIt) {
    m.Start(InstallScript(Target()));
    m.Write("win/TAVRO.LCK", "");
    Outcome run = Uninstall();
    EXPECT_FALSE(fs::exists(m.win() / "TAVRO.LCK"));
    EXPECT_FALSE(fs::exists(m.win() / "system"));  // made by the installation, empty again

    m.Start(InstallScript(Target()));
    m.Write("win/TAVRO.LCK", "");
    // flock belongs to the open file, so while this descriptor holds it the installer's process
    // can't get the lock through an open of its own.
    const int fd = open((m.win() / "TAVRO.LCK").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Uninstall();
    EXPECT_TRUE(fs::exists(m.win() / "TAVRO.LCK"));
    // Closing the descriptor gives up the lock, so it has to stay open until the check above is
    // done.
    close(fd);
}

TEST_F(Safety, ScriptNamesThatDoNotExistEndTheRunAndSayWhichDo) {
    struct Case {
        const char* line;
        const char* names;
    };
    // "Kakudlg" differs from KakuDlg in one capital, so dialog names are compared with case. The
    // second column is part of the list of valid names that the message prints.
    const Case cases[] = {{"click Install", "instBut, Back, Next, Cancel, ShowButton and OKButton"},
                          {"answer Kakudlg OK", "KakuDlg, InfoDlg2, GameForm"}};
    for (const Case& c : cases) {
        Outcome run = m.Start(std::string(c.line) + "\n");
        EXPECT_EQ(run.code, 2) << c.line;
        // The harness leaves the program's output in stdout.txt in the root folder, which is where
        // the message is read.
        EXPECT_NE(m.Read("stdout.txt").find(c.names), std::string::npos) << m.Read("stdout.txt");
    }
}

TEST_F(Safety, StartedThroughPathItReadsTheSetupBesideItself) {
    m.SetupIni("[GENERAL]\nDEFAULTDIR=FromTheMedium\n");
    // Started by its bare name from the root folder, the program gets no directory from its
    // command and finds no SETUP.INI in the working directory. It must work out where it was found
    // on PATH.
    const std::string cmd = "cd '" + m.root().string() + "' && env PATH='" + m.med().string() +
                            ":/usr/bin:/bin' HOME='" + m.root().string() +
                            "' gamesetup --headless --windir '" + m.win().string() + "' --trace '" +
                            (m.root() / "path.jsonl").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(installer_test::Slurp(m.root() / "path.jsonl").find(R"("Edit":"FromTheMedium")"),
              std::string::npos);
}

TEST_F(Safety, AGameCommandLineNamingAFileStartsThatFile) {
    // The script leaves a marker beside itself, named after the path it was started by, as proof
    // that it ran.
    m.Write("med/VELE/bin/run", "#!/bin/sh\necho started > \"$0.started\"\n");
    fs::permissions(m.med() / "VELE/bin/run", fs::perms::owner_all);
    // GAME=VELE picks the folder VELE on the medium, and the relative command bin/run is looked
    // for there.
    m.Write("win/VelE.ini", "[TAVRO]\nGAME=VELE\n");
    for (const std::string& game : {std::string("bin/run"), (m.med() / "VELE/bin/run").string()}) {
        // The marker of the round before would satisfy the check below. In the first round there
        // is none, and remove just returns false.
        fs::remove(m.med() / "VELE/bin/run.started");
        m.SetupIni("[GAME]\nGAME=" + game + "\n");
        Outcome run = m.Start("click Next\n");
        EXPECT_FALSE(run.Has("Executable file could not be found.")) << game;
        // The game may begin only after the installer has ended, so the marker is waited for, up
        // to 100 times 20 ms, about 2 seconds.
        for (int i = 0; i < 100 && !fs::exists(m.med() / "VELE/bin/run.started"); ++i) usleep(20000);
        EXPECT_TRUE(fs::exists(m.med() / "VELE/bin/run.started")) << game;
    }
}

// The lock both programs take around a rewrite of a profile file: a second writer waits for the first.
TEST(ProfileLock, ASecondWriterWaitsAndBothKeepTheirKeys) {
    Medium m;
    m.Write("win/VELE.INI", "[TAVRO]\r\nGAME=VELE\r\n");
    // The lookup ignores case and returns the name that is on disk, so a request for VelE.ini
    // finds VELE.INI.
    const fs::path file = tavro::host::ProfileFileIn(m.win(), "VelE.ini");
    EXPECT_EQ(file, m.win() / "VELE.INI");
    // With both spellings present, VELE.INI is chosen, even for a request that matches neither
    // exactly.
    m.Write("win/VelE.ini", "");
    EXPECT_EQ(tavro::host::ProfileFileIn(m.win(), "vele.ini"), m.win() / "VELE.INI");
    fs::remove(m.win() / "VelE.ini");
    // Declared outside the block so that the lock is released before the join. Joining inside
    // would hang, with the writer waiting for the lock and the test for the writer.
    std::thread writer;
    {
        const tavro::host::ProfileLock lock(m.win());
        // Checked before the thread starts: leaving the test with a joinable thread would end the
        // whole program.
        ASSERT_TRUE(lock.Holds());
        writer = std::thread([&] { tavro::host::WriteProfileString(file, "VELE", "SAVEDIR", "/x/"); });
        // Gives the writer time to reach the lock. The unchanged file then shows that it is
        // waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(m.Read("win/VELE.INI"), "[TAVRO]\r\nGAME=VELE\r\n");
    }
    writer.join();
    // Once the lock is free the new section is added at the end, and the keys already there stay
    // as they were.
    EXPECT_EQ(m.Read("win/VELE.INI"), "[TAVRO]\r\nGAME=VELE\r\n[VELE]\r\nSAVEDIR=/x/\r\n");
}

}  // namespace
