// Every number on the list is the number a player plays: trees of mixed names burnt by
// another program and by this one, read by a player simulator that trusts nothing but
// the image's raw records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/job.h"
#include "support/command_output.h"
#include "support/disc_player.h"
#include "support/recorded_progress.h"
#include "support/temp_tree.h"

namespace spurfix::core {
namespace {

using test::DiscNames;
using test::DiscWalk;
using test::PlayedOrder;
using test::RecordedProgress;
using test::TempTree;

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The list of `folder` in the player's order, read by the job: each song's path below
// the folder with its number.
std::vector<std::pair<std::string, int32_t>> NumberedSongs(const std::string& folder,
                                                           PlayOrder order, NameTree names) {
    Job job;
    job.setSource(folder);
    RecordedProgress progress;
    EXPECT_TRUE(job.read(progress));
    job.options().filter = FileFilter::AllFiles;
    job.options().order = order;
    job.options().nameTree = names;
    EXPECT_TRUE(job.buildList(progress));
    std::vector<std::pair<std::string, int32_t>> songs;
    const PreviewList& list = job.list();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list.kind(i) == EntryKind::File) {
            songs.emplace_back(std::string(list.sourceText(i).substr(job.readSource().size())),
                               list.number(i));
        }
    }
    return songs;
}

struct PlayerKind {
    DiscNames discNames;
    NameTree listNames;
    DiscWalk walk;
    PlayOrder listOrder;
    const char* what;
};

constexpr PlayerKind kPlayers[] = {
    {DiscNames::Joliet, NameTree::Joliet, DiscWalk::FolderByFolder, PlayOrder::FolderByFolder,
     "Joliet, folder by folder"},
    {DiscNames::Joliet, NameTree::Joliet, DiscWalk::LevelByLevel, PlayOrder::LevelByLevel,
     "Joliet, level by level"},
    {DiscNames::Iso9660, NameTree::Iso9660, DiscWalk::FolderByFolder, PlayOrder::FolderByFolder,
     "ISO 9660, folder by folder"},
    {DiscNames::Iso9660, NameTree::Iso9660, DiscWalk::LevelByLevel, PlayOrder::LevelByLevel,
     "ISO 9660, level by level"},
};

// Each song's number where the list names it equals its place in what the player plays.
void ExpectPlayersNumbers(const std::vector<std::pair<std::string, int32_t>>& listed,
                          const std::vector<std::string>& played, const std::string& what) {
    std::map<std::string, int32_t> place;
    for (size_t i = 0; i < played.size(); ++i) {
        place[played[i]] = static_cast<int32_t>(i + 1);
    }
    EXPECT_EQ(listed.size(), played.size()) << what;
    for (const auto& [path, number] : listed) {
        EXPECT_EQ(number, place[path]) << what << ": " << path;
    }
}

struct NamedTree {
    const char* what;
    std::vector<std::string> songs;
};

const NamedTree kTrees[] = {
    {"folders in upper and lower case",
     {"Abba/1.mp3", "Abba/2.mp3", "abba/3.mp3", "abba/4.mp3", "abba/5.mp3", "Tief/6.mp3",
      "Tief/7.mp3"}},
    {"underscores, digits and dots",
     {"_Intro.mp3", "Zugabe.mp3", "zwei.mp3", "10 Zehn.mp3", "2 Zwei.mp3", "a-b.mp3", "a.mp3",
      "Best_of/x.mp3", "Best of/y.mp3", "BestOf/z.mp3"}},
    {"umlauts and ß",
     {"Ärzte/Schrei.mp3", "Arzt/Lied.mp3", "Öl.mp3", "Ol.mp3", "ß.mp3", "s.mp3",
      "Zebra/Über.mp3", "Zebra/Unter.mp3", "Zebra/über.mp3", "_x/q.mp3"}},
    {"levels of mixed names",
     {"A/B/C/tief.mp3", "A/b.mp3", "a/Bx/x.mp3", "Z/z.mp3", "z/y.mp3", "z/Y/w.mp3", "_/u.mp3"}},
};

