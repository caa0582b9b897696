// "Abbrechen" while a file output writes its file, for every file output as the front ends
// run it: the output ends as stopped, and the user's old file is whole, byte for byte,
// under every name it has, with nothing left beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "export/output_table.h"
#include "list_of_tree.h"
#include "platform/safe_file.h"
#include "support/child_process.h"
#include "support/paced_content.h"
#include "support/temp_tree.h"

namespace spurfix::exporting {
namespace {

using test::TempTree;

// Songs with long names, so that the list's text, its playlist and its insert are files of
// several hundred KiB, larger than a few of the file writer's chunks of 256 KiB; and of
// 2 KiB each, so that the image is some MiB.
struct Songs {
    TempTree source;
    std::vector<std::string> songs;
    test::ListOfTree list;

    Songs() : list((Make(source, songs), source.root()), songs, true) {}
    static void Make(TempTree& tree, std::vector<std::string>& songs) {
        // Titles of words that do not repeat in a pattern, so that the insert's text,
        // which the PDF compresses, stays long too.
        uint32_t seed = 1;
        auto word = [&seed] {
            std::string letters;
            for (int length = 3 + static_cast<int>(seed % 7); length > 0; --length) {
                seed = seed * 1103515245 + 12345;
                letters.push_back(static_cast<char>('a' + (seed >> 16) % 26));
            }
            return letters;
        };
        for (const char* folder : {"Pop", "Rock"}) {
            tree.folder(folder);
            for (int i = 0; i < 1500; ++i) {
                std::string title = std::to_string(i);
                for (int w = 0; w < 16; ++w) {
                    title += " " + word();
                }
                const std::string song = std::string(folder) + "/" + title + ".mp3";
                tree.file(song, std::string(2048, static_cast<char>('a' + i % 26)));
                songs.push_back(song);
            }
        }
    }
    [[nodiscard]] ExportList exportList() const {
        return {&list.preview(), source.root(), "Meine CD"};
    }
};

// Says stop at the first report of a part of the file's bytes: its writing has begun and
// not ended. Reports with another total (the insert's drawing) pass.
class StopWhileWriting : public Progress {
  public:
    explicit StopWhileWriting(uint64_t fileSize) : fileSize_(fileSize) {}
    void report(uint64_t done, uint64_t total) override {
        if (total == fileSize_ && done > 0 && done < total) {
            stop_.store(true);
        }
    }
    [[nodiscard]] bool stopRequested() const override { return stop_.load(); }
    [[nodiscard]] bool stopped() const { return stop_.load(); }

  private:
    uint64_t fileSize_;
    std::atomic<bool> stop_{false};
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputStop, AStopWhileAFileOutputWritesLeavesTheOldFileWhole) {
    const Songs songs;
    const OutputKind kinds[] = {OutputKind::TextList, OutputKind::Playlist, OutputKind::CdInsert,
                                OutputKind::CdImage};
    // An old file with bytes of every value, so that any change shows.
    std::string oldContent;
    for (int i = 0; i < 5000; ++i) {
        oldContent.push_back(static_cast<char>(i * 31 % 256));
    }
    for (const OutputKind kind : kinds) {
        const OutputEntry& entry = OutputOf(kind);
        const std::unique_ptr<Output> output = entry.make(CopyLayout::Folders);
        for (const bool hardLinked : {false, true}) {
            SCOPED_TRACE(std::string(entry.key) + (hardLinked ? ", in place" : ", replaced"));
            TempTree out;
            TempTree state;
            const test::ScopedEnvironment stateHome("XDG_STATE_HOME", state.root());
            // The size of the file the output writes, from a write of it beside the target.
            const std::string reference = out.path("referenz." + std::string(entry.suffix));
            Unwatched quiet;
            output->write(songs.exportList(), reference, quiet);
            struct stat written {};
            ASSERT_EQ(stat(reference.c_str(), &written), 0);
            ASSERT_EQ(unlink(reference.c_str()), 0);

            const std::string name = "alt." + std::string(entry.suffix);
            out.file(name, oldContent);
            std::vector<std::string> names = {name};
            if (hardLinked) {
                ASSERT_EQ(link(out.path(name).c_str(), out.path("zweiter-name").c_str()), 0);
                names.push_back("zweiter-name");
            }
            StopWhileWriting progress(static_cast<uint64_t>(written.st_size));
            EXPECT_THROW(output->write(songs.exportList(), out.path(name), progress), Stopped);
            EXPECT_TRUE(progress.stopped()) << "the stop came before the writing";
            for (const std::string& each : names) {
                EXPECT_TRUE(out.read(each) == oldContent) << each << " is not the old file";
            }
            EXPECT_EQ(Sorted(test::KernelOrder(out.root())), Sorted(names));
            EXPECT_TRUE(platform::FindLeftBackups().empty());
            EXPECT_TRUE(test::KernelOrder(platform::BackupRecordFolder()).empty());
        }
    }
}

}  // namespace
}  // namespace spurfix::exporting
