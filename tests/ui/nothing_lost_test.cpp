// A hostile tree through the real window: every file reaches the exported list exactly
// once, in the order of the reading, byte for byte as on the disk.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/job.h"
#include "platform/safe_file.h"
#include "support/child_process.h"
#include "support/paced_content.h"
#include "support/temp_tree.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

// Replaces each carriage return and line feed with a space, so a file name that holds a line break
// can be compared with the single line the export writes for it. For example,
// "Zeilen\numbruch.mp3" becomes "Zeilen umbruch.mp3", the name the first test counts.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// Splits only at CRLF, so a lone \r or \n inside a name stays part of its line. Text after the
// last CRLF is not returned; the EXPECT below reports it. Empty content gives no lines and passes,
// because pos 0 equals size 0.
std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t pos = 0;
    // Each search starts at pos, and pos then skips the two-byte separator. Tracing "a\r\nb\r\n":
    // end=1 pushes "a" and sets pos=3; end=4 pushes "b" and sets pos=6, which is the size.
    for (size_t end; (end = content.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        lines.push_back(content.substr(pos, end - pos));
    }
    EXPECT_EQ(pos, content.size()) << "the file ends with a complete line";
    return lines;
}

// The fixture builds a tree of awkward entries under src, then reads it through the window. The
// entries are odd names, 50,000 empty songs, two chains of nested folders, a link back to a
// parent, an unreadable folder, a FIFO and a socket. Each test then exports from that one reading.
class NothingLostTest : public WizardTest {
  protected:
    void SetUp() override {
        // The window has to exist before ReadFolder at the end of SetUp drives it.
        WizardTest::SetUp();
        tree.folder("src");
        // The names cover runs of spaces, a leading dot or dash, quotes, commas, an embedded LF
        // and CR, raw non-ASCII bytes, an upper-case extension, no extension, and leading or
        // trailing spaces.
        const std::string names[] = {"zwei  Leer  zeichen.mp3",
                                     ".versteckt.mp3",
                                     "-rf.mp3",
                                     "\"Zitat\" 'einfach'.mp3",
                                     "a,b,c.mp3",
                                     "Zeilen\numbruch.mp3",
                                     "Wagen\rRücklauf.mp3",
                                     "nicht-utf8-\xFC\xFF.mp3",
                                     "M\xC3\xBCller.mp3",
                                     "Mu\xCC\x88ller.mp3",
                                     "01 - Lied.MP3",
                                     "ohne Endung",
                                     " führend.mp3",
                                     "ende .mp3"};
        for (const std::string& name : names) {
            tree.file("src/" + name);
        }
        tree.folder("src/viele");
        // Each file is created empty with mode 0644. Their count lifts the list above 50,000,
        // which both tests assert.
        for (int i = 0; i < 50000; ++i) {
            close(open(tree.path("src/viele/" + std::to_string(i) + ".mp3").c_str(),
                       O_WRONLY | O_CREAT, 0644));
        }
        // The two chains end in tief.mp3 and lang.mp3, and the first test expects each of these
        // exactly once in the export.
        spurfix::test::MakeChain(tree.path("src"), "t", 2000, "tief.mp3");
        spurfix::test::MakeChain(tree.path("src"), std::string(250, 'L'), 20, "lang.mp3");
        tree.folder("src/schleife");
        // The link in schleife points at its parent folder, so a walk that followed it would meet
        // the same files again. The export must still list each file once.
        tree.link("..", "src/schleife/zurück");
        tree.folder("src/zu");
        tree.file("src/zu/drin.mp3");
        // drin.mp3 is written before the folder loses all permissions, because creating it
        // afterwards would fail.
        chmod(tree.path("src/zu").c_str(), 0);
        // The FIFO is expected as a line of its own ("rohr"), so entries that are not regular
        // files are listed too.
        mkfifo(tree.path("src/rohr").c_str(), 0644);
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts the path to fit sun_path and always ends it with a terminating zero.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                      tree.path("src/sock").c_str());
        // If bind fails, a plain file takes the name, so an entry called "sock" exists either way.
        // The socket file stays on disk after close.
        if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            tree.file("src/sock");
        }
        close(sock);
        ReadFolder(tree.path("src/"));
    }

    // Jumps straight to the folder page, then goes Preview, Output and Save with Click. The fake
    // prompter hands back the queued file name. Expects the last box to be ExportDone and returns
    // the bytes written on disk. A finished reading is a precondition.
    std::string exportList(const std::string& name) {
        form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
        Click(form->ForwardToPreview);
        Click(form->ForwardToOutput);
        prompter.fileNames = {QString::fromStdString(tree.path(name))};
        Click(form->SaveButton);
        EXPECT_EQ(prompter.messages.back().kind, BoxKind::ExportDone);
        return tree.read(name);
    }

    TempTree tree;
};