// Discs burnt by another program: the list of the tree before burning, and of the disc
// as mounted, give every song the number a player of either name tree plays it as, in
// either of the players' orders.
TEST(DiscPlayers, EveryNumberOnTheListIsTheNumberThePlayerPlays) {
    const bool mounts = std::getenv("SPURFIX_PRIVATE_MOUNTS") != nullptr;
    for (const NamedTree& t : kTrees) {
        TempTree tree;
        tree.folder("src");
        for (const std::string& song : t.songs) {
            for (size_t at = 0; (at = song.find('/', at)) != std::string::npos; ++at) {
                tree.folder("src/" + song.substr(0, at));
            }
            tree.file("src/" + song, "ID3" + song);
        }
        const std::string image = tree.path("disc.iso");
        ASSERT_EQ(std::system(("xorriso -as mkisofs -R -J -input-charset UTF-8 -quiet -o " + Quoted(image) + " " +
                               Quoted(tree.path("src")) + " 2>/dev/null")
                                  .c_str()),
                  0)
            << t.what;
        if (mounts) {
            tree.folder("cd");
            ASSERT_EQ(std::system(("fuseiso " + Quoted(image) + " " + Quoted(tree.path("cd")))
                                      .c_str()),
                      0);
        }
        for (const PlayerKind& player : kPlayers) {
            const std::vector<std::string> played =
                PlayedOrder(image, player.discNames, player.walk);
            const std::string what = std::string(t.what) + ", " + player.what;
            ExpectPlayersNumbers(
                NumberedSongs(tree.path("src"), player.listOrder, player.listNames), played,
                what + ", before burning");
            if (mounts) {
                ExpectPlayersNumbers(
                    NumberedSongs(tree.path("cd"), player.listOrder, player.listNames), played,
                    what + ", the disc mounted");
            }
        }
        if (mounts) {
            std::system(("fusermount -u " + Quoted(tree.path("cd"))).c_str());
        }
    }
}

// This program's own image names every song by its number: players of both name trees
// play it in the list's order, whatever the names.
TEST(DiscPlayers, TheImageIsPlayedInTheListsOrderUnderBothNameTrees) {
    for (const NamedTree& t : kTrees) {
        TempTree tree;
        tree.folder("src");
        for (const std::string& song : t.songs) {
            for (size_t at = 0; (at = song.find('/', at)) != std::string::npos; ++at) {
                tree.folder("src/" + song.substr(0, at));
            }
            tree.file("src/" + song, "ID3" + song);
        }
        for (const PlayerKind& player : kPlayers) {
            const std::string what = std::string(t.what) + ", " + player.what;
            Job job;
            job.setSource(tree.path("src"));
            RecordedProgress progress;
            ASSERT_TRUE(job.read(progress));
            job.options().filter = FileFilter::AllFiles;
            job.options().order = player.listOrder;
            job.options().nameTree = player.listNames;
            ASSERT_TRUE(job.buildList(progress));
            job.output().kind = exporting::OutputKind::CdImage;
            const std::string image = tree.path("own.iso");
            ASSERT_EQ(job.write(image, progress), "") << what;
            const std::vector<std::string> played =
                PlayedOrder(image, player.discNames, player.walk);
            std::vector<std::string> numbers;
            std::vector<std::string> expected;
            for (size_t i = 0; i < played.size(); ++i) {
                const std::string name = played[i].substr(played[i].rfind('/') + 1);
                numbers.push_back(name.substr(0, 3));
                expected.push_back(std::string(3 - std::to_string(i + 1).size(), '0') +
                                   std::to_string(i + 1));
            }
            EXPECT_EQ(played.size(), t.songs.size()) << what;
            EXPECT_EQ(numbers, expected) << what;
        }
    }
}

}  // namespace
}  // namespace spurfix::core
