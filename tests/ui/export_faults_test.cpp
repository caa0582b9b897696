// Every way an export can fail, through the window with the real message texts: the
// right message, no confirmation, nothing changed, the target's earlier content intact,
// and the next export to a good file succeeds.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRadioButton>
#include <QStackedWidget>
#include <functional>
#include <iostream>

#include "support/child_process.h"
#include "support/file_rights.h"
#include "support/temp_tree.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

// One row of the fault table. `arrange` builds the fault in the shared tree; an empty return means
// the row is skipped. `message` is a template filled in by the loop. `undo` lifts whatever the
// fault left behind. The loop runs `undo` before its first ASSERT, so mounts and file flags never
// outlive a failed row.
struct Fault {
    const char* what;
    // Arranges the fault and gives the target, or "" with the reason in `skip`.
    std::function<std::string(TempTree&, std::string& skip)> arrange;
    // The message, "%1" the target and "%2" the folder it lies in.
    QString message;
    // The default undo does nothing, for faults that leave only plain files or links, which the
    // tree removes itself.
    std::function<void(TempTree&)> undo = [](TempTree&) {};
    // The export runs in a child process as the user nobody, so that this process
    // keeps its rights.
    bool asNobody = false;
};

// Only the variable's presence counts: any value, even an empty one, reports a private mount
// namespace.
bool PrivateMounts() {
    return std::getenv("SPURFIX_PRIVATE_MOUNTS") != nullptr;
}

