// Every number on the list is the number a player plays: trees of mixed names burnt by
// another program and by this one, read by a player simulator that trusts nothing but
// the image's raw records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The songs (paths below "src", with their folders) in the tree's folder "src".
void MakeSource(TempTree& tree, const std::vector<std::string>& songs) {
    tree.folder("src");
    for (const std::string& song : songs) {
        for (size_t at = 0; (at = song.find('/', at)) != std::string::npos; ++at) {
            tree.folder("src/" + song.substr(0, at));
        }
        tree.file("src/" + song, "ID3" + song);
    }
}

// Burns the tree's folder "src" into `image` as a common burning program does, by default
// with Rock Ridge and Joliet names.
int BurnWithXorriso(const TempTree& tree, const std::string& image,
                    const std::string& names = "-R -J") {
    return std::system(("xorriso -as mkisofs " + names + " -input-charset UTF-8 -quiet -o " +
                        Quoted(image) + " " + Quoted(tree.path("src")) + " 2>/dev/null")
                           .c_str());
}

// Mounts a disc image with fuseiso; `named`: the mount table names the image as its
// source, as it names the device or image of a disc the kernel mounts.
int MountDisc(const std::string& image, const std::string& mountPoint, bool named) {
    return std::system(("fuseiso " + Quoted(image) + " " + Quoted(mountPoint) +
                        (named ? " -o " + Quoted("fsname=" + image + ",subtype=fuseiso") : ""))
                           .c_str());
}

// Swaps the Joliet records of two entries of the root folder, whose names are of one
// length: a disc whose records do not follow Joliet's rule, as some programs make them.
void SwapRootJolietRecords(const std::string& image, const std::string& a, const std::string& b) {
    std::fstream disc(image, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(disc)), std::istreambuf_iterator<char>());
    const auto le32 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    const auto ucs2 = [](const std::string& ascii) {
        std::string name;
        for (const char c : ascii) {
            name += '\0';
            name += c;
        }
        return name;
    };
    for (size_t block = 16; block < 32; ++block) {
        const size_t d = block * 2048;
        if (bytes[d] != 2 || bytes.compare(d + 88, 3, "%/E") != 0) {
            continue;
        }
        const size_t root = le32(d + 156 + 2) * 2048;
        const size_t size = le32(d + 156 + 10);
        size_t atA = 0;
        size_t atB = 0;
        for (size_t at = root; at < root + size && bytes[at] != 0;
             at += static_cast<unsigned char>(bytes[at])) {
            const std::string name =
                bytes.substr(at + 33, static_cast<unsigned char>(bytes[at + 32]));
            atA = name.rfind(ucs2(a), 0) == 0 ? at : atA;
            atB = name.rfind(ucs2(b), 0) == 0 ? at : atB;
        }
        ASSERT_NE(atA, 0U);
        ASSERT_NE(atB, 0U);
        ASSERT_EQ(bytes[atA], bytes[atB]);
        const std::string recordA = bytes.substr(atA, static_cast<unsigned char>(bytes[atA]));
        bytes.replace(atA, recordA.size(), bytes.substr(atB, recordA.size()));
        bytes.replace(atB, recordA.size(), recordA);
        disc.seekp(0);
        disc.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    FAIL() << "no Joliet descriptor";
}

// Reads `folder` with every file a song and builds its list in the player's order.
void ReadAndBuild(Job& job, const std::string& folder, PlayOrder order, NameTree names) {
    job.setSource(folder);
    RecordedProgress progress;
    EXPECT_TRUE(job.read(progress));
    job.options().filter = FileFilter::AllFiles;
    job.options().order = order;
    job.options().nameTree = names;
    EXPECT_TRUE(job.buildList(progress));
}

// The list of `folder` in the player's order, read by the job: each song's path below
// the folder with its number.
std::vector<std::pair<std::string, int32_t>> NumberedSongs(const std::string& folder,
                                                           PlayOrder order, NameTree names) {
    Job job;
    ReadAndBuild(job, folder, order, names);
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
     {"Ärzte/Schrei.mp3", "Arzt/Lied.mp3", "Öl.mp3", "Ol.mp3", "ß.mp3", "s.mp3", "Zebra/Über.mp3",
      "Zebra/Unter.mp3", "Zebra/über.mp3", "_x/q.mp3"}},
    {"long names and signs beyond UCS-2, which Joliet cuts and replaces",
     {"a - " + std::string(70, 'x') + ".mp3", "b.mp3", "c\xF0\x9F\x98\x80.mp3", "cZ.mp3", "cA.mp3",
      "Ein Verzeichnis mit einem sehr langen Namen, länger als Joliet ihn hält, und mehr/s.mp3",
      "Zweites/t.mp3", "d\xF0\x9F\x98\x80/u.mp3", "dZ/v.mp3"}},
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
        MakeSource(tree, t.songs);
        const std::string image = tree.path("disc.iso");
        ASSERT_EQ(BurnWithXorriso(tree, image), 0) << t.what;
        if (mounts) {
            // Once as the kernel mounts a disc, naming its image or device; once through a
            // driver that names none, so that the rule alone gives the order.
            tree.folder("cd");
            tree.folder("hidden");
            ASSERT_EQ(MountDisc(image, tree.path("cd"), true), 0);
            ASSERT_EQ(MountDisc(image, tree.path("hidden"), false), 0);
        }
        for (const PlayerKind& player : kPlayers) {
            const std::vector<std::string> played =
                PlayedOrder(image, player.discNames, player.walk, true);
            const std::string what = std::string(t.what) + ", " + player.what;
            ExpectPlayersNumbers(
                NumberedSongs(tree.path("src"), player.listOrder, player.listNames), played,
                what + ", before burning");
            if (mounts) {
                ExpectPlayersNumbers(
                    NumberedSongs(tree.path("cd"), player.listOrder, player.listNames), played,
                    what + ", the disc mounted, its records read");
                ExpectPlayersNumbers(
                    NumberedSongs(tree.path("hidden"), player.listOrder, player.listNames), played,
                    what + ", the disc mounted, its records hidden");
            }
        }
        if (mounts) {
            std::system(("fusermount -u " + Quoted(tree.path("cd"))).c_str());
            std::system(("fusermount -u " + Quoted(tree.path("hidden"))).c_str());
        }
    }
}