// All options are switched off, so each exported line is the bare file name. The test then
// compares them one by one with the order of ReferenceFiles.
TEST_F(NothingLostTest, EveryFileExactlyOnceInWalkOrderByteForByte) {
    EXPECT_EQ(form->InputText->text(), QStringLiteral("Einlesen erfolgreich beendet!"));
    form->UseAllFiles->setChecked(true);
    for (QCheckBox* option :
         {form->FilesWithoutExtension, form->FilesWithoutTrackNr, form->FilesWithJustTitle,
          form->UseDirLabels, form->CountFiles, form->CheckSortData}) {
        option->setChecked(false);
    }
    const std::vector<std::string> lines = SplitLines(exportList("alle.txt"));

    std::vector<std::string> expected;
    // The expected line is the last path component after '/', with its line breaks flattened the
    // same way the export flattens them.
    for (const std::string& path : spurfix::test::ReferenceFiles(tree.path("src"))) {
        expected.push_back(OneLine(path.substr(path.rfind('/') + 1)));
    }
    // More than 50,000 lines proves that the other entries were reached besides the big folder.
    ASSERT_GT(expected.size(), 50000U);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], expected[i]) << "line " << i;
    }
    // Counts exact whole-line matches, so a name cut short or split over two lines counts as 0.
    const auto has = [&](const std::string& name) {
        return std::count(lines.begin(), lines.end(), name);
    };
    EXPECT_EQ(has("tief.mp3"), 1);
    EXPECT_EQ(has("lang.mp3"), 1);
    EXPECT_EQ(has("Zeilen umbruch.mp3"), 1);
    EXPECT_EQ(has("nicht-utf8-\xFC\xFF.mp3"), 1);
    EXPECT_EQ(has("rohr"), 1);
}

// With the default options, label lines start with '[' and are skipped. Every other line must
// start with a zero-padded running number whose width is the character length of the
// InputFilesFound label. For example, a 5-character label and the third song give "%0*d - " →
// "00003 - ".
TEST_F(NothingLostTest, DefaultsNumberWithoutGaps) {
    const std::vector<std::string> lines = SplitLines(exportList("standard.txt"));
    const int width = static_cast<int>(form->InputFilesFound->text().size());
    int number = 0;
    for (const std::string& line : lines) {
        if (line.starts_with("[")) {
            continue;
        }
        ++number;
        char expectedNumber[32];
        std::snprintf(expectedNumber, sizeof expectedNumber, "%0*d - ", width, number);
        ASSERT_TRUE(line.starts_with(expectedNumber))
            << line << " should begin with " << expectedNumber;
    }
    EXPECT_GT(number, 50000);
}

