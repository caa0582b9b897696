// One fault, one message: every output that meets a fault tells the user the same,
// naming the file or folder concerned and the cause. The faults are real: a song deleted
// or closed to the user, a folder the user may not write, a folder or a file where the
// other is needed, a full medium (a tmpfs in a private mount namespace). Whatever fails,
// nothing is written anywhere.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/in_out_error.h"
#include "export/output_table.h"
#include "list_of_tree.h"
#include "support/file_rights.h"
#include "support/paced_content.h"
#include "support/temp_tree.h"

namespace spurfix::exporting {
namespace {

using test::TempTree;

// Three songs in two folders, and a folder for the outputs.
struct Scene {
    TempTree source;
    TempTree out;
    std::vector<std::string> songs = {"Pop/a.mp3", "Pop/b.mp3", "Rock/c.mp3"};
    test::ListOfTree list;

    Scene() : list((Make(source, songs), source.root()), songs, true) {}
    // A medium mounted at "voll" goes before the folders are removed.
    ~Scene() { umount(out.path("voll").c_str()); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    static void Make(TempTree& tree, const std::vector<std::string>& songs) {
        tree.folder("Pop");
        tree.folder("Rock");
        for (const std::string& song : songs) {
            tree.file(song, std::string(5000, song[0]));
        }
    }
    [[nodiscard]] ExportList exportList() const { return {&list.preview(), source.root(), "CD"}; }
};

// Every entry below `root` with its content ("/" for a folder), to see that nothing changed.
void Collect(const std::string& root, const std::string& relative,
             std::map<std::string, std::string>& entries) {
    for (const std::string& name : test::KernelOrder(root + relative)) {
        const std::string path = relative + name;
        struct stat status {};
        lstat((root + path).c_str(), &status);
        if (S_ISDIR(status.st_mode)) {
            entries[path] = "/";
            Collect(root, path + "/", entries);
        } else if (S_ISLNK(status.st_mode)) {
            char to[4096];
            const ssize_t length = readlink((root + path).c_str(), to, sizeof to);
            entries[path] =
                "-> " + std::string(to, static_cast<size_t>(std::max<ssize_t>(length, 0)));
        } else if (!S_ISREG(status.st_mode)) {
            entries[path] = "(keine Datei)";  // a fifo is never read: that would wait
        } else if (status.st_size > (off_t{16} << 20)) {
            entries[path] = std::to_string(status.st_size) + " Bytes";  // sparse, too large to read
        } else {
            entries[path] = test::ReadFile(root + path);
        }
    }
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    Collect(root, "", entries);
    return entries;
}

// One output and the target it is given, relative to the folder of the outputs.
struct Target {
    OutputKind kind;
    std::string name;
};

struct Fault {
    const char* what;
    std::vector<Target> targets;
    std::function<void(Scene&)> arrange;
    // The message, given the target's and the song's full paths.
    std::function<std::string(const std::string& target, const Scene&)> message;
    int code;
    bool withoutRights;  // the kernel checks rights as for any user, root's included
};

const std::vector<Target> kFileOutputs = {{OutputKind::TextList, "liste.txt"},
                                          {OutputKind::Playlist, "liste.m3u"},
                                          {OutputKind::CdInsert, "einleger.pdf"},
                                          {OutputKind::CdImage, "cd.iso"}};

std::vector<Target> Below(const std::string& folder, std::vector<Target> targets) {
    for (Target& target : targets) {
        target.name = folder + "/" + target.name;
    }
    return targets;
}

std::vector<Target> With(std::vector<Target> targets, const std::vector<Target>& more) {
    targets.insert(targets.end(), more.begin(), more.end());
    return targets;
}

std::string KindName(OutputKind kind) {
    return std::string(OutputOf(kind).key);
}

// Runs each fault's outputs, each in a scene of its own.
void ExpectMessages(const std::vector<Fault>& faults) {
    for (const Fault& fault : faults) {
        for (const Target& target : fault.targets) {
            SCOPED_TRACE(std::string(fault.what) + ", " + KindName(target.kind) + " to " +
                         target.name);
            Scene scene;
            fault.arrange(scene);
            const std::string path = scene.out.path(target.name);
            const auto outBefore = Snapshot(scene.out.root());
            const auto sourceBefore = Snapshot(scene.source.root());
            const std::unique_ptr<Output> output = OutputOf(target.kind).make(CopyLayout::Folders);
            Unwatched quiet;
            try {
                if (fault.withoutRights) {
                    const test::FileRightsDropped withoutRights;
                    if (test::RunsAsRoot() && !withoutRights.dropped()) {
                        GTEST_SKIP() << "cannot drop root's rights over files here";
                    }
                    output->write(scene.exportList(), path, quiet);
                } else {
                    output->write(scene.exportList(), path, quiet);
                }
                ADD_FAILURE() << "written";
            } catch (const EInOutError& error) {
                EXPECT_EQ(error.what(), fault.message(path, scene));
                EXPECT_EQ(error.code(), fault.code);
            }
            EXPECT_EQ(Snapshot(scene.out.root()), outBefore) << "something was written";
            EXPECT_EQ(Snapshot(scene.source.root()), sourceBefore) << "a song was changed";
        }
    }
}

TEST(OutputMessages, TheSameFaultGivesTheSameMessageFromEveryOutput) {
    const std::vector<Target> copyAndImage = {{OutputKind::NumberedCopy, "Kopie"},
                                              {OutputKind::CdImage, "cd.iso"}};
    const std::vector<Fault> faults = {
        {"a song that is gone", copyAndImage,
         [](Scene& s) { ASSERT_EQ(unlink(s.source.path("Rock/c.mp3").c_str()), 0); },
         [](const std::string&, const Scene& s) {
             return "Das Lied „" + s.source.path("Rock/c.mp3") +
                    "“ kann nicht gelesen werden: Die Datei gibt es nicht mehr.";
         },
         3, false},
        {"a song the user may not read", copyAndImage,
         [](Scene& s) { ASSERT_EQ(chmod(s.source.path("Rock/c.mp3").c_str(), 0), 0); },
         [](const std::string&, const Scene& s) {
             return "Das Lied „" + s.source.path("Rock/c.mp3") +
                    "“ kann nicht gelesen werden: Dateizugriff verweigert.";
         },
         5, true},
        // No size to plan with, and a read that may never end (a fifo without a writer
        // waits in open(), a device gives bytes forever): refused before anything is made.
        {"a song that is a fifo", copyAndImage,
         [](Scene& s) {
             ASSERT_EQ(unlink(s.source.path("Rock/c.mp3").c_str()), 0);
             ASSERT_EQ(mkfifo(s.source.path("Rock/c.mp3").c_str(), 0644), 0);
         },
         [](const std::string&, const Scene& s) {
             return "Das Lied „" + s.source.path("Rock/c.mp3") + "“ ist keine gewöhnliche Datei.";
         },
         5, false},
        {"a song that is a link to a device", copyAndImage,
         [](Scene& s) {
             ASSERT_EQ(unlink(s.source.path("Rock/c.mp3").c_str()), 0);
             ASSERT_EQ(symlink("/dev/zero", s.source.path("Rock/c.mp3").c_str()), 0);
         },
         [](const std::string&, const Scene& s) {
             return "Das Lied „" + s.source.path("Rock/c.mp3") + "“ ist keine gewöhnliche Datei.";
         },
         5, false},
        // The folder is named, as the same folder for every output: a copy made in it, and
        // a copy into the empty folder itself.
        {"a folder the user may not write",
         With(Below("nur-lesen", kFileOutputs), {{OutputKind::NumberedCopy, "nur-lesen/Kopie"},
                                                 {OutputKind::NumberedCopy, "nur-lesen"}}),
         [](Scene& s) {
             s.out.folder("nur-lesen");
             ASSERT_EQ(chmod(s.out.path("nur-lesen").c_str(), 0555), 0);
         },
         [](const std::string&, const Scene& s) {
             return "In den Ordner „" + s.out.path("nur-lesen") +
                    "“ kann nicht geschrieben werden: Dateizugriff verweigert.";
         },
         5, true},
        {"a folder where the file is to be", Below("ordner", kFileOutputs),
         [](Scene& s) {
             for (const Target& target : Below("ordner", kFileOutputs)) {
                 s.out.folder(target.name);
             }
         },
         [](const std::string& target, const Scene&) {
             return "„" + target + "“ kann nicht geschrieben werden: Dort liegt ein Ordner.";
         },
         5, false},
        // What is wrong with the path is named: a folder that is not there, a file where a
        // folder should be, a name longer than the file system takes.
        {"a folder that is not there",
         With(Below("fehlt/tiefer", kFileOutputs), {{OutputKind::NumberedCopy, "fehlt/Kopie"}}),
         [](Scene&) {},
         [](const std::string& target, const Scene&) {
             return "„" + target + "“ kann nicht geschrieben werden: Den Ordner „" +
                    target.substr(0, target.rfind('/')) + "“ gibt es nicht.";
         },
         3, false},
        {"a file in the path",
         With(Below("datei", kFileOutputs), {{OutputKind::NumberedCopy, "datei/Kopie"}}),
         [](Scene& s) { s.out.file("datei", "eine Datei"); },
         [](const std::string& target, const Scene& s) {
             return "„" + target + "“ kann nicht geschrieben werden: „" + s.out.path("datei") +
                    "“ ist kein Ordner.";
         },
         3, false},
        {"a name too long",
         With(Below(std::string(300, 'n'), kFileOutputs),
              {{OutputKind::NumberedCopy, std::string(300, 'k')}}),
         [](Scene&) {},
         [](const std::string& target, const Scene&) {
             return "„" + target + "“ kann nicht geschrieben werden: Der Name ist zu lang.";
         },
         3, false},
        {"a write-protected file", kFileOutputs,
         [](Scene& s) {
             for (const Target& target : kFileOutputs) {
                 s.out.file(target.name, "frueher");
                 ASSERT_EQ(chmod(s.out.path(target.name).c_str(), 0444), 0);
             }
         },
         [](const std::string& target, const Scene&) {
             return "„" + target +
                    "“ kann nicht geschrieben werden: Die Datei ist schreibgeschützt.";
         },
         5, true},
        {"a song larger than an image holds in one file",
         {{OutputKind::CdImage, "cd.iso"}},
         [](Scene& s) {
             ASSERT_EQ(truncate(s.source.path("Rock/c.mp3").c_str(), (off_t{9} << 29)), 0);
         },
         [](const std::string&, const Scene& s) {
             return "Das Lied „" + s.source.path("Rock/c.mp3") + "“ ist mit " +
                    GermanSize(uint64_t{9} << 29) +
                    " zu groß für ein CD-Abbild: eine Datei darf dort höchstens 4 GB groß sein.";
         },
         EInOutError::FromErrno(EFBIG).code(),
         false},
        {"a fifo that nobody reads from", kFileOutputs,
         [](Scene& s) {
             for (const Target& target : kFileOutputs) {
                 ASSERT_EQ(mkfifo(s.out.path(target.name).c_str(), 0644), 0);
             }
         },
         [](const std::string& target, const Scene&) {
             return "„" + target +
                    "“ kann nicht geschrieben werden: Niemand liest, was dorthin geschrieben wird.";
         },
         EInOutError::FromErrno(ENXIO).code(), false},
        {"a file where the copy's folder is to be",
         {{OutputKind::NumberedCopy, "Kopie"}},
         [](Scene& s) { s.out.file("Kopie", "eine Datei"); },
         [](const std::string& target, const Scene&) {
             return "„" + target +
                    "“ kann nicht geschrieben werden: Dort liegt eine Datei, kein Ordner.";
         },
         3,
         false},
    };
    ExpectMessages(faults);
}

bool PrivateMounts() {
    return std::getenv("SPURFIX_PRIVATE_MOUNTS") != nullptr;
}

// Mounts a tmpfs with `options` at the folder "voll" of the outputs, unmounted again when
// the scene goes.
void MountMedium(Scene& s, const std::string& options) {
    s.out.folder("voll");
    ASSERT_EQ(mount("spurfix", s.out.path("voll").c_str(), "tmpfs", 0, options.c_str()), 0);
}

// Fills the medium at `folder` until it takes no more bytes.
void Fill(const std::string& folder) {
    const int fd = open((folder + "/fuellung").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}

// A full medium: without a free entry every output, without a free byte every file
// output fails with the same message. (The copy finds a lack of bytes before it begins
// and says how much it needs; see NumberedCopyTarget.AFullTargetIsLeftAsItWas.)
TEST(OutputMessages, OnAFullMedium) {
    if (!PrivateMounts()) {
        GTEST_SKIP() << "needs a private mount namespace (the test entry run under unshare "
                        "--mount has one)";
    }
    const auto noSpace = [](const std::string& target, const Scene&) {
        return "„" + target + "“ kann nicht geschrieben werden: Zu wenig Speicherplatz.";
    };
    const std::vector<Fault> faults = {
        // Its root and one file take the only two entries of the medium.
        {"a medium without a free entry",
         With(Below("voll", kFileOutputs), {{OutputKind::NumberedCopy, "voll/Kopie"}}),
         [](Scene& s) {
             MountMedium(s, "size=64m,nr_inodes=2");
             s.out.file("voll/belegt", "x");
         },
         noSpace, 101, false},
        {"a medium without a free byte", Below("voll", kFileOutputs),
         [](Scene& s) {
             MountMedium(s, "size=1m");
             Fill(s.out.path("voll"));
         },
         noSpace, 101, false},
        {"a medium mounted read-only",
         With(Below("voll", kFileOutputs),
              {{OutputKind::NumberedCopy, "voll/Kopie"}, {OutputKind::NumberedCopy, "voll"}}),
         [](Scene& s) {
             MountMedium(s, "size=1m");
             ASSERT_EQ(mount(nullptr, s.out.path("voll").c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                             nullptr),
                       0);
         },
         [](const std::string&, const Scene& s) {
             return "In den Ordner „" + s.out.path("voll") +
                    "“ kann nicht geschrieben werden: Der Datenträger ist schreibgeschützt.";
         },
         5, false},
    };
    ExpectMessages(faults);
}

}  // namespace
}  // namespace spurfix::exporting
