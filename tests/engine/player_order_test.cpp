/*
 * Tests how the engine numbers and orders songs as players would, and which player-limit hints it
 * gives. Path lines become a ScanList and go through BuildPreview or PlayerOrder; the results are
 * compared with preview texts, index sets or hint strings. Expected lists are written compactly,
 * and Numbered expands them into the preview's form with either the list-wide or the per-folder
 * number. Table-driven cases cover tree shapes, file-system types, name trees and orders. The
 * comparator tests check IsoRecordLess and JolietRecordLess against a fully sorted list, pair by
 * pair.
 */
#include "engine/player_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "engine/list_assembly.h"
#include "engine/name_rules.h"
#include "engine/player_limits.h"

namespace spurfix {
namespace {

// Appends the lines in the given order, so each test's vector is the scan order; lines ending in
// '/' stand for folders.
ScanList MakeScanList(const std::vector<std::string>& lines) {
    ScanList list;
    for (const std::string& line : lines) {
        list.append(line);
    }
    return list;
}

// Collects the preview's lines by index, from 0 to size()-1, so EXPECT_EQ compares whole lists and
// prints every difference.
std::vector<std::string> Texts(const PreviewList& preview) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < preview.size(); ++i) {
        texts.push_back(preview.text(i));
    }
    return texts;
}

// The expected lists name each song once with both of its numbers: "3/1 Demo" is song
// 3 of the list and song 1 of its folder.
std::vector<std::string> Numbered(const std::vector<std::string>& lines, bool perFolder) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        const size_t slash = line.find('/');
        const size_t space = line.find(' ');
        // Headings such as "[2 Bonus]", and lines with no slash or with a space before the first
        // slash, pass through unchanged.
        if (line.front() == '[' || slash == std::string::npos || space < slash) {
            texts.push_back(line);
            continue;
        }
        // std::stoi reads only the leading digits. For "3/1 Demo" the global number is stoi("3/1
        // Demo") = 3, and the per-folder number is stoi("1 Demo") = 1.
        const int number = std::stoi(perFolder ? line.substr(slash + 1) : line);
        // The number goes to PadLeft with width 3 and fill '0', then " - " and the text after the
        // first space are appended.
        texts.push_back(PadLeft(number, 3, '0') + " - " + line.substr(space + 1));
    }
    return texts;
}

// One case of the tree-shape test: the input lines, the file-system type handed to BuildPreview,
// the compact expected list for each of the three orders, and the name tree.
struct TreeShape {
    const char* what;
    std::vector<std::string> lines;  // as a reading of "/S/" delivers them
    std::string fileSystem;
    std::vector<std::string> asRead, folderByFolder, levelByLevel;
    // Defaults to Joliet, so entries with only seven fields keep it; only the short-name case sets
    // Iso9660.
    NameTree nameTree = NameTree::Joliet;
};

