/*
 * Tests how a numbered copy names and places songs. SafeName builds one song's file name from its
 * number, title and extension, kept within kLongestName UTF-16 units. PlanNumberedCopy turns a
 * preview and the source folder into a CopyPlan. In that plan, each song has a name and an index
 * into plan.folders, or a negative index when it lies in the target itself. HandList builds the
 * scan list and preview a scan would give. The two Placed overloads turn a plan, and an expected
 * run of songs, into "folder/name" strings that are compared as a whole.
 */
#include "export/numbered_copy.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/in_out_error.h"
#include "support/child_process.h"
#include "support/temp_tree.h"

namespace spurfix::exporting {
namespace {

using test::TempTree;

// UTF-16 units of a UTF-8 name, as Joliet counts them.
size_t Units(const std::string& name) {
    // Bytes 0x80 to 0xBF continue a UTF-8 sequence and add nothing. Any other byte starts a
    // character, and a lead byte of 0xF0 or more starts one outside the BMP, which takes two
    // units. kNote's four bytes count 2; a two-byte umlaut counts 1.
    size_t units = 0;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// Concatenates text the given number of times; a count of zero or less gives an empty string.
std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}
const std::string kNote = "\xF0\x9F\x8E\xB5";  // a musical note, outside the BMP

TEST(SafeName, KeepsNumberAndExtensionAndMakesTheRestSafe) {
    const std::string longTitle(100, 'x');
    struct Case {
        const char* what;
        std::string number, title, extension, expected;
    };
    // Title cases: '?' becomes '_', and the trailing ". . " is dropped, with no dot when the
    // extension is empty. "009 " plus 55 x plus ".flac" is 64 units. In 010, the 60-unit title is
    // cut to 56 units ending in the space, which is then dropped, leaving 55 y. In 011, 40 a plus
    // ten notes at two units each is 60 units; cut to 56, that leaves eight notes.
    const Case cases[] = {
        {"plain", "001", "Intro", "mp3", "001 Intro.mp3"},
        {"extension in lower case", "002", "Song", "MP3", "002 Song.mp3"},
        {"refused characters", "003", "a\"b*c/d:e<f>g?h\\i|j", "mp3",
         "003 a_b_c_d_e_f_g_h_i_j.mp3"},
        {"control characters", "004", std::string("tab\there\x01\x7F"), "mp3",
         "004 tab_here__.mp3"},
        {"trailing dots and spaces of the title", "005", "Wer? Was. . ", "", "005 Wer_ Was"},
        {"no title", "006", "", "wav", "006.wav"},
        {"no extension", "007", "Titel", "", "007 Titel"},
        {"Latin-1 bytes read as such", "008",
         "Gr\xFC\xDF"
         "e",
         "mp3", "008 Grüße.mp3"},
        {"long title cut in the title", "009", longTitle, "flac",
         "009 " + std::string(64 - 4 - 5, 'x') + ".flac"},
        {"cut leaves no trailing space", "010", std::string(55, 'y') + " zzzz", "mp3",
         "010 " + std::string(55, 'y') + ".mp3"},
        {"characters beyond the BMP count twice", "011", std::string(40, 'a') + Repeated(kNote, 10),
         "mp3", "011 " + std::string(40, 'a') + Repeated(kNote, 8) + ".mp3"},
        {"umlauts are one character each", "012", "ÄÖÜäöüß", "mp3", "012 ÄÖÜäöüß.mp3"},
    };
    for (const Case& c : cases) {
        // Every name is also held to the limit, counted in UTF-16 units rather than bytes.
        const std::string name = SafeName(c.number, c.title, c.extension);
        EXPECT_EQ(name, c.expected) << c.what;
        EXPECT_LE(Units(name), kLongestName) << c.what;
    }
}

// A list as the preview has it, built line by line: "[x]" lines are labels of the folder
// named after the bar, others "path|title|number".
struct ListLine {
    // True marks a folder heading; for headings, Label sets number to 0.
    bool label;
    std::string text;    // label text or title
    std::string source;  // folder or file path
    int32_t number;
};

class HandList {
  public:
    // scan_ is declared before preview_, so it is constructed first and already exists when
    // preview_ is built on it. Swapping the members would hand preview_ an unconstructed list.
    // Each line's source is appended to scan_, and the preview entry refers to it by its index,
    // the last one.
    HandList(const std::vector<ListLine>& lines, int32_t width = 3) : preview_(scan_, width) {
        for (const ListLine& line : lines) {
            scan_.append(line.source);
            const auto at = static_cast<uint32_t>(scan_.size() - 1);
            if (line.label) {
                preview_.append(line.text, EntryKind::DirectoryLabel, at);
            } else {
                preview_.appendFileWithTitle(line.text, line.number, at);
            }
        }
    }
    const PreviewList& preview() const { return preview_; }

