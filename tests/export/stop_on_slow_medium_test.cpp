// "Abbrechen" while a song is read from a medium that takes its time over every read (a
// scratched disc, a network that hangs): the image, the copy and the tag reading answer
// the stop while the read is still in flight, and leave nothing behind. The tests' FUSE
// medium holds each read until the test lets it go, so "answered without the read" is
// seen as a fact, not as a time; the time it took is printed beside.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "export/iso/cd_image.h"
#include "export/numbered_copy.h"
#include "list_of_tree.h"
#include "support/recorded_progress.h"
#include "support/slow_medium.h"
#include "support/temp_tree.h"
#include "tags/song_reading.h"

namespace spurfix::exporting {
namespace {

using test::TempTree;

// One kind of work on the medium's songs; true where it ended as stopped.
struct Work {
    const char* name;
    std::function<bool(const test::ListOfTree& list, const std::string& target, Progress& progress)>
        stoppedBy;
};

bool OutputStopped(const Output& output, const test::ListOfTree& list, const std::string& root,
                   const std::string& target, Progress& progress) {
    try {
        output.write(ExportList{&list.preview(), root, "Langsam"}, target, progress);
    } catch (const Stopped&) {
        return true;
    }
    return false;
}

TEST(StopOnSlowMedium, AnsweredWhileTheReadIsStillInFlight) {
    const std::vector<std::string> songs = {"a.mp3", "offen/lied.mp3"};
    const std::vector<Work> works = {
        {"Abbild",
         [](const test::ListOfTree& list, const std::string& target, Progress& progress) {
             return OutputStopped(CdImageOutput(CopyLayout::OneFolder), list, "", target, progress);
         }},
        {"Kopie",
         [](const test::ListOfTree& list, const std::string& target, Progress& progress) {
             return OutputStopped(NumberedCopyOutput(CopyLayout::Folders), list, "", target,
                                  progress);
         }},
        {"Tags",
         [&songs](const test::ListOfTree& list, const std::string&, Progress& progress) {
             ScanList scan;
             std::vector<uint32_t> lines;
             for (const std::string& source : list.sources()) {
                 lines.push_back(static_cast<uint32_t>(scan.size()));
                 scan.append(source);
             }
             EXPECT_EQ(lines.size(), songs.size());
             return !tags::ReadSongs(scan, lines, tags::SongParts::TagsAndTime, progress).complete;
         }},
    };
    for (const Work& work : works) {
        SCOPED_TRACE(work.name);
        TempTree tree;
        tree.folder("medium");
        tree.folder("aus");
        tree.file("gate");
        setenv("SLOW_FUSE_READ_GATE", tree.path("gate").c_str(), 1);
        test::MountedMedium medium(tree.path("medium"), 0, tree.path("marker"), false, true);
        unsetenv("SLOW_FUSE_READ_GATE");
        if (!medium.mounted()) {
            GTEST_SKIP() << "needs FUSE and the suite's private mount namespace";
        }
        const test::ListOfTree list(tree.path("medium") + "/", songs, false);
        const std::string target = tree.path(std::string("aus/") + work.name);

        test::RecordedProgress progress;
        std::atomic<bool> ended{false};
        bool stopped = false;
        std::chrono::steady_clock::time_point endedAt;
        std::thread running([&] {
            stopped = work.stoppedBy(list, target, progress);
            endedAt = std::chrono::steady_clock::now();
            ended = true;
        });
        const bool reading = test::WaitFor(
            [&] { return access(tree.path("gate.wartet").c_str(), F_OK) == 0 || ended; });
        const auto stopAt = std::chrono::steady_clock::now();
        progress.stop();
        // The medium holds the read for a minute: an answer within this wait came without it.
        const bool answered = test::WaitFor([&] { return ended.load(); });
        const bool stillHeld = access(tree.path("gate").c_str(), F_OK) == 0;
        std::remove(tree.path("gate").c_str());
        running.join();

        ASSERT_TRUE(reading) << "no song was read";
        EXPECT_TRUE(answered && stillHeld) << "the stop waited for the read";
        EXPECT_TRUE(stopped);
        struct stat left {};
        EXPECT_NE(stat(target.c_str(), &left), 0) << "something of the stopped work is left";
        std::printf("%s: stop answered after %.1f ms with a read in flight\n", work.name,
                    std::chrono::duration<double, std::milli>(endedAt - stopAt).count());
    }
}

}  // namespace
}  // namespace spurfix::exporting