// Every shape of tree in every order, numbered over the whole list and per folder; the
// headings show the folder's name and its number as a player counts it.
TEST(PlayerOrders, TreeShapesInEveryOrder) {
    // Names that sort one way by their code, another in upper case, another in the locale
    // and yet another as they lie on a stick.
    const std::vector<std::string> mixed = {"/S/_Bonus.mp3", "/S/Ärzte.mp3",  "/S/abba.mp3",
                                            "/S/Zugabe.mp3", "/S/Abba Gold/", "/S/Abba Gold/g.mp3",
                                            "/S/Abba/",      "/S/Abba/h.mp3"};
    // Sub-folders sort in among the songs here. Each return to S repeats its heading with folder
    // number 1, while S's per-folder count carries on: 1/1 _Bonus, then 3/2 abba.
    const std::vector<std::string> mixedAsRead = {"1/1 _Bonus", "[2 Abba Gold]", "2/1 g", "[1 S]",
                                                  "3/2 abba",   "[3 Abba]",      "4/1 h", "[1 S]",
                                                  "5/3 Ärzte",  "6/4 Zugabe"};
    // Songs of S come before its sub-folders, in the order JolietRecordLess gives: Zugabe before
    // _Bonus before abba before Ärzte.
    const std::vector<std::string> mixedJoliet = {"1/1 Zugabe",    "2/2 _Bonus", "3/3 abba",
                                                  "4/4 Ärzte",     "[2 Abba]",   "5/1 h",
                                                  "[3 Abba Gold]", "6/1 g"};
    // Songs follow IsoRecordLess, where letters ignore case and '_' and 'Ä' come after them: abba,
    // Zugabe, _Bonus, Ärzte.
    const std::vector<std::string> mixedIso = {"1/1 abba",      "2/2 Zugabe", "3/3 _Bonus",
                                               "4/4 Ärzte",     "[2 Abba]",   "5/1 h",
                                               "[3 Abba Gold]", "6/1 g"};
    // Songs, then folders, in the order the input lists them: Abba Gold stays ahead of Abba.
    const std::vector<std::string> mixedOnStick = {"1/1 _Bonus", "2/2 Ärzte",     "3/3 abba",
                                                   "4/4 Zugabe", "[2 Abba Gold]", "5/1 g",
                                                   "[3 Abba]",   "6/1 h"};
    // In level-by-level order, Z on the first level comes before B and C, which lie deeper. The
    // empty Leer yields no line, and Zu keeps a heading with a blank number. Rock, which holds
    // only sub-folders, gets no heading and no folder number.
    const TreeShape shapes[] = {
        {"flat",
         {"/S/Lied b.mp3", "/S/Lied a.mp3"},
         "ext4",
         {"1/1 Lied a", "2/2 Lied b"},
         {"1/1 Lied a", "2/2 Lied b"},
         {"1/1 Lied a", "2/2 Lied b"}},
        {"a folder with songs and sub-folders, as a disc records it",
         {"/S/Best of/", "/S/Best of/01 Intro.mp3", "/S/Best of/Bonus/",
          "/S/Best of/Bonus/01 Demo.mp3", "/S/Best of/Live/", "/S/Best of/Live/01 Opener.mp3",
          "/S/Best of/Zugabe.mp3"},
         "ext4",
         {"[1 Best of]", "1/1 Intro", "[2 Bonus]", "2/1 Demo", "[3 Live]", "3/1 Opener",
          "[1 Best of]", "4/2 Zugabe"},
         {"[1 Best of]", "1/1 Intro", "2/2 Zugabe", "[2 Bonus]", "3/1 Demo", "[3 Live]",
          "4/1 Opener"},
         {"[1 Best of]", "1/1 Intro", "2/2 Zugabe", "[2 Bonus]", "3/1 Demo", "[3 Live]",
          "4/1 Opener"}},
        {"a deep chain beside a flat folder",
         {"/S/Z/", "/S/Z/z.mp3", "/S/A/", "/S/A/B/", "/S/A/B/C/", "/S/A/B/C/c.mp3", "/S/A/B/b.mp3",
          "/S/A/a.mp3"},
         "ext4",
         {"[1 A]", "1/1 a", "[2 B]", "2/1 b", "[3 C]", "3/1 c", "[4 Z]", "4/1 z"},
         {"[1 A]", "1/1 a", "[2 B]", "2/1 b", "[3 C]", "3/1 c", "[4 Z]", "4/1 z"},
         {"[1 A]", "1/1 a", "[2 Z]", "2/1 z", "[3 B]", "3/1 b", "[4 C]", "4/1 c"}},
        {"empty folders, the last one at the end",
         {"/S/Zu/", "/S/Pop/", "/S/Pop/p.mp3", "/S/Leer/"},
         "ext4",
         {"[1 Pop]", "1/1 p", "[ Zu]"},
         {"[1 Pop]", "1/1 p", "[ Zu]"},
         {"[1 Pop]", "1/1 p", "[ Zu]"}},
        {"folders that hold only sub-folders with songs",
         {"/S/Rock/", "/S/Rock/90er/", "/S/Rock/90er/y.mp3", "/S/Rock/80er/", "/S/Rock/80er/x.mp3",
          "/S/Jazz/", "/S/Jazz/j.mp3"},
         "ext4",
         {"[1 Jazz]", "1/1 j", "[2 80er]", "2/1 x", "[3 90er]", "3/1 y"},
         {"[1 Jazz]", "1/1 j", "[2 80er]", "2/1 x", "[3 90er]", "3/1 y"},
         {"[1 Jazz]", "1/1 j", "[2 80er]", "2/1 x", "[3 90er]", "3/1 y"}},
        {"songs in the source folder itself",
         {"/S/Zz.mp3", "/S/CD 1/", "/S/CD 1/a.mp3", "/S/Aa.mp3"},
         "ext4",
         {"1/1 Aa", "[2 CD 1]", "2/1 a", "[1 S]", "3/2 Zz"},
         {"1/1 Aa", "2/2 Zz", "[2 CD 1]", "3/1 a"},
         {"1/1 Aa", "2/2 Zz", "[2 CD 1]", "3/1 a"}},
        {"names that sort one way in upper case and another in the locale", mixed, "ext4",
         mixedAsRead, mixedJoliet, mixedJoliet},
        {"the same names for a player that reads short names", mixed, "ext4", mixedAsRead, mixedIso,
         mixedIso, NameTree::Iso9660},
        {"the same names on a mounted disc: the rule of its name tree, whatever the reading", mixed,
         "fuse.fuseiso", mixedAsRead, mixedJoliet, mixedJoliet},
        {"the same names on a stick: the order its entries lie in", mixed, "fuse.fusefat",
         mixedAsRead, mixedOnStick, mixedOnStick},
    };
    // Shared by every case; the locale orders expected in the as-read lists rest on this German
    // collator.
    const platform::Collator collator("de_DE");
    for (const TreeShape& shape : shapes) {
        const ScanList scan = MakeScanList(shape.lines);
        // Pairs each order with its expected list, so one loop checks all three orders against the
        // same shape.
        const std::pair<PlayOrder, const std::vector<std::string>*> orders[] = {
            {PlayOrder::AsRead, &shape.asRead},
            {PlayOrder::FolderByFolder, &shape.folderByFolder},
            {PlayOrder::LevelByLevel, &shape.levelByLevel},
        };
        for (const auto& [order, expected] : orders) {
            // Both numbering modes use the same compact list; Numbered picks the first or the
            // second number.
            for (const bool perFolder : {false, true}) {
                ListOptions options;
                // With this template, headings come out as "[2 Bonus]", and Numbered passes them
                // through unchanged.
                options.labelTemplate = "[%NR% %NAME%]";
                options.order = order;
                options.countPerFolder = perFolder;
                options.nameTree = shape.nameTree;
                const PreviewList preview =
                    BuildPreview(scan, 9, options, collator, {"/S/", shape.fileSystem});
                // The failure message names the shape, the order as an integer and the numbering
                // mode.
                EXPECT_EQ(Texts(preview), Numbered(*expected, perFolder))
                    << shape.what << ", order " << static_cast<int>(order)
                    << (perFolder ? ", per folder" : ", global");
            }
        }
    }
}

