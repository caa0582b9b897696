// The job without a window: what the window and the command line both rely on.
#include "core/job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "support/mp3_frames.h"
#include "support/recorded_progress.h"
#include "support/temp_tree.h"

namespace spurfix::core {
namespace {

using test::RecordedProgress;
using test::TempTree;

std::vector<std::string> Lines(const PreviewList& list) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < list.size(); ++i) {
        lines.push_back(list.text(i));
    }
    return lines;
}

class JobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.folder("CD/Rock");
        tree.folder("CD/Pop/Live");
        for (const char* song :
             {"CD/Rock/01 - Intro.mp3", "CD/Rock/02 - Song.MP3", "CD/Pop/Live/03_Hit.mp3"}) {
            std::ofstream(tree.path(song), std::ios::binary)
                << test::Mp3Audio(test::ConstantRates(50), test::VbrHeader::None);
        }
        tree.file("CD/Rock/cover.jpg", "JPEG");
        job.setSource(tree.path("CD"));
    }

    TempTree tree;
    Job job;
};

// A reading, a list with the wizard's defaults, and its export: the whole job in a few
// calls, with the counts and the state a reading page shows.
TEST_F(JobTest, ReadsBuildsAndWrites) {
    EXPECT_EQ(job.readingState(), ReadingState::NotRead);
    RecordedProgress reading;
    ASSERT_TRUE(job.read(reading));
    EXPECT_EQ(job.readingState(), ReadingState::Ended);
    EXPECT_EQ(job.readSource(), tree.path("CD/"));
    EXPECT_EQ(job.counts().files, 4);
    EXPECT_EQ(job.counts().folders, 3);
    EXPECT_EQ(reading.highest(), 4U) << "the files found";
    EXPECT_EQ(reading.secondDone(), 3U) << "the folders found";

    RecordedProgress building;
    ASSERT_TRUE(job.buildList(building));
    EXPECT_EQ(Lines(job.list()), (std::vector<std::string>{"[Live]", "001 - Hit", "[Rock]",
                                                           "002 - Intro", "003 - Song"}));
    EXPECT_EQ(job.heading(), "CD");

    RecordedProgress writing;
    EXPECT_EQ(job.write(tree.path("liste.txt"), writing), "");
    EXPECT_EQ(tree.read("liste.txt"),
              "[Live]\r\n001 - Hit\r\n[Rock]\r\n002 - Intro\r\n003 - Song\r\n");

    job.options().countPerFolder = true;
    job.options().folderLabels = false;
    ASSERT_TRUE(job.buildList(building));
    EXPECT_EQ(Lines(job.list()),
              (std::vector<std::string>{"001 - Hit", "001 - Intro", "002 - Song"}))
        << "a new build takes the options as they are now";
}

// "Abbrechen" that comes after the last byte: a stop before the old file is replaced
// keeps it; one after it is replaced leaves a whole output that says so, never one that
// passes for a stopped one. The stop here comes with the first report after the one of the
// last byte (the image reports its end once more after it is in place).
TEST_F(JobTest, AStopAfterTheLastByteIsTold) {
    RecordedProgress reading;
    ASSERT_TRUE(job.read(reading));
    ASSERT_TRUE(job.buildList(reading));
    for (const exporting::OutputKind kind :
         {exporting::OutputKind::TextList, exporting::OutputKind::CdImage,
          exporting::OutputKind::NumberedCopy}) {
        const exporting::OutputEntry& entry = exporting::OutputOf(kind);
        const bool toFile = entry.target == exporting::TargetKind::File;
        const std::string target = tree.path(toFile ? "ziel" : "kopie");
        if (toFile) {
            tree.file("ziel", "alt");
        }
        job.output().kind = kind;
        const RecordedProgress* self = nullptr;
        std::atomic<uint64_t> lastByteAt{0};
        RecordedProgress late([&](uint64_t reports) {
            uint64_t none = 0;
            if (self->total() > 0 && self->last() == self->total()) {
                lastByteAt.compare_exchange_strong(none, reports);
            }
            const uint64_t at = lastByteAt.load();
            return at != 0 && reports > at;
        });
        self = &late;
        try {
            const std::string remark = job.write(target, late);
            EXPECT_EQ(remark.rfind(entry.completeBeforeStop, 0) == 0, late.stopRequested())
                << entry.key << ": " << remark;
            if (kind == exporting::OutputKind::CdImage) {
                EXPECT_EQ(remark.rfind("Das Abbild war schon vollständig geschrieben.", 0), 0U);
            }
            if (toFile) {
                EXPECT_NE(tree.read("ziel"), "alt") << entry.key;
            }
        } catch (const Stopped&) {
            EXPECT_NE(kind, exporting::OutputKind::CdImage) << "the image was in place";
            if (toFile) {
                EXPECT_EQ(tree.read("ziel"), "alt") << entry.key;
            }
        }
    }
}