  private:
    ScanList scan_;
    PreviewList preview_;
};

// A heading line; headings carry no number, so it is 0.
ListLine Label(const std::string& text, const std::string& folder) {
    return {true, text, folder, 0};
}
ListLine Song(const std::string& path, const std::string& title, int32_t number) {
    return {false, title, path, number};
}

// Each song as "folder/name" ("" folder for the target itself).
std::vector<std::string> Placed(const CopyPlan& plan) {
    // A negative folder index means the target itself, so such songs come out as "/name".
    std::vector<std::string> placed;
    for (const PlannedSong& song : plan.songs) {
        placed.push_back(
            (song.folder < 0 ? std::string() : plan.folders[static_cast<size_t>(song.folder)]) +
            "/" + song.name);
    }
    return placed;
}

// `count` songs titled "S" of the list folder `folder`, numbered on from `first`.
std::vector<ListLine> Songs(const std::string& folder, int32_t first, int32_t count) {
    std::vector<ListLine> songs;
    // For example, Songs("/a/", 1, 3) gives /a/1.mp3, /a/2.mp3 and /a/3.mp3, each titled S and
    // numbered as in its name.
    for (int32_t n = first; n < first + count; ++n) {
        songs.push_back(Song(folder + std::to_string(n) + ".mp3", "S", n));
    }
    return songs;
}

// The songs numbered `first` to `last` as placed in the copy's folder `folder`.
std::vector<std::string> Placed(const std::string& folder, int32_t first, int32_t last,
                                size_t width = 3) {
    std::vector<std::string> placed;
    for (int32_t n = first; n <= last; ++n) {
        std::string number = std::to_string(n);
        // Pads with zeros to width: 7 becomes 007, or 0007 at width 4.
        number.insert(0, width - number.size(), '0');
        placed.push_back(folder + "/" + number + " S.mp3");
    }
    return placed;
}

template <typename T>
std::vector<T> Joined(std::initializer_list<std::vector<T>> parts) {
    // Appends the parts in the order given.
    std::vector<T> joined;
    for (const std::vector<T>& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

TEST(NumberedCopyPlan, NamesAndFoldersFollowTheList) {
    struct Case {
        const char* what;
        std::string source;
        std::vector<ListLine> lines;
        CopyLayout layout;
        std::vector<std::string> expected;
    };
    // The songs of /cd/ come first, Pop is met twice, and Leer has a heading but no songs.
    const std::vector<ListLine> labelled = {Song("/cd/Gruss.mp3", "Gruss", 1),
                                            Label("[Pop]", "/cd/Pop/"),
                                            Song("/cd/Pop/a.MP3", "Hit", 2),
                                            Label("[Rock]", "/cd/Rock/"),
                                            Song("/cd/Rock/b.mp3", "Intro", 3),
                                            Song("/cd/Rock/c.wav", "Intro", 4),
                                            Label("[Leer]", "/cd/Leer/"),
                                            Label("[Pop]", "/cd/Pop/"),
                                            Song("/cd/Pop/d.mp3", "Noch ein Hit", 5)};
    // A folder of 2,551 songs: eleven parts, the last of one song.
    std::vector<std::string> elevenParts;
    // 2551 songs at 255 per part make ten full parts and an eleventh holding only song 2551. Part
    // numbers are padded to two digits (01.01 to 01.11), and song numbers to four, since 2551 has
    // four digits.
    for (int32_t part = 1; part <= 11; ++part) {
        const std::vector<std::string> songs =
            Placed((part < 10 ? "01.0" : "01.") + std::to_string(part) + " a", (part - 1) * 255 + 1,
                   std::min(part * 255, 2551), 4);
        elevenParts.insert(elevenParts.end(), songs.begin(), songs.end());
    }
    // In the 300-song case, b holds songs 2 to 301: 255 in part 1 (2 to 256) and 45 in part 2 (257
    // to 301), and c stays 03. Where a heads the list twice, its 300 songs are counted across both
    // headings. Part 1 takes 1 to 200 and 202 to 256, part 2 takes 257 to 301, and b between them
    // keeps 02.
    const Case cases[] = {
        {"folders named by the number a player gives them and their own name; the source "
         "folder's songs stay in the target and count as folder 1; a folder met twice is one; "
         "a folder without songs is none",
         "/cd/",
         labelled,
         CopyLayout::Folders,
         {"/001 Gruss.mp3", "02 Pop/002 Hit.mp3", "03 Rock/003 Intro.mp3", "03 Rock/004 Intro.wav",
          "02 Pop/005 Noch ein Hit.mp3"}},
        {"one folder",
         "/cd/",
         labelled,
         CopyLayout::OneFolder,
         {"/001 Gruss.mp3", "/002 Hit.mp3", "/003 Intro.mp3", "/004 Intro.wav",
          "/005 Noch ein Hit.mp3"}},
        {"numbers per folder stay in folders",
         "/",
         {Label("[A]", "/a/"), Song("/a/1.mp3", "Eins", 1), Song("/a/2.mp3", "Zwei", 2),
          Label("[B]", "/b/"), Song("/b/1.mp3", "Eins", 1)},
         CopyLayout::Folders,
         {"01 a/001 Eins.mp3", "01 a/002 Zwei.mp3", "02 b/001 Eins.mp3"}},
        {"numbers per folder without headings: the folders all the same",
         "/Abba Gold/",
         {Song("/Abba Gold/CD 1/1.mp3", "Eins", 1), Song("/Abba Gold/CD 1/2.mp3", "Zwei", 2),
          Song("/Abba Gold/CD 2/1.mp3", "Eins", 1)},
         CopyLayout::Folders,
         {"01 CD 1/001 Eins.mp3", "01 CD 1/002 Zwei.mp3", "02 CD 2/001 Eins.mp3"}},
        {"numbers per folder in one folder: the place in the list, so names sort as played",
         "/",
         {Label("[A]", "/a/"), Song("/a/1.mp3", "Eins", 1), Song("/a/2.mp3", "Zwei", 2),
          Label("[B]", "/b/"), Song("/b/1.mp3", "Eins", 1)},
         CopyLayout::OneFolder,
         {"/001 Eins.mp3", "/002 Zwei.mp3", "/003 Eins.mp3"}},
        {"no numbering: the place in the list, padded",
         "/",
         {Song("/x/b.mp3", "B", 0), Song("/x/a.mp3", "A", 0)},
         CopyLayout::OneFolder,
         {"/001 B.mp3", "/002 A.mp3"}},
        {"no headings in the folders layout: the source's folders all the same",
         "/x/",
         {Song("/x/b.mp3", "B", 1), Song("/x/y/a.mp3", "A", 2)},
         CopyLayout::Folders,
         {"/001 B.mp3", "02 y/002 A.mp3"}},
        {"the source folder's songs after another folder's: a folder of their own, so that "
         "the player plays them after it",
         "/Musik/",
         {Label("[a]", "/Musik/a/"), Song("/Musik/a/x.mp3", "X", 1), Label("[Musik]", "/Musik/"),
          Song("/Musik/b.mp3", "B", 2)},
         CopyLayout::Folders,
         {"01 a/001 X.mp3", "02 Musik/002 B.mp3"}},
        {"the heading's text never names a folder",
         "/home/u/Musik/",
         {Label("1. [Abba] /home/u/Musik/Abba/ (0:07)", "/home/u/Musik/Abba/"),
          Song("/home/u/Musik/Abba/x.mp3", "X", 1)},
         CopyLayout::Folders,
         {"01 Abba/001 X.mp3"}},
        {"titles whose safe names collide keep both, told apart by their numbers",
         "/",
         {Song("/x/1.mp3", "a?b", 1), Song("/x/2.mp3", "a*b", 2), Song("/x/3.mp3", "A_B", 3)},
         CopyLayout::OneFolder,
         {"/001 a_b.mp3", "/002 a_b.mp3", "/003 A_B.mp3"}},
        {"unsafe folder names",
         "/cd/",
         {Label("[AC]", "/cd/AC:DC Live?/"), Song("/cd/AC:DC Live?/t.mp3", "T.N.T.", 1),
          Song("/cd/Gr\xFC\xDF"
               "e/a.mp3",
               "A", 2)},
         CopyLayout::Folders,
         {"01 AC_DC Live_/001 T.N.T.mp3", "02 Grüße/002 A.mp3"}},
        {"a folder of exactly 255 songs stays whole", "/",
         Joined<ListLine>({{Label("[A]", "/a/")}, Songs("/a/", 1, 255)}), CopyLayout::Folders,
         Placed("01 a", 1, 255)},
        {"256 songs: the last in a second part, the parts numbered after the folder's number", "/",
         Joined<ListLine>({{Label("[A]", "/a/")}, Songs("/a/", 1, 256)}), CopyLayout::Folders,
         Joined<std::string>({Placed("01.1 a", 1, 255), Placed("01.2 a", 256, 256)})},
        {"300 songs between two folders: 255 and 45; the next folder keeps its number", "/",
         Joined<ListLine>({{Label("[A]", "/a/"), Song("/a/x.mp3", "S", 1), Label("[B]", "/b/")},
                           Songs("/b/", 2, 300),
                           {Label("[C]", "/c/"), Song("/c/x.mp3", "S", 302)}}),
         CopyLayout::Folders,
         Joined<std::string>({Placed("01 a", 1, 1), Placed("02.1 b", 2, 256),
                              Placed("02.2 b", 257, 301), Placed("03 c", 302, 302)})},
        {"a folder heading the list twice is split as one, its songs counted over both", "/",
         Joined<ListLine>({{Label("[A]", "/a/")},
                           Songs("/a/", 1, 200),
                           {Label("[B]", "/b/"), Song("/b/x.mp3", "S", 201), Label("[A]", "/a/")},
                           Songs("/a/", 202, 100)}),
         CopyLayout::Folders,
         Joined<std::string>({Placed("01.1 a", 1, 200), Placed("02 b", 201, 201),
                              Placed("01.1 a", 202, 256), Placed("01.2 a", 257, 301)})},
        {"ten parts and more: the part's number padded, so that the parts sort in order", "/",
         Joined<ListLine>({{Label("[A]", "/a/")}, Songs("/a/", 1, 2551)}), CopyLayout::Folders,
         elevenParts},
        {"more than 255 songs of the source folder: in parts named by their numbers", "/",
         Joined<ListLine>({Songs("/", 1, 300), {Label("[A]", "/a/"), Song("/a/x.mp3", "S", 301)}}),
         CopyLayout::Folders,
         Joined<std::string>(
             {Placed("001-255", 1, 255), Placed("256-300", 256, 300), Placed("02 a", 301, 301)})},
    };
    for (const Case& c : cases) {
        // Each case builds its own list, with the default number width of 3.
        const HandList list(c.lines);
        // The whole placement list is compared, so both the order and the count of songs must
        // match.
        EXPECT_EQ(Placed(PlanNumberedCopy(list.preview(), c.source, c.layout)), c.expected)
            << c.what;
    }
}

// 600 songs in one folder split into parts of 255, 255 and 90, named by the range of song numbers.
// Songs are indexed from 0, so index 254 is the last song of part 0, and index 255, song 256,
// opens part 1.
TEST(NumberedCopyPlan, OneFolderSplitsAfter255Songs) {
    std::vector<ListLine> lines;
    for (int i = 1; i <= 600; ++i) {
        lines.push_back(Song("/x/" + std::to_string(i) + ".mp3", "S", i));
    }
    const HandList list(lines);
    const CopyPlan plan = PlanNumberedCopy(list.preview(), "/x/", CopyLayout::OneFolder);
    EXPECT_EQ(plan.folders, (std::vector<std::string>{"001-255", "256-510", "511-600"}));
    ASSERT_EQ(plan.songs.size(), 600u);
    EXPECT_EQ(plan.songs[254].folder, 0);
    EXPECT_EQ(plan.songs[255].folder, 1);
    EXPECT_EQ(plan.songs[255].name, "256 S.mp3");
    EXPECT_EQ(plan.songs[599].folder, 2);
}

}  // namespace
}  // namespace spurfix::exporting