// An export into a hard-linked list was killed with its whole process group while it
// overwrote the list in place. The next start finds the backup of the old list and asks
// whether to restore it: OK restores it and removes the backup; Abbrechen leaves the
// backup file where it is and does not ask again.
class LeftBackupTest : public WizardTest {
  protected:
    // Stores the answer the fake prompter gives to the first question. exportedSince selects the
    // case where the list was written again after the kill.
    explicit LeftBackupTest(Answer answer, bool exportedSince = false)
        : exportedSince_(exportedSince) {
        prompter.answers = {answer};
    }
    // The order matters. XDG_STATE_HOME points at a private folder before any backup state is
    // recorded. Then the list gets a second hard link, the in-place export is killed and its torn
    // bytes are kept, and the list is optionally replaced. Only after all that does
    // WizardTest::SetUp open the window, whose start finds the backup.
    void SetUp() override {
        stateHome.emplace("XDG_STATE_HOME", state.root());
        tree.file("liste.txt", oldList);
        // The second name shares the list's inode, so only an in-place overwrite keeps both names
        // showing the same bytes. The restore test checks this through zweiter-name.txt.
        ASSERT_EQ(link(tree.path("liste.txt").c_str(), tree.path("zweiter-name.txt").c_str()), 0);
        ASSERT_TRUE(spurfix::test::KillHalfwayInPlace(tree.path("liste.txt"),
                                                      spurfix::test::ListBytes(300000)));
        torn = tree.read("liste.txt");
        if (exportedSince_) {
            ASSERT_EQ(platform::ReplaceFile(tree.path("liste.txt"), platform::BytesContent(newer)),
                      0);
        }
        WizardTest::SetUp();
    }
    // The window closes before the environment variable is restored, the reverse of SetUp.
    void TearDown() override {
        WizardTest::TearDown();
        stateHome.reset();
    }
    // KernelOrder gives the directory's own order, so the names are sorted before they are
    // compared with fixed lists.
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> found = spurfix::test::KernelOrder(tree.root());
        std::sort(found.begin(), found.end());
        return found;
    }

    TempTree tree;
    TempTree state;
    std::optional<spurfix::test::ScopedEnvironment> stateHome;
    // The two lists differ in size and first line, so any mix-up between old, newer and torn
    // content shows in the byte comparisons.
    const std::string oldList = spurfix::test::ListBytes(1000, "[Alt] 001 - fr\xC3\xBCheres Lied");
    const std::string newer = spurfix::test::ListBytes(2000, "[Neu] 001 - sp\xC3\xA4teres Lied");
    std::string torn;

  private:
    bool exportedSince_;
};

// Each subclass fixes the answer in its default constructor, because TEST_F needs a fixture it can
// build without arguments.
class LeftBackupRestored : public LeftBackupTest {
  protected:
    LeftBackupRestored() : LeftBackupTest(Answer::Ok) {}
};

class LeftBackupKept : public LeftBackupTest {
  protected:
    LeftBackupKept() : LeftBackupTest(Answer::Cancel) {}
};

class LeftBackupStale : public LeftBackupTest {
  protected:
    LeftBackupStale() : LeftBackupTest(Answer::Ok, true) {}
};

// The list was exported again after the kill: the next start offers nothing (OK would
// have put the old list over the newer one), removes the stale backup and says so.
TEST_F(LeftBackupStale, TheNextStartRemovesItAndSaysSo) {
    ASSERT_EQ(prompter.messages.size(), 1U);
    // A Plain box rather than a Confirmation: the stale case asks nothing.
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::Plain);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("„%1“ wurde beim letzten Mal nicht fertig geschrieben, seitdem aber "
                             "neu geschrieben. Die veraltete Sicherung „%2“ wurde entfernt.")
                  .arg(QString::fromStdString(tree.path("liste.txt")),
                       QString::fromStdString(tree.path("liste.txt.spurfix-sicherung"))));
    EXPECT_EQ(tree.read("liste.txt"), newer);
    EXPECT_EQ(names(), (std::vector<std::string>{"liste.txt", "zweiter-name.txt"}));
    // No backup is still recorded, so the next start has nothing to offer.
    EXPECT_TRUE(platform::FindLeftBackups().empty());
}

TEST_F(LeftBackupRestored, TheNextStartRestoresTheOldList) {
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("„%1“ wurde beim letzten Mal nicht fertig geschrieben. Der frühere "
                             "Inhalt liegt in „%2“.\n\nSoll der frühere Inhalt wiederhergestellt "
                             "werden?")
                  .arg(QString::fromStdString(tree.path("liste.txt")),
                       QString::fromStdString(tree.path("liste.txt.spurfix-sicherung"))));
    // OK puts the 1,000-byte old list back through the first name.
    EXPECT_EQ(tree.read("liste.txt"), oldList);
    EXPECT_EQ(tree.read("zweiter-name.txt"), oldList) << "the hard link holds";
    EXPECT_EQ(names(), (std::vector<std::string>{"liste.txt", "zweiter-name.txt"}));
    EXPECT_TRUE(platform::FindLeftBackups().empty());
}

