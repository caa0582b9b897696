/*
 * Tests that the text list export writes each preview line followed by CR LF, byte for byte. The
 * export must replace the whole content of an existing target, keep the target's mode and any
 * symlink to it, and on failure leave the earlier content and give a numbered message. MakePreview
 * and WorkedExample build the input. WriteListFile drives TextListOutput for cases expected to
 * succeed, while test::ExportOutcome returns the outcome text for failing ones. Cases that need
 * another user, an immutable flag or a private mount run in a child through RunInChild and skip
 * themselves where the system refuses.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sched.h>

#include "engine/preview_list.h"
#include "export/text_list.h"
#include "export_outcome.h"
#include "support/child_process.h"
#include "support/temp_tree.h"

namespace spurfix {
namespace {

using test::RunInChild;
using test::TempTree;

// Builds a preview from (text, kind) pairs, appended in the order given.
PreviewList MakePreview(std::initializer_list<std::pair<std::string_view, EntryKind>> lines) {
    PreviewList preview;
    for (const auto& [text, kind] : lines) {
        preview.append(text, kind);
    }
    return preview;
}

// Writes the list as the text output does, for a test that expects it to succeed.
void WriteListFile(const std::string& target, const PreviewList& preview) {
    Unwatched quiet;
    // The export list is given only the preview; its other two members are value-initialized and
    // stay empty.
    exporting::TextListOutput().write(exporting::ExportList{&preview, {}, {}}, target, quiet);
}

PreviewList WorkedExample() {
    return MakePreview({{"[Live]", EntryKind::DirectoryLabel},
                        {"001 - Hit", EntryKind::File},
                        {"[Rock]", EntryKind::DirectoryLabel},
                        {"002 - Intro", EntryKind::File},
                        {"003 - Song", EntryKind::File}});
}

// Each line gets CR LF, and labels are written like files: 6+2, 9+2, 6+2, 11+2 and 10+2 bytes add
// up to 52.
TEST(ListFile, WorkedExampleIsFiftyTwoBytes) {
    TempTree tree;
    WriteListFile(tree.path("list.txt"), WorkedExample());
    const std::string content = tree.read("list.txt");
    EXPECT_EQ(content.size(), 52U);
    EXPECT_EQ(content, "[Live]\r\n001 - Hit\r\n[Rock]\r\n002 - Intro\r\n003 - Song\r\n");
}

TEST(ListFile, BytesSpacesAndEmptyLinesAreWrittenAsTheyAre) {
    TempTree tree;
    // The text must come out exactly as it was put in: leading and trailing spaces and every byte
    // stay, and an empty label still yields its own CR LF.
    const PreviewList preview = MakePreview({{"  Gr\xC3\xBC\xC3\x9F  ", EntryKind::File},
                                             {"\xFC\xFF\x01", EntryKind::File},
                                             {"", EntryKind::DirectoryLabel}});
    WriteListFile(tree.path("list.txt"), preview);
    EXPECT_EQ(tree.read("list.txt"), "  Gr\xC3\xBC\xC3\x9F  \r\n\xFC\xFF\x01\r\n\r\n");
}

TEST(ListFile, EmptyPreviewEmptiesAnExistingFile) {
    TempTree tree;
    tree.file("list.txt", "old content");
    // An empty preview writes no lines, so the earlier content must be gone rather than left in
    // place.
    WriteListFile(tree.path("list.txt"), PreviewList{});
    EXPECT_EQ(tree.read("list.txt"), "");
}

TEST(ListFile, RewritingALongerFileLeavesNothingOfIt) {
    TempTree tree;
    // The old file is far longer than the new content, so any tail of it left beyond the new end
    // would show up in the read.
    tree.file("list.txt", std::string(10000, 'x'));
    WriteListFile(tree.path("list.txt"), MakePreview({{"a", EntryKind::File}}));
    EXPECT_EQ(tree.read("list.txt"), "a\r\n");
}

TEST(ListFile, LargeListCrossesTheBufferIntact) {
    TempTree tree;
    PreviewList preview;
    std::string expected;
    // Line lengths vary with i % 97, so line ends fall at ever different offsets as the text
    // passes through the writer's buffer.
    for (int i = 0; i < 20000; ++i) {
        const std::string line = std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'z');
        preview.append(line, EntryKind::File);
        expected += line + "\r\n";
    }
    preview.append(std::string(200000, 'L'), EntryKind::File);  // larger than the buffer
    expected += std::string(200000, 'L') + "\r\n";
    WriteListFile(tree.path("big.txt"), preview);
    EXPECT_EQ(tree.read("big.txt"), expected);
}

TEST(ListFile, ReplacingKeepsPermissionsAndFollowsALink) {
    TempTree tree;
    tree.file("real.txt", "old");
    // A mode other than the usual one, so that keeping it can be told apart from a newly made
    // file's mode.
    chmod(tree.path("real.txt").c_str(), 0640);
    tree.link("real.txt", "link.txt");
    // The write goes through the link: the link must stay a link, and the file it names gets the
    // new text.
    WriteListFile(tree.path("link.txt"), MakePreview({{"neu", EntryKind::File}}));
    struct stat info {};
    ASSERT_EQ(lstat(tree.path("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(tree.read("real.txt"), "neu\r\n");
    ASSERT_EQ(stat(tree.path("real.txt").c_str(), &info), 0);
    // Masking with 07777 compares all permission bits, including setuid, setgid and sticky, and
    // ignores the file type bits.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    // The two entries are the file and the link; a third would be a file left over from the write.
    EXPECT_EQ(test::KernelOrder(tree.root()).size(), 2U) << "no temporary file is left behind";
}

// Each failing export keeps the target's earlier content, and a later export succeeds.
TEST(ListFile, FailingTargets) {
    TempTree tree;
    tree.folder("folder");
    tree.file("plain", "earlier");
    mkfifo(tree.path("fifo").c_str(), 0644);
    struct Target {
        std::string fileName;
        std::string expected;
    };
    // The targets fail for different reasons: a missing folder one or two levels up, a folder in
    // the target's place, a plain file used as a folder, a name too long, a FIFO, and an empty
    // name. For plain/below, the expected text names the full path of plain itself rather than a
    // placeholder.
    const Target targets[] = {
        {tree.path("missing/list.txt"),
         "3 „ZIEL“ kann nicht geschrieben werden: Den Ordner „ORDNER“ gibt es nicht."},
        {tree.path("missing/deeper/list.txt"),
         "3 „ZIEL“ kann nicht geschrieben werden: Den Ordner „ORDNER“ gibt es nicht."},
        {tree.path("folder"), "5 „ZIEL“ kann nicht geschrieben werden: Dort liegt ein Ordner."},
        {tree.path("plain/list.txt"),
         "3 „ZIEL“ kann nicht geschrieben werden: „ORDNER“ ist kein Ordner."},
        {tree.path("plain/below/list.txt"),
         "3 „ZIEL“ kann nicht geschrieben werden: „" + tree.path("plain") + "“ ist kein Ordner."},
        {tree.path(std::string(300, 'n') + ".txt"),
         "3 „ZIEL“ kann nicht geschrieben werden: Der Name ist zu lang."},
        {tree.path("fifo"),
         "6 „ZIEL“ kann nicht geschrieben werden: Niemand liest, was dorthin geschrieben wird."},
        {"", "3 „“ kann nicht geschrieben werden: Ungültiger Dateiname."},
    };
    for (const Target& t : targets) {
        // The file name goes with any failed expectation, so the failing target can be told.
        EXPECT_EQ(test::ExportOutcome(t.fileName, WorkedExample()), t.expected) << t.fileName;
    }
    // plain was used as a folder by two targets; its own content must survive them.
    EXPECT_EQ(tree.read("plain"), "earlier");
    // A good target afterwards shows that the failures left nothing that blocks a later export.
    EXPECT_EQ(test::ExportOutcome(tree.path("good.txt"), WorkedExample()), "written");
}

TEST(ListFile, DiskFullOnADevice) {
    // /dev/full can be opened for writing, but every write to it fails with ENOSPC, which gives a
    // disk-full error without filling a real disk.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "/dev/full cannot be written here";
    }
    EXPECT_EQ(test::ExportOutcome("/dev/full", WorkedExample()),
              "101 „ZIEL“ kann nicht geschrieben werden: Zu wenig Speicherplatz.");
}

TEST(ListFile, ReadOnlyFileForAUserWithoutRights) {
    TempTree tree;
    // The root folder is opened to every user, so the child running as nobody could still create
    // files there.
    chmod(tree.root().c_str(), 0777);
    tree.file("readonly.txt", "earlier");
    chmod(tree.path("readonly.txt").c_str(), 0444);
    // Rights are dropped only in a child, so this test process keeps its own user. Root ignores
    // file modes, so a root child must become nobody, or the case is skipped.
    const std::string outcome = RunInChild([&] {
        if (test::RunsAsRoot() && !test::BecomeNobody()) {
            return std::string("skip");
        }
        return test::ExportOutcome(tree.path("readonly.txt"), WorkedExample());
    });
    if (outcome == "skip") {
        GTEST_SKIP() << "cannot drop root's rights";
    }
    // The folder may be written: the file itself is named.
    EXPECT_EQ(outcome, "5 „ZIEL“ kann nicht geschrieben werden: Die Datei ist schreibgeschützt.");
    // The content is checked in the parent, after the child has finished.
    EXPECT_EQ(tree.read("readonly.txt"), "earlier");
}

TEST(ListFile, ImmutableFile) {
    TempTree tree;
    tree.file("fixed.txt", "earlier");
    const int fd = open(tree.path("fixed.txt").c_str(), O_RDONLY);
    int flags = 0;
    // Setting FS_IMMUTABLE_FL needs a file system that supports the flag and the right to set it.
    // The comma expression sets the bit in flags before the second ioctl, and && stops at the
    // first step that fails.
    const bool immutable = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) {
        if (fd >= 0) {
            close(fd);
        }
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    }
    const std::string outcome = test::ExportOutcome(tree.path("fixed.txt"), WorkedExample());
    // The flag is cleared while fd is still open and before any expectation, because an immutable
    // file cannot be unlinked and must not outlive the test.
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_EQ(outcome, "5 „ZIEL“ kann nicht geschrieben werden: Die Datei ist schreibgeschützt.");
    EXPECT_EQ(tree.read("fixed.txt"), "earlier");
}

// A small tmpfs in a private mount namespace: full, and mounted read-only, where the
// message names the folder that refuses every new file.
TEST(ListFile, FullAndReadOnlyFileSystems) {
    TempTree tree;
    tree.folder("mnt");
    const std::string mountPoint = tree.path("mnt");
    // Everything runs in a child, so the new mount namespace and its mounts end with it and never
    // reach the test process.
    const std::string outcome = RunInChild([&]() -> std::string {
        // Unsharing needs the right to make a mount namespace. Making / recursively private keeps
        // the 64 KiB tmpfs from propagating outside this namespace.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("spurfix", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return "skip";
        }
        const std::string target = mountPoint + "/list.txt";
        {
            const int fd = open(target.c_str(), O_WRONLY | O_CREAT, 0644);
            (void)!write(fd, "earlier", 7);
            close(fd);
        }
        const std::string filler = mountPoint + "/filler";
        // Writing 4096-byte blocks until a write fails leaves the tmpfs full, so the export has no
        // room even before it starts.
        const int fill = open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (write(fill, block.data(), block.size()) > 0) {
        }
        close(fill);
        PreviewList big;
        // 10000 lines of 64 characters plus CR LF make 660000 bytes, about ten times the size of
        // the file system.
        for (int i = 0; i < 10000; ++i) {
            big.append("a line long enough to need more than one page of the file system",
                       EntryKind::File);
        }
        std::string result = test::ExportOutcome(target, big);
        std::string content(7, '\0');
        const int check = open(target.c_str(), O_RDONLY);
        // After the failed export, the first seven bytes must still be the earlier text.
        const bool intact = read(check, content.data(), 7) == 7 && content == "earlier";
        close(check);
        result += intact ? " | intact" : " | damaged";
        // Freeing the filler first makes the second failure come from the read-only mount rather
        // than from lack of space.
        unlink(filler.c_str());
        // If the remount fails, the returned text ends differently, and the final expectation
        // fails instead of skipping.
        if (mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return result + " | no read-only";
        }
        // On a read-only file system the message names the folder, because no new file can be made
        // there.
        return result + " | " + test::ExportOutcome(target, big);
    });
    if (outcome == "skip") {
        GTEST_SKIP() << "no private mount namespace here";
    }
    EXPECT_EQ(outcome,
              "101 „ZIEL“ kann nicht geschrieben werden: Zu wenig Speicherplatz. | intact | "
              "5 In den Ordner „ORDNER“ kann nicht geschrieben werden: Der Datenträger ist "
              "schreibgeschützt.");
}

}  // namespace
}  // namespace spurfix