// The order within a folder: the medium's own on a stick, mounted by the kernel or through
// FUSE; a name tree's rule on a disc and everywhere else.
TEST(PlayerOrders, SticksKeepTheirOwnOrder) {
    // UDF and FAT or exFAT types, whether kernel mounts or FUSE, must report that the player keeps
    // the medium's own order.
    for (const char* type : {"udf", "vfat", "msdos", "exfat", "fuse.fusefat", "fuseblk.exfat",
                             "fuse.exfat", "fuse.exfat-fuse"}) {
        EXPECT_TRUE(PlayerReadsMediumOrder(type)) << type;
    }
    // Disc images, other file systems, bare "fuse" and "fuseblk", and the empty string fall back
    // to a name tree's rule.
    for (const char* type : {"iso9660", "fuse.fuseiso", "ext4", "btrfs", "xfs", "tmpfs", "nfs4",
                             "cifs", "fuse.sshfs", "fuseblk", "fuse", "overlay", "ntfs3", ""}) {
        EXPECT_FALSE(PlayerReadsMediumOrder(type)) << type;
    }
}

// Requiring less(i, j) exactly when i < j for every pair makes equal indices false too, so the
// list proves a strict order. "a.mp3" before "Abba" shows the name compared before the extension.
TEST(PlayerOrders, IsoRecordOrderComparesDCharactersNameThenExtension) {
    const std::vector<std::string> sorted = {
        "01 Intro.mp3", "a.mp3",       "Abba",   "abba Gold", "Abba-Live", "a-b.mp3", "b",
        "Lied 1.mp3",   "Lied 10.mp3", "Zugabe", "_Bonus",    "Ärzte",     "_x"};
    // Every ordered pair is checked, both ways and with itself.
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = 0; j < sorted.size(); ++j) {
            EXPECT_EQ(IsoRecordLess(sorted[i], sorted[j]), i < j) << sorted[i] << " " << sorted[j];
        }
    }
    // Names equal but for case still have an order.
    EXPECT_NE(IsoRecordLess("a", "A"), IsoRecordLess("A", "a"));
}