TEST_F(LeftBackupKept, AbbrechenKeepsTheBackupFileAndAsksNoMore) {
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::Confirmation);
    // Cancel leaves the torn list and the backup as they were, yet FindLeftBackups is empty, which
    // is why no later start asks again.
    EXPECT_EQ(tree.read("liste.txt"), torn);
    EXPECT_EQ(tree.read("liste.txt.spurfix-sicherung"), oldList);
    EXPECT_EQ(names(), (std::vector<std::string>{"liste.txt", "liste.txt.spurfix-sicherung",
                                                 "zweiter-name.txt"}));
    EXPECT_TRUE(platform::FindLeftBackups().empty());
}

// A numbered copy killed with its program half way: the next start takes back what it
// left (the target it made, the songs copied, the hidden part file) and says so.
class LeftCopyTest : public WizardTest {
  protected:
    // Each of the three songs is 3 << 20 = 3,145,728 bytes, large enough for the child to be
    // caught part way through the second song.
    void SetUp() override {
        stateHome.emplace("XDG_STATE_HOME", state.root());
        tree.folder("CD/A");
        for (int i = 1; i <= 3; ++i) {
            tree.file("CD/A/" + std::to_string(i) + ".mp3", std::string(3 << 20, 'x'));
        }
        ASSERT_NO_FATAL_FAILURE(KillACopyHalfWay());
        // access returning 0 means the kill left the target folder on disk, so the test below has
        // something to take back.
        ASSERT_EQ(access(target().c_str(), F_OK), 0) << "the kill left nothing to take back";
        WizardTest::SetUp();
    }
    void TearDown() override {
        WizardTest::TearDown();
        stateHome.reset();
    }
    [[nodiscard]] std::string target() const { return tree.path("Stick"); }

    // The copy runs in a child process that is held once its first song is written and
    // killed there.
    void KillACopyHalfWay() {
        // The child writes one byte to held[1] when it is in place. The parent blocks on held[0]
        // until then.
        int held[2];
        ASSERT_EQ(pipe(held), 0);
        // Output still buffered at the fork would otherwise be written by both processes.
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // report gets the bytes done so far. Once more than the first song's 3,145,728 bytes
            // are done, it signals the parent and then sleeps in pause until it is killed.
            struct Holding : Progress {
                int tell = -1;
                void report(uint64_t done, uint64_t) override {
                    if (done > (3U << 20)) {
                        const char now = 1;
                        (void)!write(tell, &now, 1);
                        for (;;) {
                            pause();
                        }
                    }
                }
                // Never asks the copy to stop, so only the kill ends it.
                [[nodiscard]] bool stopRequested() const override { return false; }
            } holding;
            holding.tell = held[1];
            core::Job job;
            job.setSource(tree.path("CD"));
            Unwatched quiet;
            // The list is built with an Unwatched progress. The copy starts only if reading and
            // building both succeed; otherwise the child exits without signalling.
            if (job.read(quiet) && job.buildList(quiet)) {
                job.output().kind = exporting::OutputKind::NumberedCopy;
                try {
                    (void)job.write(target(), holding);
                } catch (...) {
                }
            }
            // _exit ends the child without running destructors or atexit handlers, so the child's
            // copy of the fixture is never torn down.
            _exit(0);
        }
        // With its own write end closed, the parent's read returns 0 if the child exits without
        // signalling, and the assertion fails instead of blocking.
        close(held[1]);
        char now = 0;
        ASSERT_EQ(read(held[0], &now, 1), 1) << "the copy never reached its second song";
        close(held[0]);
        // SIGKILL cannot be caught, so the copy stops mid-song. waitpid reaps the child before the
        // window starts.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

    TempTree tree;
    TempTree state;
    std::optional<spurfix::test::ScopedEnvironment> stateHome;
};

TEST_F(LeftCopyTest, TheNextStartTakesItBackAndSaysSo) {
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::Plain);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("Eine Kopie nach „%1“ wurde beim letzten Mal nicht fertig. Was sie "
                             "zurückgelassen hatte, wurde entfernt.")
                  .arg(QString::fromStdString(target())));
    // access failing means the target folder the copy created is gone.
    EXPECT_NE(access(target().c_str(), F_OK), 0) << "the half copy is left";
    EXPECT_EQ(tree.read("CD/A/1.mp3"), std::string(3 << 20, 'x')) << "a song was touched";
}

}  // namespace
}  // namespace spurfix::ui::test