// A disc whose Joliet records break the rule: where its image can be read the list follows
// its records, as a player does; where a driver hides it the list follows the rule and
// the hint says so.
TEST(DiscPlayers, ADiscsOwnRecordsGoBeforeTheRule) {
    if (std::getenv("SPURFIX_PRIVATE_MOUNTS") == nullptr) {
        GTEST_SKIP() << "needs a private mount namespace (InPrivateMountNamespace.*)";
    }
    TempTree tree;
    MakeSource(tree, {"a.mp3", "b.mp3", "c.mp3"});
    const std::string image = tree.path("disc.iso");
    ASSERT_EQ(BurnWithXorriso(tree, image), 0);
    SwapRootJolietRecords(image, "a.mp3", "c.mp3");
    ASSERT_EQ(PlayedOrder(image, DiscNames::Joliet, DiscWalk::FolderByFolder),
              (std::vector<std::string>{"c.mp3", "b.mp3", "a.mp3"}));
    tree.folder("cd");
    tree.folder("hidden");
    ASSERT_EQ(MountDisc(image, tree.path("cd"), true), 0);
    ASSERT_EQ(MountDisc(image, tree.path("hidden"), false), 0);
    const auto titles = [](const std::string& folder, NameTree names, std::string& hint) {
        Job job;
        ReadAndBuild(job, folder, PlayOrder::FolderByFolder, names);
        std::vector<std::string> lines;
        for (size_t i = 0; i < job.list().size(); ++i) {
            lines.push_back(job.list().text(i));
        }
        hint = job.playerHint();
        return lines;
    };
    std::string hint;
    EXPECT_EQ(titles(tree.path("cd"), NameTree::Joliet, hint),
              (std::vector<std::string>{"001 - c", "002 - b", "003 - a"}));
    EXPECT_EQ(hint, "Hinweis: In einem Verzeichnis spielen Joliet- und ISO-Spieler verschieden.");
    EXPECT_EQ(titles(tree.path("cd"), NameTree::Iso9660, hint),
              (std::vector<std::string>{"001 - a", "002 - b", "003 - c"}));
    EXPECT_EQ(titles(tree.path("hidden"), NameTree::Joliet, hint),
              (std::vector<std::string>{"001 - a", "002 - b", "003 - c"}));
    EXPECT_EQ(hint,
              "Hinweis: Die Einträge der CD ließen sich nicht lesen; die Reihenfolge folgt der "
              "Regel der langen Namen (Joliet).");
    std::system(("fusermount -u " + Quoted(tree.path("cd"))).c_str());
    std::system(("fusermount -u " + Quoted(tree.path("hidden"))).c_str());
}

// A disc without Joliet names: every player reads its ISO 9660 records, whichever names
// the list was asked for, and the hint says so.
TEST(DiscPlayers, ADiscWithoutJolietIsPlayedByItsIsoRecords) {
    if (std::getenv("SPURFIX_PRIVATE_MOUNTS") == nullptr) {
        GTEST_SKIP() << "needs a private mount namespace (InPrivateMountNamespace.*)";
    }
    TempTree tree;
    MakeSource(tree, {"a.mp3", "B.mp3", "_c.mp3"});
    const std::string image = tree.path("disc.iso");
    ASSERT_EQ(BurnWithXorriso(tree, image, "-R"), 0);
    ASSERT_EQ(PlayedOrder(image, DiscNames::Iso9660, DiscWalk::FolderByFolder),
              (std::vector<std::string>{"a.mp3", "B.mp3", "_c.mp3"}));
    tree.folder("cd");
    ASSERT_EQ(MountDisc(image, tree.path("cd"), true), 0);
    Job job;
    ReadAndBuild(job, tree.path("cd"), PlayOrder::FolderByFolder, NameTree::Joliet);
    std::vector<std::string> lines;
    for (size_t i = 0; i < job.list().size(); ++i) {
        lines.push_back(job.list().text(i));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"001 - a", "002 - B", "003 - _c"}));
    EXPECT_EQ(job.playerHint(),
              "Hinweis: Die CD trägt keine langen Namen (Joliet); die Reihenfolge folgt ihren "
              "ISO-9660-Einträgen, die jeder Spieler liest.");
    std::system(("fusermount -u " + Quoted(tree.path("cd"))).c_str());
}