// Upper-case letters come before '_' and lower-case ones, so "ABBA" < "Abba" < "_Bonus" < "abba".
// The Latin-1 byte sorts as U+00E4, after "ß" (U+00DF).
TEST(PlayerOrders, JolietRecordOrderIsUcs2CodeOrder) {
    const std::vector<std::string> sorted = {
        "!x",
        "01 Intro.mp3",
        "ABBA",
        "Abba",
        "Abba Gold",
        "Zugabe",
        "\xF0\x9F\x8E\xB5",  // U+1F3B5, beyond UCS-2: "_"
        "_Bonus",
        "aAb",
        "a:b",
        "a`b",
        "abba",
        "Ärzte",
        "ß",
        "\xE4rzte",  // not UTF-8: the Latin-1 "ä"
        "€",         // U+20AC
        "～",        // U+FF5E
    };
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = 0; j < sorted.size(); ++j) {
            // The same pairwise check as for ISO: less exactly when i < j.
            EXPECT_EQ(JolietRecordLess(sorted[i], sorted[j]), i < j)
                << sorted[i] << " " << sorted[j];
        }
    }
    // Names Joliet records alike still have an order.
    EXPECT_NE(JolietRecordLess("a:b", "a_b"), JolietRecordLess("a_b", "a:b"));
    // A lone Latin-1 byte and UTF-8 "ä" compare as the same character, yet exactly one of the two
    // calls must hold.
    EXPECT_NE(JolietRecordLess("\xE4", "ä"), JolietRecordLess("ä", "\xE4"));
}

// Lists that leave out folder lines, hold lines outside the source folder, a folder
// twice, or a chain deeper than any stack: every line comes out once.
TEST(PlayerOrders, EveryLineOnceWhateverTheList) {
    // The list has a song whose folder lines are missing, a path outside /S/, "/S/D/" twice, a
    // relative name and the source folder itself.
    std::vector<std::string> lines = {
        "/S/x/y/z.mp3", "/elsewhere/a.mp3", "/S/D/", "/S/D/", "/S/D/d.mp3", "b.mp3", "/S/"};
    std::string deep = "/S/";
    // 3000 nested folders, then one song at the bottom.
    for (int level = 0; level < 3000; ++level) {
        deep += "d/";
        lines.push_back(deep);
    }
    lines.push_back(deep + "tief.mp3");
    const ScanList scan = MakeScanList(lines);
    for (const PlayOrder order : {PlayOrder::FolderByFolder, PlayOrder::LevelByLevel}) {
        for (const char* type : {"ext4", "iso9660"}) {
            // PlayerOrder returns indices into the scan. Sorted and compared with 0..n-1, they
            // prove each line appears exactly once, with none lost and none repeated.
            std::vector<uint32_t> got =
                PlayerOrder(scan, "/S/", {order, NameTree::Joliet, type, nullptr, {}});
            std::sort(got.begin(), got.end());
            std::vector<uint32_t> all(lines.size());
            std::iota(all.begin(), all.end(), 0U);
            EXPECT_EQ(got, all) << static_cast<int>(order) << " " << type;
        }
    }
}