// The songs' tags are read once per reading, only where the options show them, and
// read again with times where times come to be shown.
TEST_F(JobTest, SongFactsAreReadOncePerReading) {
    RecordedProgress progress;
    ASSERT_TRUE(job.read(progress));
    EXPECT_FALSE(job.songFactsMissing());
    job.options().titlesFromTags = true;
    ASSERT_TRUE(job.songFactsMissing());
    std::optional<SongFactsReading> facts = job.readMissingSongFacts(progress);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->table.lines.size(), 3U);
    EXPECT_FALSE(facts->withTimes);
    job.addSongFacts(std::move(*facts));
    EXPECT_FALSE(job.songFactsMissing());

    job.options().showPlayingTimes = true;
    ASSERT_TRUE(job.songFactsMissing()) << "what was read without times is read again";
    ASSERT_TRUE(job.buildList(progress));
    EXPECT_FALSE(job.songFactsMissing());
    EXPECT_EQ(job.list().text(1), "001 - Hit (0:01)");

    ASSERT_TRUE(job.read(progress));
    EXPECT_TRUE(job.songFactsMissing()) << "a new reading reads the songs anew";
    EXPECT_TRUE(job.list().empty()) << "a new reading forgets the list";
}

// A stop asked for before the reading's thread begins is kept; what was read stays, and
// the state tells a stopped reading from a complete one.
TEST_F(JobTest, AStopBeforeTheReadingBeginsIsKept) {
    job.announceReading();
    EXPECT_EQ(job.readingState(), ReadingState::Running);
    job.stopReading();
    EXPECT_EQ(job.readingState(), ReadingState::StopRequested);
    RecordedProgress progress;
    EXPECT_FALSE(job.read(progress));
    EXPECT_EQ(job.readingState(), ReadingState::Ended);
    EXPECT_TRUE(job.scanList().empty());

    job.stopReading();
    EXPECT_EQ(job.readingState(), ReadingState::Ended) << "no reading runs: nothing to stop";
    EXPECT_TRUE(job.read(progress));
    EXPECT_EQ(job.scanList().size(), 7U);
}

// A stopped build leaves the list as it was; the output chosen is the one that writes.
TEST_F(JobTest, AStoppedBuildKeepsTheListAndTheChosenOutputWrites) {
    RecordedProgress progress;
    ASSERT_TRUE(job.read(progress));
    ASSERT_TRUE(job.buildList(progress));
    const std::vector<std::string> before = Lines(job.list());
    job.options().folderLabels = false;
    RecordedProgress stopped;
    stopped.stop();
    EXPECT_FALSE(job.buildList(stopped));
    EXPECT_EQ(Lines(job.list()), before);

    job.output().kind = exporting::OutputKind::NumberedCopy;
    job.output().layout = exporting::CopyLayout::OneFolder;
    job.write(tree.path("Kopie"), progress);
    EXPECT_EQ(test::KernelOrder(tree.path("Kopie")).size(), 3U);
    EXPECT_EQ(tree.read("Kopie/001 Hit.mp3").size(), 50U * 384);
}

}  // namespace
}  // namespace spurfix::core
