// Every output onto a stick or disk formatted elsewhere: FAT and NTFS mounted through FUSE,
// which have neither unnamed files, nor RENAME_NOREPLACE, and (FAT) neither hard links, nor
// modes of their own, nor a count of blocks. Each output is written new and then again
// over itself; the image is read back raw with the file system's own tools (mtools,
// ntfs-3g's ntfscat and ntfsls; not through the mount) and checked (fsck.fat, ntfsfix).
// Runs in the suite's private mount namespace.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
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
    const char* make;   // the command that formats the image, given its path
    const char* mount;  // the command that mounts it, given the image and the mount point
    // A file's bytes read raw from the image, and every path on it, sorted, folders ending
    // in "/"; each given the image.
    std::function<std::string(const std::string& image, const std::string& path)> read;
    std::function<std::string(const std::string& image)> paths;
    const char* check;  // the command that checks the file system, given the image
};

const std::string kMtools = "MTOOLS_SKIP_CHECK=1 ";

std::string FatFile(const std::string& image, std::string path) {
    // mtools takes brackets in a path as a pattern: "?" stands for each.
    for (char& c : path) {
        if (c == '[' || c == ']') {
            c = '?';
        }
    }
    return test::CommandOutput(kMtools + "mtype -i '" + image + "' '::" + path + "'");
}

std::string FatPaths(const std::string& image) {
    std::string paths = test::CommandOutput(kMtools + "mdir -i '" + image + "' -b -/ '::/' | sort");
    std::string plain;
    std::istringstream lines(paths);
    for (std::string line; std::getline(lines, line);) {
        plain += line.substr(line.rfind("::", 0) == 0 ? 2 : 0) + "\n";
    }
    return plain;
}

std::string NtfsFile(const std::string& image, const std::string& path) {
    return test::CommandOutput("ntfscat '" + image + "' '" + path + "' 2>/dev/null");
}

// ntfsls lists folder after folder, each under a line "/path/:".
std::string NtfsPaths(const std::string& image) {
    std::istringstream lines(test::CommandOutput("ntfsls -R -F '" + image + "' 2>/dev/null"));
    std::set<std::string> paths;
    std::string folder = "/";
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line == "./" || line == "../") {
            continue;
        }
        if (line.back() == ':') {
            folder = line.substr(0, line.size() - 1);
            continue;
        }
        paths.insert(folder + line);
    }
    std::string plain;
    for (const std::string& path : paths) {
        plain += path + "\n";
    }
    return plain;
}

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
        {"FAT32 through fusefat", "mkfs.vfat -F 32", "fusefat -o rw+", FatFile, FatPaths,
         "fsck.fat -n"},
        {"FAT16 through fusefat", "mkfs.vfat -F 16", "fusefat -o rw+", FatFile, FatPaths,
         "fsck.fat -n"},
        {"NTFS through ntfs-3g", "mkntfs -F -Q", "ntfs-3g", NtfsFile, NtfsPaths, "ntfsfix -n"},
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
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
        if (std::system((std::string(system.mount) + " '" + image + "' '" + mountPoint +
                         "' >/dev/null 2>&1")
                            .c_str()) != 0) {
            GTEST_SKIP() << system.mount << " cannot mount here";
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
        const auto raw = [&](const std::string& path) { return system.read(image, path); };
        EXPECT_EQ(raw("/liste.txt"), reference.read("liste.txt"));
        EXPECT_EQ(raw("/liste.m3u").substr(0, 9), "#EXTM3U\r\n");
        EXPECT_EQ(raw("/liste.pdf").substr(0, 5), "%PDF-");
        EXPECT_EQ(raw("/liste.iso").substr(0x8001, 5), "CD001");
        EXPECT_EQ(system.paths(image),
                  "/Kopie/\n/Kopie/01 Pop/\n/Kopie/01 Pop/001 a.mp3\n"
                  "/Kopie/01 Pop/002 b.mp3\n/Kopie/02 Rock/\n/Kopie/02 Rock/003 c.mp3\n"
                  "/Kopie2/\n/Kopie2/01 Pop/\n/Kopie2/01 Pop/001 a.mp3\n"
                  "/Kopie2/01 Pop/002 b.mp3\n/Kopie2/02 Rock/\n"
                  "/Kopie2/02 Rock/003 c.mp3\n/liste.iso\n/liste.m3u\n/liste.pdf\n"
                  "/liste.txt\n")
            << "a file left beside the outputs";
        for (const char* copy : {"Kopie", "Kopie2"}) {
            EXPECT_EQ(raw(std::string("/") + copy + "/01 Pop/001 a.mp3"), source.read("Pop/a.mp3"));
            EXPECT_EQ(raw(std::string("/") + copy + "/02 Rock/003 c.mp3"),
                      source.read("Rock/c.mp3"));
        }
        EXPECT_EQ(std::system((std::string(system.check) + " '" + image + "' >/dev/null").c_str()),
                  0);
    }
}

}  // namespace
}  // namespace spurfix::exporting