// This program's own image names every song by its number: players of both name trees
// play it in the list's order, whatever the names.
TEST(DiscPlayers, TheImageIsPlayedInTheListsOrderUnderBothNameTrees) {
    for (const NamedTree& t : kTrees) {
        TempTree tree;
        MakeSource(tree, t.songs);
        for (const PlayerKind& player : kPlayers) {
            const std::string what = std::string(t.what) + ", " + player.what;
            Job job;
            ReadAndBuild(job, tree.path("src"), player.listOrder, player.listNames);
            RecordedProgress progress;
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

// A list as read, sorted, whose source folder's own song comes after another folder's:
// the image keeps it in a folder of its own, so that every player plays the list's order.
TEST(DiscPlayers, TheImageOfAListAsReadIsPlayedInItsOrder) {
    TempTree tree;
    MakeSource(tree, {"Abba/Eins.mp3", "Abba/Zwei.mp3", "Zugabe.mp3"});
    Job job;
    ReadAndBuild(job, tree.path("src"), PlayOrder::AsRead, NameTree::Joliet);
    job.output().kind = exporting::OutputKind::CdImage;
    const std::string image = tree.path("cd.iso");
    RecordedProgress progress;
    ASSERT_EQ(job.write(image, progress), "");
    for (const PlayerKind& player : kPlayers) {
        EXPECT_EQ(PlayedOrder(image, player.discNames, player.walk),
                  (std::vector<std::string>{"01 Abba/001 Eins.mp3", "01 Abba/002 Zwei.mp3",
                                            "02 src/003 Zugabe.mp3"}))
            << player.what;
    }
}

// The songs of a copy's folder, "folder/name" in the order of their paths.
std::vector<std::string> CopiedSongs(const std::string& copy) {
    std::vector<std::string> songs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(copy)) {
        if (entry.is_regular_file()) {
            songs.push_back(entry.path().string().substr(copy.size() + 1));
        }
    }
    std::sort(songs.begin(), songs.end());
    return songs;
}

// Folders on the medium are the source's folders, named by their numbers and own names,
// with or without headings and whatever the heading template holds; numbers per folder
// stay apart in them. The copy and the image agree.
TEST(DiscPlayers, FoldersOnTheMediumAreTheSourcesFolders) {
    TempTree tree;
    for (const char* song : {"Musik/Abba/01 - Waterloo.mp3", "Musik/Abba/02 - SOS.mp3",
                             "Musik/Tief/Unten/Keller.mp3"}) {
        const std::string path(song);
        tree.folder(path.substr(0, path.rfind('/')));
        tree.file(path, path);
    }
    const std::vector<std::string> inFolders = {"01 Abba/001 Waterloo.mp3", "01 Abba/002 SOS.mp3",
                                                "02 Unten/001 Keller.mp3"};
    const std::vector<std::string> inOne = {"001 Waterloo.mp3", "002 SOS.mp3", "003 Keller.mp3"};
    for (const bool headings : {true, false}) {
        for (const auto layout :
             {exporting::CopyLayout::Folders, exporting::CopyLayout::OneFolder}) {
            const std::string what =
                std::string(headings ? "headings" : "no headings") +
                (layout == exporting::CopyLayout::Folders ? ", folders" : ", one folder");
            Job job;
            job.setSource(tree.path("Musik"));
            RecordedProgress progress;
            ASSERT_TRUE(job.read(progress));
            job.options().folderLabels = headings;
            job.options().labelTemplate = "%NR%. [%NAME%] %PFAD% (%DAUER%)";
            job.options().countPerFolder = true;
            job.options().order = PlayOrder::FolderByFolder;
            job.output().layout = layout;
            ASSERT_TRUE(job.buildList(progress));
            const std::vector<std::string>& expected =
                layout == exporting::CopyLayout::Folders ? inFolders : inOne;

            job.output().kind = exporting::OutputKind::NumberedCopy;
            const std::string copy = tree.path("kopie");
            std::filesystem::remove_all(copy);
            ASSERT_EQ(job.write(copy, progress), "") << what;
            EXPECT_EQ(CopiedSongs(copy), expected) << what;

            job.output().kind = exporting::OutputKind::CdImage;
            const std::string image = tree.path("cd.iso");
            ASSERT_EQ(job.write(image, progress), "") << what;
            for (const DiscNames names : {DiscNames::Joliet, DiscNames::Iso9660}) {
                EXPECT_EQ(PlayedOrder(image, names, DiscWalk::FolderByFolder), expected) << what;
            }
        }
    }
}

}  // namespace
}  // namespace spurfix::core