// Mounts a small tmpfs on "voll" or "nurlesen" inside the tree and writes liste.txt with "frueher"
// into it. When `full` is set, it then fills the mount; otherwise it remounts it read-only. It
// returns the path of liste.txt, or "" with `skip` set. The caller must umount the folder
// afterwards.
std::string SmallTmpfs(TempTree& tree, std::string& skip, bool full,
                       const char* options = "size=64k") {
    if (!PrivateMounts()) {
        skip = "needs a private mount namespace (the test entry run under unshare --mount has one)";
        return {};
    }
    // The folder is made before mounting; the mount then hides whatever the folder held.
    tree.folder(full ? "voll" : "nurlesen");
    const std::string mountPoint = tree.path(full ? "voll" : "nurlesen");
    if (mount("spurfix", mountPoint.c_str(), "tmpfs", 0, options) != 0) {
        skip = "cannot mount a tmpfs here";
        return {};
    }
    // The earlier content is written before the mount is filled or made read-only, because
    // afterwards it could not be written.
    tree.file((full ? "voll" : "nurlesen") + std::string("/liste.txt"), "frueher");
    if (full) {
        // If open fails, `fill` is -1, the first write returns -1 and the loop ends at once.
        const int fill = open((mountPoint + "/fuellung").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        // 4096-byte blocks are written until a write returns 0 or -1, which means the tmpfs has no
        // room left; with size=64k that is at most 16 blocks.
        while (write(fill, block.data(), block.size()) > 0) {
        }
        close(fill);
    } else if (mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        skip = "cannot remount read-only here";
        return {};
    }
    return mountPoint + "/liste.txt";
}

// Reads a folder of 3000 songs and stops on the output page; a good export of it is later expected
// to exceed 60,000 bytes.
class ExportFaultsTest : public WizardTest {
  protected:
    void SetUp() override {
        WizardTest::SetUp();
        // Opens the tree's root to every user, so that an export without root's file rights is
        // refused by the read-only file itself and not by the folders above it.
        chmod(tree.root().c_str(), 0777);
        tree.folder("src/Rock");
        for (int i = 0; i < 3000; ++i) {
            tree.file("src/Rock/" + std::to_string(i) + " - Lied mit langem Namen.mp3");
        }
        // The folder is read first; the dirs page is then made current so the two forward clicks
        // reach the output page, where SaveButton lives.
        ReadFolder(tree.path("src/"));
        form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
        Click(form->ForwardToPreview);
        Click(form->ForwardToOutput);
    }

    TempTree tree;
};

TEST_F(ExportFaultsTest, EveryFaultThroughTheWindow) {
    const Fault faults[] = {
        {"missing folder", [](TempTree& t, std::string&) { return t.path("fehlt/liste.txt"); },
         "„%1“ kann nicht geschrieben werden: Den Ordner „%2“ gibt es nicht."},
        {"folder as target", [](TempTree& t, std::string&) { return t.path("src"); },
         "„%1“ kann nicht geschrieben werden: Dort liegt ein Ordner."},
        {"file as path component",
         [](TempTree& t, std::string&) {
             t.file("datei", "frueher");
             return t.path("datei/liste.txt");
         },
         "„%1“ kann nicht geschrieben werden: „%2“ ist kein Ordner."},
        {"name too long",
         [](TempTree& t, std::string&) { return t.path(std::string(300, 'n') + ".txt"); },
         "„%1“ kann nicht geschrieben werden: Der Name ist zu lang."},
        {"disk full device",
         [](TempTree&, std::string& skip) {
             // Every write to /dev/full fails with no space left, yet the device can be opened for
             // writing.
             if (access("/dev/full", W_OK) != 0) {
                 skip = "/dev/full is missing";
                 return std::string();
             }
             return std::string("/dev/full");
         },
         "„%1“ kann nicht geschrieben werden: Zu wenig Speicherplatz."},
        {"full small tmpfs",
         [](TempTree& t, std::string& skip) { return SmallTmpfs(t, skip, true); },
         "„%1“ kann nicht geschrieben werden: Zu wenig Speicherplatz.",
         [](TempTree& t) { umount(t.path("voll").c_str()); }},
        {"full small tmpfs without a free inode",
         [](TempTree& t, std::string& skip) {
             // With nr_inodes=3, the mount's root, liste.txt and fuellung use up every inode, so a
             // new file cannot be made there either.
             return SmallTmpfs(t, skip, true, "size=64k,nr_inodes=3");
         },
         "„%1“ kann nicht geschrieben werden: Zu wenig Speicherplatz.",
         [](TempTree& t) { umount(t.path("voll").c_str()); }},
        {"link in a circle",
         [](TempTree& t, std::string&) {
             // Each link names the other, so opening either one fails with too many levels of
             // links.
             t.link("kreis-b", "kreis-a");
             t.link("kreis-a", "kreis-b");
             return t.path("kreis-a");
         },
         "„%1“ kann nicht geschrieben werden: Die Verknüpfung führt im Kreis und nennt keine "
         "Datei."},
        {"read-only mount",
         [](TempTree& t, std::string& skip) { return SmallTmpfs(t, skip, false); },
         "In den Ordner „%2“ kann nicht geschrieben werden: Der Datenträger ist schreibgeschützt.",
         [](TempTree& t) { umount(t.path("nurlesen").c_str()); }},
        {"immutable file",
         [](TempTree& t, std::string& skip) {
             // If the file cannot be opened or GETFLAGS fails, short-circuiting skips SETFLAGS.
             // The comma operator ORs in the immutable flag before the set call.
             t.file("fest.txt", "frueher");
             const int fd = open(t.path("fest.txt").c_str(), O_RDONLY);
             int flags = 0;
             const bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                               (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
             // fd is closed only when open succeeded; the close happens before the skip check, so
             // a failed attempt leaks no descriptor.
             if (fd >= 0) {
                 close(fd);
             }
             if (!done) {
                 skip = "this file system or user cannot make a file immutable";
                 return std::string();
             }
             return t.path("fest.txt");
         },
         "„%1“ kann nicht geschrieben werden: Die Datei ist schreibgeschützt.",
         [](TempTree& t) {
             // The immutable flag is cleared again, because while it is set the tree cannot delete
             // the file.
             const int fd = open(t.path("fest.txt").c_str(), O_RDONLY);
             int flags = 0;
             ioctl(fd, FS_IOC_GETFLAGS, &flags);
             flags &= ~FS_IMMUTABLE_FL;
             ioctl(fd, FS_IOC_SETFLAGS, &flags);
             close(fd);
         }},
        {"read-only file for a user without rights",
         [](TempTree& t, std::string& skip) {
             t.file("nurlesbar.txt", "frueher");
             // Mode 0444 stops a non-root user from writing. Root ignores the mode bits, so this
             // row runs with root's rights dropped (asNobody).
             chmod(t.path("nurlesbar.txt").c_str(), 0444);
             if (!spurfix::test::RunsAsRoot() &&
                 access(t.path("nurlesbar.txt").c_str(), W_OK) == 0) {
                 skip = "this user may write a read-only file";
                 return std::string();
             }
             return t.path("nurlesbar.txt");
         },
         "„%1“ kann nicht geschrieben werden: Die Datei ist schreibgeschützt.", [](TempTree&) {},
         true},
        {"fifo without a reader",
         [](TempTree& t, std::string&) {
             // No one opens the fifo for reading during the export.
             mkfifo(t.path("rohr").c_str(), 0644);
             return t.path("rohr");
         },
         "„%1“ kann nicht geschrieben werden: Niemand liest, was dorthin geschrieben wird."},
    };

    // Recorded once, to show that no failed export changes the preview.
    const int previewRows = form->Preview->model()->rowCount();
    int skipped = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        std::string skip;
        // Every row arranges its fault in the same tree, so files from earlier rows remain.
        const std::string target = fault.arrange(tree, skip);
        if (target.empty()) {
            std::cout << "[ SKIPPED ROW ] " << fault.what << ": " << skip << std::endl;
            ++skipped;
            continue;
        }
        std::string before;
        struct stat info {};
        // stat follows links, so the circular link fails here. Only a regular file has earlier
        // content to compare; folders, devices, fifos and missing paths are not compared.
        const bool regular = stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        if (regular) {
            // tree.read takes a path below the root, so the root's length is cut from the front of
            // the target.
            before = tree.read(target.substr(tree.root().size()));
        }
        // Cleared so that the size check below counts only this export's boxes. fileNames is what
        // the save dialog answers.
        prompter.messages.clear();
        prompter.fileNames = {QString::fromStdString(target)};
        if (fault.asNobody) {
            // Root's rights over files are dropped while the window exports, so that the
            // kernel refuses the read-only file as it would for any user.
            const spurfix::test::FileRightsDropped withoutRights;
            if (spurfix::test::RunsAsRoot()) {
                ASSERT_TRUE(withoutRights.dropped());
            }
            Click(form->SaveButton);
        } else {
            Click(form->SaveButton);
        }
        if (regular) {
            EXPECT_EQ(tree.read(target.substr(tree.root().size())), before);
        }
        // This runs before the ASSERT below, which returns from the test on failure and would
        // otherwise leave a mount or the immutable flag in place.
        fault.undo(tree);
        ASSERT_EQ(prompter.messages.size(), 1U);
        EXPECT_EQ(prompter.messages[0].kind, BoxKind::DefaultError);
        // The folder is everything before the last '/'. For "/dev/full" that is "/dev", which
        // fills %2.
        const std::string folder = target.substr(0, target.rfind('/'));
        EXPECT_EQ(prompter.messages[0].text,
                  QString(fault.message)
                      .replace(QStringLiteral("%1"), QString::fromStdString(target))
                      .replace(QStringLiteral("%2"), QString::fromStdString(folder)));
        EXPECT_EQ(page(), form->Sheet_Output);
        EXPECT_EQ(form->Preview->model()->rowCount(), previewRows);
        // The scan list keeps its size after a failed export.
        EXPECT_EQ(form->job().scanList().size(), 3001U);
        // Each row must recover: an export to a good file succeeds and writes more than 3000 × 20
        // = 60,000 bytes.
        prompter.fileNames = {QString::fromStdString(tree.path("gut.txt"))};
        Click(form->SaveButton);
        EXPECT_EQ(prompter.messages.back().kind, BoxKind::ExportDone);
        EXPECT_GT(tree.read("gut.txt").size(), 3000U * 20);
        // The next row expects the output page, so it is made current again after the good export.
        form->PageControl1->setCurrentWidget(form->Sheet_Output);
    }
    // The test is skipped only when every row was skipped; any row that ran decides the result.
    if (skipped == static_cast<int>(std::size(faults))) {
        GTEST_SKIP() << "no fault could be arranged";
    }
}

// The playlist and the CD insert fail as the text file does: the error box, no
// question, the earlier file whole.
TEST_F(ExportFaultsTest, PlaylistAndCdInsertFaults) {
    // Each format mounts a fresh full tmpfs on "voll"; it is unmounted at the end of the same
    // pass, so the next pass can mount there again.
    for (QRadioButton* format : {form->OutputAsPlaylist, form->OutputAsInsert}) {
        SCOPED_TRACE(format->objectName().toStdString());
        Click(format);
        std::string skip;
        std::string target = SmallTmpfs(tree, skip, true);
        QString reason = QStringLiteral("Zu wenig Speicherplatz.");
        // When SmallTmpfs fails, a folder is the target, and the reason in the message changes
        // with it.
        if (target.empty()) {  // no private mount namespace: a folder as the target
            target = tree.path("src");
            reason = QStringLiteral("Dort liegt ein Ordner.");
        }
        const QString message = QStringLiteral("„%1“ kann nicht geschrieben werden: %2")
                                    .arg(QString::fromStdString(target), reason);
        std::string earlier;
        struct stat info {};
        if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            earlier = tree.read(target.substr(tree.root().size()));
        }
        prompter.messages.clear();
        prompter.fileNames = {QString::fromStdString(target)};
        Click(form->SaveButton);
        ASSERT_EQ(prompter.messages.size(), 1U);
        EXPECT_EQ(prompter.messages[0].kind, BoxKind::DefaultError);
        EXPECT_EQ(prompter.messages[0].text, message);
        EXPECT_EQ(page(), form->Sheet_Output);
        // `earlier` is non-empty only when the tmpfs was mounted, because liste.txt holds
        // "frueher" there; the umount is therefore tied to it.
        if (!earlier.empty()) {
            EXPECT_EQ(tree.read(target.substr(tree.root().size())), earlier);
            umount(tree.path("voll").c_str());
        }
    }
}

}  // namespace
}  // namespace spurfix::ui::test
