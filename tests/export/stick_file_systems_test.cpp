// Every output onto a stick formatted elsewhere: a FAT file system mounted through FUSE,
// which has neither unnamed files, nor RENAME_NOREPLACE, nor hard links, nor modes of its
// own, and reports no blocks. Each output is written new and then again over itself; the
// image is read back raw with mtools (not through the mount) and checked with fsck.fat.
// Runs in the suite's private mount namespace.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "export/output_table.h"
#include "list_of_tree.h"
#include "support/command_output.h"
#include "support/temp_tree.h"

namespace spurfix::exporting {
namespace {

using test::TempTree;

struct StickFileSystem {
    const char* what;
    const char* make;  // the command that formats the image, given its path
};

// The output written to `target`; its message where it fails, else "".
std::string Write(OutputKind kind, const test::ListOfTree& list, const std::string& root,
                  const std::string& target) {
    Unwatched quiet;
    try {
        OutputOf(kind)
            .make(CopyLayout::Folders)
            ->write({&list.preview(), root, "STICK"}, target, quiet);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

TEST(StickFileSystems, EveryOutputIsWrittenNewAndAgain) {
    if (std::getenv("SPURFIX_PRIVATE_MOUNTS") == nullptr) {
        GTEST_SKIP() << "needs the suite's private mount namespace";
    }
    const StickFileSystem systems[] = {
        {"FAT32 through fusefat", "mkfs.vfat -F 32"},
        {"FAT16 through fusefat", "mkfs.vfat -F 16"},
    };
    TempTree source;
    const std::vector<std::string> songs = {"Pop/a.mp3", "Pop/b.mp3", "Rock/c.mp3"};
    source.folder("Pop");
    source.folder("Rock");
    for (const std::string& song : songs) {
        source.file(song, std::string(40000, song[4]));
    }
    const test::ListOfTree list(source.root(), songs, true);
    // The text list as it is written on the test's own file system.
    TempTree reference;
    ASSERT_EQ(Write(OutputKind::TextList, list, source.root(), reference.path("liste.txt")), "");
    for (const StickFileSystem& system : systems) {
        SCOPED_TRACE(system.what);
        TempTree stick;
        const std::string image = stick.path("stick.img");
        const std::string mountPoint = stick.path("mnt");
        stick.folder("mnt");
        ASSERT_EQ(std::system(("truncate -s 64M '" + image + "' && " + system.make + " '" + image +
                               "' >/dev/null")
                                  .c_str()),
                  0);
        if (std::system(
                ("fusefat -o rw+ '" + image + "' '" + mountPoint + "' >/dev/null 2>&1").c_str()) !=
            0) {
            GTEST_SKIP() << "fusefat cannot mount here";
        }
        for (const OutputEntry& output : Outputs()) {
            SCOPED_TRACE(std::string(output.key));
            const std::string name = output.target == TargetKind::Folder
                                         ? "Kopie"
                                         : "liste." + std::string(output.suffix);
            EXPECT_EQ(Write(output.kind, list, source.root(), mountPoint + "/" + name), "")
                << "new";
            const std::string again = output.target == TargetKind::Folder ? "Kopie2" : name;
            EXPECT_EQ(Write(output.kind, list, source.root(), mountPoint + "/" + again), "")
                << "again";
        }
        ASSERT_EQ(std::system(("fusermount -u '" + mountPoint + "'").c_str()), 0);

        // Read raw from the image: every file where it belongs, nothing else beside it.
        // (fusefat leaves the second FAT entry of FAT16 as mtools does not expect it;
        // fsck.fat below judges the file system.)
        const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
        const auto raw = [&](const std::string& path) {
            return test::CommandOutput(mtools + "mtype -i '" + image + "' '::" + path + "'");
        };
        EXPECT_EQ(raw("/liste.txt"), reference.read("liste.txt"));
        EXPECT_EQ(raw("/liste.m3u").substr(0, 9), "#EXTM3U\r\n");
        EXPECT_EQ(raw("/liste.pdf").substr(0, 5), "%PDF-");
        EXPECT_EQ(raw("/liste.iso").substr(0x8001, 5), "CD001");
        EXPECT_EQ(test::CommandOutput(mtools + "mdir -i '" + image + "' -b -/ '::/' | sort"),
                  "::/Kopie/\n::/Kopie/01 [Pop]/\n::/Kopie/01 [Pop]/001 a.mp3\n"
                  "::/Kopie/01 [Pop]/002 b.mp3\n::/Kopie/02 [Rock]/\n::/Kopie/02 [Rock]/003 c.mp3\n"
                  "::/Kopie2/\n::/Kopie2/01 [Pop]/\n::/Kopie2/01 [Pop]/001 a.mp3\n"
                  "::/Kopie2/01 [Pop]/002 b.mp3\n::/Kopie2/02 [Rock]/\n"
                  "::/Kopie2/02 [Rock]/003 c.mp3\n::/liste.iso\n::/liste.m3u\n::/liste.pdf\n"
                  "::/liste.txt\n")
            << "a file left beside the outputs";
        // mtools takes brackets in a path as a pattern: "?" stands for each.
        for (const char* copy : {"Kopie", "Kopie2"}) {
            EXPECT_EQ(raw(std::string("/") + copy + "/01 ?Pop?/001 a.mp3"),
                      source.read("Pop/a.mp3"));
            EXPECT_EQ(raw(std::string("/") + copy + "/02 ?Rock?/003 c.mp3"),
                      source.read("Rock/c.mp3"));
        }
        EXPECT_EQ(std::system(("fsck.fat -n '" + image + "' >/dev/null").c_str()), 0);
    }
}

}  // namespace
}  // namespace spurfix::exporting