// One hint for each limit, the first that applies; none within the limits.
TEST(PlayerLimits, OneHintPerLimitAndNoneWithin) {
    // One hint case. perFolderUnheaded both switches on per-folder counting and switches off
    // folder headings.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        PlayOrder order;
        std::string hint;
        bool perFolderUnheaded = false;
    };
    // 312 songs in one folder, above the 255 the hint names.
    std::vector<std::string> manySongs = {"/S/Viele/"};
    for (int i = 0; i < 312; ++i) {
        manySongs.push_back("/S/Viele/" + std::to_string(i) + ".mp3");
    }
    std::vector<std::string> manyFolders;
    // 100 folders with one song each, above 99.
    for (int i = 0; i < 100; ++i) {
        manyFolders.push_back("/S/" + std::to_string(i) + "/");
        manyFolders.push_back("/S/" + std::to_string(i) + "/a.mp3");
    }
    std::vector<std::string> deep;
    std::string folder = "/S/";
    // Nine nested levels with the song in the ninth, above 8.
    for (int level = 1; level <= 9; ++level) {
        folder += "E" + std::to_string(level) + "/";
        deep.push_back(folder);
    }
    deep.push_back(folder + "tief.mp3");
    // 65 'x' plus ".mp3" gives the 69 characters the hint reports, above Joliet's 64.
    const std::string longName(65, 'x');
    // Each count sits exactly at its limit: 255 songs, songs 8 levels deep, and a 64-character
    // name.
    std::vector<std::string> withinLimits = {"/S/Album/"};
    for (int i = 0; i < 255; ++i) {
        withinLimits.push_back("/S/Album/" + std::to_string(i) + ".mp3");
    }
    folder = "/S/";
    for (int level = 1; level <= 8; ++level) {
        folder += "E" + std::to_string(level) + "/";
        withinLimits.push_back(folder);
    }
    // The 'ä' takes two bytes in UTF-8, so the limit is counted in characters, not bytes.
    withinLimits.push_back(folder + std::string(59, 'x') + "ä.mp3");  // 64 characters
    // As read, A's songs a and c have the sub-folder B between them.
    const std::vector<std::string> split = {"/S/A/", "/S/A/a.mp3", "/S/A/B/", "/S/A/B/b.mp3",
                                            "/S/A/c.mp3"};
    // The hint must match exactly; an empty string means no hint. Under Joliet, "Tief" comes
    // before "abba" because 'T' < 'a', while ISO ignores case. The second Joliet case adds "_x"
    // before "b" in Tief, which ISO reverses. Cover.jpg and _a.txt do not count, so that makes 2
    // folders.
    const Case cases[] = {
        {"songs in one folder", manySongs, PlayOrder::AsRead,
         "Hinweis: 312 Lieder in einem Verzeichnis; viele Spieler lesen nur 255."},
        {"folders with songs", manyFolders, PlayOrder::FolderByFolder,
         "Hinweis: 100 Verzeichnisse mit Liedern; viele Spieler lesen nur 99."},
        {"levels", deep, PlayOrder::LevelByLevel,
         "Hinweis: Lieder 9 Ebenen tief; viele Spieler lesen nur 8."},
        {"a long name",
         {"/S/" + longName + ".mp3"},
         PlayOrder::AsRead,
         "Hinweis: Ein Name hat 69 Zeichen; Joliet kürzt ihn auf 64."},
        {"songs split by a sub-folder", split, PlayOrder::AsRead,
         "Hinweis: Die Lieder eines Verzeichnisses stehen nicht beisammen; „CD-Spieler: "
         "Ordner für Ordner“ nummeriert wie die meisten Spieler."},
        {"the same in the player's order", split, PlayOrder::FolderByFolder, ""},
        {"within the limits", withinLimits, PlayOrder::AsRead, ""},
        {"within the limits, the player's order", withinLimits, PlayOrder::LevelByLevel, ""},
        {"numbers per folder without headings", split, PlayOrder::FolderByFolder,
         "Hinweis: Ohne Überschriften wiederholen sich die Nummern; auf Papier ist nicht zu "
         "sehen, welches Lied gemeint ist.",
         true},
        {"numbers per folder without headings, one folder",
         {"/S/a.mp3", "/S/b.mp3"},
         PlayOrder::AsRead,
         "",
         true},
        {"sub-folders the two name trees play otherwise",
         {"/S/abba/", "/S/abba/a.mp3", "/S/Tief/", "/S/Tief/t.mp3"},
         PlayOrder::FolderByFolder,
         "Hinweis: In einem Verzeichnis spielen Joliet- und ISO-Spieler verschieden."},
        {"and songs too; files that are not listed do not count",
         {"/S/abba/", "/S/abba/a.mp3", "/S/Tief/", "/S/Tief/b.mp3", "/S/Tief/_x.mp3",
          "/S/abba/Cover.jpg", "/S/abba/_a.txt"},
         PlayOrder::LevelByLevel,
         "Hinweis: In 2 Verzeichnissen spielen Joliet- und ISO-Spieler verschieden."},
        {"the same as read: no player's order",
         {"/S/abba/", "/S/abba/a.mp3", "/S/Tief/", "/S/Tief/t.mp3"},
         PlayOrder::AsRead,
         ""},
    };
    const platform::Collator collator("de_DE");
    for (const Case& c : cases) {
        const ScanList scan = MakeScanList(c.lines);
        ListOptions options;
        options.order = c.order;
        options.countPerFolder = c.perFolderUnheaded;
        // Headings are switched off only in per-folder cases, where the repeated-number hint is
        // expected.
        options.folderLabels = !c.perFolderUnheaded;
        ListFacts facts;
        (void)BuildPreview(scan, 999, options, collator, {"/S/", "ext4"}, &facts);
        // PlayerLimitHint works from the collected facts alone.
        EXPECT_EQ(PlayerLimitHint(facts), c.hint) << c.what;
    }
}

}  // namespace
}  // namespace spurfix
