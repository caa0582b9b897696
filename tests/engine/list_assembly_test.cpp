/*
 * Drives BuildPreview over small hand-made scan lists and checks the flattened preview against the
 * folder headings and numbered song titles it must give. Most cases start from Defaults and change
 * one option, so each expectation differs from the worked example in one way. Flatten turns a
 * PreviewList into pairs of text and kind, and on the way checks that each line's reported length,
 * number and title agree with its text. The later suites use a generated reading of 36,951 lines
 * to test stopping through a Progress, and they compare ListedSongLines with the song lines of a
 * full build.
 */
#include "engine/list_assembly.h"

#include <gtest/gtest.h>

#include "engine/name_rules.h"
#include "engine/song_line.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>
#include <vector>

namespace spurfix {
namespace {

using Lines = std::vector<std::pair<std::string, EntryKind>>;
// Short names keep the expected line tables readable: L for a folder heading, F for a song line.
constexpr EntryKind L = EntryKind::DirectoryLabel;
constexpr EntryKind F = EntryKind::File;

// Appends each line as given; folder lines end in '/', as the walk writes them, and the rest are
// files.
ScanList MakeScanList(std::initializer_list<std::string_view> lines) {
    ScanList list;
    for (std::string_view line : lines) {
        list.append(line);
    }
    return list;
}

// The lines as a reader sees them; the length a line reports agrees with its text, and a
// file line's number and title put together give its text.
Lines Flatten(const PreviewList& preview) {
    Lines lines;
    std::string scratch;
    for (size_t i = 0; i < preview.size(); ++i) {
        lines.emplace_back(std::string(preview.text(i)), preview.kind(i));
        EXPECT_EQ(preview.textLength(i), lines.back().first.size()) << lines.back().first;
        if (preview.kind(i) == EntryKind::File) {
            const int32_t number = preview.number(i);
            // A number of 0 stands for numbering off and adds no prefix. Otherwise the number is
            // padded with zeros to the list's width, so 2 at width 3 gives "002 - ".
            const std::string numberText =
                number > 0 ? PadLeft(number, preview.numberWidth(), '0') + " - " : "";
            EXPECT_EQ(numberText + std::string(preview.title(i, scratch)), lines.back().first);
        }
    }
    return lines;
}

// Every extension starts checked; the tests that uncheck one rely on mp3 being entry 0.
ListOptions Defaults() {
    ListOptions options;
    for (const char* extension : {"mp3", "wav", "jpg", "jpeg", "mpg", "avi"}) {
        options.allowedExtensions.push_back({extension, true});
    }
    return options;
}

// Holds one de_DE collator and the worked example, so the tests differ only in scan list, file
// count and options.
class ListAssembly : public ::testing::Test {
  protected:
    // filesFound is passed on as the reading's file count, which sets the number width (see
    // NumberWidthFollowsTheFileCountOfTheReading).
    Lines build(const ScanList& scan, int32_t filesFound, const ListOptions& options) const {
        return Flatten(BuildPreview(scan, filesFound, options, collator_));
    }
    // The worked example: a reading of four files.
    Lines example(const ListOptions& options) const { return build(example_, 4, options); }

    platform::Collator collator_{"de_DE"};
    // Eight lines with four files (Hit, Intro, Song, cover.jpg). Pop holds only a sub-folder, Leer
    // holds nothing, and Rock has a cover image beside two songs.
    ScanList example_ = MakeScanList({"/E/Pop/", "/E/Pop/Live/", "/E/Pop/Live/03_Hit.mp3",
                                      "/E/Rock/", "/E/Rock/01 - Intro.mp3", "/E/Rock/02 - Song.MP3",
                                      "/E/Rock/cover.jpg", "/E/Leer/"});
};

// Pop and Leer get no heading because they hold no listed file. cover.jpg is dropped by the
// default filter, and track prefixes and extensions are cut. Numbers run on across folders: 001 in
// Live, 002 and 003 in Rock.
TEST_F(ListAssembly, WorkedExampleWithTheDefaults) {
    EXPECT_EQ(example(Defaults()), (Lines{{"[Live]", L},
                                          {"001 - Hit", F},
                                          {"[Rock]", L},
                                          {"002 - Intro", F},
                                          {"003 - Song", F}}));
}

TEST_F(ListAssembly, WorkedExampleVariations) {
    struct Variation {
        const char* what;
        void (*change)(ListOptions&);
        Lines expected;
    };
    // Each row changes one option of Defaults; its expected lines show that option's effect alone
    // on the worked example.
    const Variation variations[] = {
        {"numbering per folder",
         [](ListOptions& o) { o.countPerFolder = true; },
         {{"[Live]", L}, {"001 - Hit", F}, {"[Rock]", L}, {"001 - Intro", F}, {"002 - Song", F}}},
        {"sort off",
         [](ListOptions& o) { o.sort = false; },
         {{"[Live]", L},
          {"001 - Hit", F},
          {"[Rock]", L},
          {"002 - Intro", F},
          {"003 - Song", F},
          {"[Leer]", L}}},
        {"labels off",
         [](ListOptions& o) { o.folderLabels = false; },
         {{"001 - Hit", F}, {"002 - Intro", F}, {"003 - Song", F}}},
        {"all files",
         [](ListOptions& o) { o.filter = FileFilter::AllFiles; },
         {{"[Live]", L},
          {"001 - Hit", F},
          {"[Rock]", L},
          {"002 - Intro", F},
          {"003 - Song", F},
          {"004 - cover", F}}},
        {"chosen extensions: jpg only",
         [](ListOptions& o) {
             // Entry 0 is mp3, so only wav, jpg, jpeg, mpg and avi stay checked, and cover.jpg is
             // the one file left.
             o.filter = FileFilter::ChosenExtensions;
             o.allowedExtensions[0].checked = false;
         },
         {{"[Rock]", L}, {"001 - cover", F}}},
        {"numbering off",
         [](ListOptions& o) { o.numbering = false; },
         {{"[Live]", L}, {"Hit", F}, {"[Rock]", L}, {"Intro", F}, {"Song", F}}},
        {"extension kept",
         [](ListOptions& o) { o.withoutExtension = false; },
         {{"[Live]", L},
          {"001 - Hit.mp3", F},
          {"[Rock]", L},
          {"002 - Intro.mp3", F},
          {"003 - Song.MP3", F}}},
        {"track numbers kept",
         [](ListOptions& o) { o.withoutTrackNumber = false; },
         {{"[Live]", L},
          {"001 - 03_Hit", F},
          {"[Rock]", L},
          {"002 - 01 - Intro", F},
          {"003 - 02 - Song", F}}},
        {"just the title",
         [](ListOptions& o) {
             // With track numbers kept, justTitle still cuts "01 - Intro" to "Intro" at its " - ".
             // "03_Hit" has no " - " and stays whole.
             o.withoutTrackNumber = false;
             o.justTitle = true;
         },
         {{"[Live]", L},
          {"001 - 03_Hit", F},
          {"[Rock]", L},
          {"002 - Intro", F},
          {"003 - Song", F}}},
    };
    for (const Variation& v : variations) {
        ListOptions options = Defaults();
        v.change(options);
        EXPECT_EQ(example(options), v.expected) << v.what;
    }
}

// Only the upper-case %NAME% and %PFAD% are placeholders. Lower case and an unclosed "%NAME" pass
// as text, every occurrence is replaced, and an empty template still gives a heading line.
TEST_F(ListAssembly, LabelTemplates) {
    const ScanList scan = MakeScanList({"/E/Pop/Live/", "/E/Pop/Live/a.mp3"});
    struct TemplateCase {
        std::string labelTemplate;
        std::string expected;
    };
    const TemplateCase cases[] = {
        {"%NAME% (%PFAD%)", "Live (/E/Pop/Live/)"},
        {"Ordner", "Ordner"},
        {"%name%", "%name%"},
        {"", ""},
        {"%NAME%%NAME%", "LiveLive"},
        {"%PFAD%%NAME", "/E/Pop/Live/%NAME"},
    };
    for (const TemplateCase& c : cases) {
        ListOptions options = Defaults();
        options.labelTemplate = c.labelTemplate;
        EXPECT_EQ(build(scan, 1, options), (Lines{{c.expected, L}, {"001 - a", F}}))
            << c.labelTemplate;
    }
}

// The name goes in first and the result is then searched for %PFAD%. So a folder literally named
// "%PFAD%" yields "[%PFAD%]", which then becomes its path.
TEST_F(ListAssembly, PlaceholderArrivingWithTheFolderNameIsReplacedByThePath) {
    const ScanList scan = MakeScanList({"/E/%PFAD%/", "/E/%PFAD%/a.mp3"});
    ListOptions options = Defaults();
    options.labelTemplate = "[%NAME%]";
    EXPECT_EQ(build(scan, 1, options)[0].first, "[/E/%PFAD%/]");
}

// 999 files need three digits and 1000 need four; a count of 0 still gives three, the least width
// seen here.
TEST_F(ListAssembly, NumberWidthFollowsTheFileCountOfTheReading) {
    const ScanList scan = MakeScanList({"/E/a.mp3", "/E/b.mp3"});
    ListOptions options = Defaults();
    options.folderLabels = false;
    EXPECT_EQ(build(scan, 999, options)[0].first, "001 - a");
    EXPECT_EQ(build(scan, 1000, options)[1].first, "0002 - b");
    EXPECT_EQ(build(scan, 0, options)[0].first, "001 - a");
}

TEST_F(ListAssembly, NumbersHaveNoGapsAndOutgrowTheWidth) {
    ScanList scan;
    for (int i = 0; i < 1005; ++i) {
        // Odd i gives an mp3 and even i an ogg, which the default filter drops. So 502 of the 1005
        // lines are songs, numbered 001 to 502 with no gap for the dropped ones, and lines[200] is
        // the 201st song.
        scan.append("/E/" + std::to_string(i) + (i % 2 ? " x.mp3" : " y.ogg"));
    }
    ListOptions options = Defaults();
    options.sort = false;
    const Lines lines = build(scan, 100, options);
    ASSERT_EQ(lines.size(), 502U);
    EXPECT_EQ(lines.front().first, "001 - x");
    EXPECT_EQ(lines.back().first, "502 - x");
    EXPECT_EQ(lines[200].first, "201 - x");
}

// ".mp3" has no name before its extension and "123.mp3" is all track number, so both titles come
// out empty. Yet each keeps its line and number.
TEST_F(ListAssembly, EmptyNamesStillGiveALine) {
    const ScanList scan = MakeScanList({"/E/M/.mp3", "/E/M/123.mp3"});
    ListOptions options = Defaults();
    options.folderLabels = false;
    EXPECT_EQ(build(scan, 2, options), (Lines{{"001 - ", F}, {"002 - ", F}}));
    options.numbering = false;
    EXPECT_EQ(build(scan, 2, options), (Lines{{"", F}, {"", F}}));
}

TEST_F(ListAssembly, ChosenExtensionsIgnoreCaseAndNeverMatchALeadingFullStop) {
    const ScanList scan = MakeScanList({"/E/a.wav", "/E/b.WAV", "/E/c.Wav", "/E/d.ogg", "/E/e.ÄÖ"});
    ListOptions options = Defaults();
    options.folderLabels = false;
    options.numbering = false;
    options.filter = FileFilter::ChosenExtensions;
    // "WAV" matches wav in any case and "äö" matches "ÄÖ". ".ogg", with its leading full stop,
    // matches nothing, so d.ogg is dropped.
    options.allowedExtensions = {{"WAV", true}, {".ogg", true}, {"äö", true}};
    EXPECT_EQ(build(scan, 5, options), (Lines{{"a", F}, {"b", F}, {"c", F}, {"e", F}}));
    // The first equal entry decides, checked or not.
    options.allowedExtensions = {{"wav", false}, {"WAV", true}};
    EXPECT_TRUE(build(scan, 5, options).empty());
}

// A song after a sub-folder's lines stands under its own folder's heading again, and
// counts on with its own folder.
TEST_F(ListAssembly, SortedFileAfterASubfolderStandsUnderItsOwnFolder) {
    // Ignoring case, a < B < c, so the sorted order puts sub-folder B between M's two files, and
    // M's heading must come again before c.
    const ScanList scan =
        MakeScanList({"/E/M/", "/E/M/a.mp3", "/E/M/B/", "/E/M/B/x.mp3", "/E/M/c.mp3"});
    EXPECT_EQ(
        build(scan, 3, Defaults()),
        (Lines{
            {"[M]", L}, {"001 - a", F}, {"[B]", L}, {"002 - x", F}, {"[M]", L}, {"003 - c", F}}));
    ListOptions perFolder = Defaults();
    perFolder.countPerFolder = true;
    EXPECT_EQ(
        build(scan, 3, perFolder),
        (Lines{
            {"[M]", L}, {"001 - a", F}, {"[B]", L}, {"001 - x", F}, {"[M]", L}, {"002 - c", F}}));
    // An empty sub-folder in between leaves no heading, so none has to come again.
    const ScanList empty = MakeScanList({"/E/M/", "/E/M/a.mp3", "/E/M/B/", "/E/M/c.mp3"});
    // Empty B gets no heading, so c follows a under the same [M] and counts on to 002.
    EXPECT_EQ(build(empty, 2, perFolder), (Lines{{"[M]", L}, {"001 - a", F}, {"002 - c", F}}));
}

TEST_F(ListAssembly, SortingIgnoresCaseAndKeepsUmlautsWithTheirLetters) {
    const ScanList scan = MakeScanList({"/E/zebra.mp3", "/E/Äpfel.mp3", "/E/birne.mp3",
                                        "/E/Apfel.mp3", "/E/Öl.mp3", "/E/orange.mp3"});
    ListOptions options = Defaults();
    options.folderLabels = false;
    options.numbering = false;
    // In de_DE order, case is ignored, Ä sorts beside A and Ö beside O, and the plain Apfel comes
    // before Äpfel.
    EXPECT_EQ(
        build(scan, 6, options),
        (Lines{{"Apfel", F}, {"Äpfel", F}, {"birne", F}, {"Öl", F}, {"orange", F}, {"zebra", F}}));
}

// Names without a full stop: the extension and the cut come from the file's own name,
// never from a folder of its path.
TEST_F(ListAssembly, ExtensionComesFromTheFileNameOnly) {
    // README and Liesmich have no full stop in their own names, and the ".mp3" of Album.mp3 and
    // the ".0" of v1.0 must not count. With the default filter only Track.mp3 is listed; with all
    // files the other two keep their whole names.
    const ScanList scan = MakeScanList(
        {"/E/Album.mp3/", "/E/Album.mp3/README", "/E/Album.mp3/Track.mp3", "/E/v1.0/Liesmich"});
    ListOptions options = Defaults();
    options.folderLabels = false;
    options.sort = false;
    EXPECT_EQ(build(scan, 3, options), (Lines{{"001 - Track", F}}));
    options.filter = FileFilter::AllFiles;
    EXPECT_EQ(build(scan, 3, options),
              (Lines{{"001 - README", F}, {"002 - Track", F}, {"003 - Liesmich", F}}));
}

TEST_F(ListAssembly, LineBreaksInNamesBecomeSpaces) {
    const ScanList scan = MakeScanList({"/E/Neue\nZeile/", "/E/Neue\nZeile/01 A\r\nB.mp3"});
    ListOptions options = Defaults();
    options.labelTemplate = "[%NAME%]\n";
    // Each CR and each LF becomes one space, so "\r\n" gives two spaces and the template's
    // trailing newline gives a trailing space.
    EXPECT_EQ(build(scan, 1, options), (Lines{{"[Neue Zeile] ", L}, {"001 - A  B", F}}));
}

TEST_F(ListAssembly, BytesThatAreNotUtf8PassUnchanged) {
    const ScanList scan = MakeScanList({"/E/\xFC\xFF/", "/E/\xFC\xFF/01 Gr\xFC\xDF.MP3"});
    // Bytes that are not valid UTF-8 reach heading and title as they were, and the upper-case
    // extension is still cut.
    EXPECT_EQ(build(scan, 1, Defaults()), (Lines{{"[\xFC\xFF]", L}, {"001 - Gr\xFC\xDF", F}}));
}

TEST_F(ListAssembly, EmptyScanListGivesEmptyPreview) {
    // No lines and a file count of 0 give no lines, not even a heading.
    EXPECT_TRUE(build(ScanList{}, 0, Defaults()).empty());
}

}  // namespace
}  // namespace spurfix

namespace spurfix {
namespace {

// The list keeps number and title apart: a title that begins like a number stays a title.
TEST(PreviewListParts, NumberAndTitleComeFromTheListNotFromItsText) {
    // With track numbers kept, "2001 - Odyssee" looks like a numbered line. Yet number() gives 0
    // without numbering and 1 with it, taken from the list and not parsed from the text.
    const ScanList scan = MakeScanList({"/M/2001 - Odyssee.mp3", "/M/Hit\nRemix.mp3"});
    const platform::Collator collator("de_DE");
    ListOptions options = Defaults();
    options.withoutTrackNumber = false;
    std::string scratch;
    for (const bool numbering : {false, true}) {
        options.numbering = numbering;
        const PreviewList preview = BuildPreview(scan, 2, options, collator);
        ASSERT_EQ(preview.size(), 2U);
        EXPECT_EQ(preview.number(0), numbering ? 1 : 0);
        EXPECT_EQ(preview.title(0, scratch), "2001 - Odyssee");
        EXPECT_EQ(preview.number(1), numbering ? 2 : 0);
        EXPECT_EQ(preview.title(1, scratch), "Hit Remix");
    }
}

}  // namespace
}  // namespace spurfix

namespace spurfix {
namespace {

// Thousands of placeholders over many folders: each heading is cut at 4,096 bytes, never
// inside a character, and ends in "…"; a heading within the limit stays whole.
TEST(LongHeadings, AreCutWithAnEllipsisInsteadOfGrowingWithoutEnd) {
    // 200 folders with one song each, so every heading is built and cut on its own.
    ScanList scan;
    for (int folder = 0; folder < 200; ++folder) {
        const std::string path = "/cd/Ordner mit Ümlaut " + std::to_string(folder) + "/";
        scan.append(path);
        scan.append(path, "01 - Lied.mp3");
    }
    const platform::Collator collator("de_DE");
    ListOptions options = Defaults();
    options.labelTemplate.clear();
    // 5461 copies of the six-byte placeholder make a template of 32,766 bytes. Each copy is then
    // replaced by a path of 25 bytes or more, far beyond the 4,096-byte limit.
    for (int i = 0; i < 5461; ++i) {
        options.labelTemplate += "%PFAD%";
    }
    const PreviewList preview = BuildPreview(scan, 200, options, collator);
    std::string scratch;
    for (size_t i = 0; i < preview.size(); ++i) {
        if (preview.kind(i) == EntryKind::DirectoryLabel) {
            const std::string_view heading = preview.text(i, scratch);
            ASSERT_LE(heading.size(), 4096U);
            // A cut may fall a few bytes short of 4,096 rather than split a character such as the
            // two-byte Ü, but by no more than this bound.
            EXPECT_GE(heading.size(), 4090U);
            EXPECT_EQ(heading.substr(heading.size() - 3), "\xE2\x80\xA6");
            EXPECT_EQ(heading.substr(0, 10), "/cd/Ordner");
        }
    }
    options.labelTemplate = "[%NAME%]";
    // A short template on the same reading is untouched by the limit.
    EXPECT_EQ(BuildPreview(scan, 200, options, collator).text(0), "[Ordner mit Ümlaut 0]");
}

}  // namespace
}  // namespace spurfix

namespace spurfix {
namespace {

// A reading of some 40,000 entries, enough for the sort on two threads: artists with
// albums, listed in no order of their names, and one folder of 20,000 songs whose own
// sort in a player's order takes long.
ScanList GeneratedReading() {
    // 150 artists × (1 + 8 albums × 14 lines) give 16,950 lines; the big folder and its 20,000
    // songs bring the total to 36,951.
    ScanList scan;
    for (int artist = 0; artist < 150; ++artist) {
        const std::string artistFolder =
            "/cd/K\xc3\xbcnstler " + std::to_string((artist * 37) % 150) + "/";
        scan.append(artistFolder);
        for (int album = 0; album < 8; ++album) {
            const std::string albumFolder =
                artistFolder + "Album " + std::to_string((album * 3) % 8) + "/";
            scan.append(albumFolder);
            for (int track = 1; track <= 12; ++track) {
                scan.append(albumFolder, std::to_string((track * 5) % 13) + " - Lied.mp3");
            }
            scan.append(albumFolder, "cover.jpg");
        }
    }
    scan.append("/cd/Alles/");
    for (int song = 0; song < 20000; ++song) {
        scan.append("/cd/Alles/", "Lied " + std::to_string((song * 7919) % 20000) + ".mp3");
    }
    return scan;
}

// Records what a build reports, and asks it to stop from the `stopAt`-th report on.
class StopAfter : public Progress {
  public:
    explicit StopAfter(uint64_t stopAt) : stopAt_(stopAt) {}
    void report(uint64_t done, uint64_t total) override {
        reports.emplace_back(done, total);
        count_.store(reports.size());
    }
    // count_ is atomic, so a stopRequested call on any thread sees the reports counted so far. A
    // stopAt of the largest uint64_t never stops.
    [[nodiscard]] bool stopRequested() const override { return count_.load() >= stopAt_; }

    std::vector<std::pair<uint64_t, uint64_t>> reports;

  private:
    uint64_t stopAt_;
    std::atomic<uint64_t> count_{0};
};

// One way of building: play order, sorting, the file system name passed with the source, and the
// heading template. %DAUER% in the template brings in the folders' playing times.
struct StopCase {
    const char* what;
    PlayOrder order;
    bool sort;
    const char* fileSystem;
    const char* labelTemplate;
};

class BuildStops : public ::testing::TestWithParam<StopCase> {
  protected:
    void SetUp() override {
        options_ = Defaults();
        options_.order = GetParam().order;
        options_.sort = GetParam().sort;
        options_.labelTemplate = GetParam().labelTemplate;
        options_.showPlayingTimes = true;
        // songs_ holds one SongInfo for each line ListedSongLines picks out, every one 185,000 ms
        // long, so %DAUER% headings have times to add up.
        songs_.lines = ListedSongLines(scan_, options_);
        songs_.songs.assign(songs_.lines.size(), SongInfo{});
        for (SongInfo& song : songs_.songs) {
            song.milliseconds = 185000;
        }
    }
    PreviewList build(Progress* progress, ListFacts* facts) const {
        // The file count passed is the scan list's size, folder lines included; "/cd/" is the
        // prefix every generated line starts with.
        return BuildPreview(scan_, static_cast<int32_t>(scan_.size()), options_, collator_,
                            {"/cd/", GetParam().fileSystem}, facts, &songs_, progress);
    }

    platform::Collator collator_{"de_DE"};
    ScanList scan_ = GeneratedReading();
    ListOptions options_;
    SongInfoTable songs_;
};

// A build that is not stopped gives the same list as one without progress. It reports
// its way from 0 to the scan list's size, and within each phase (the order, the lines,
// the folders' playing times) again and again: a phase that did not look for the stop
// would report nothing within its share.
TEST_P(BuildStops, AnUnstoppedBuildGivesTheSameListAndReportsInEveryPhase) {
    ListFacts plainFacts;
    const Lines plain = Flatten(build(nullptr, &plainFacts));
    // A stop point no report count reaches, so the build runs to its end while every report is
    // recorded.
    StopAfter progress(std::numeric_limits<uint64_t>::max());
    ListFacts facts;
    EXPECT_EQ(Flatten(build(&progress, &facts)), plain);
    EXPECT_EQ(facts.foldersWithSongs, plainFacts.foldersWithSongs);
    EXPECT_EQ(facts.mostSongsInAFolder, plainFacts.mostSongsInAFolder);
    ASSERT_FALSE(progress.reports.empty());
    const uint64_t total = scan_.size();
    EXPECT_EQ(progress.reports.back(), std::make_pair(total, total));
    // Reports may never go back, and each must give the scan list's size as its total.
    uint64_t before = 0;
    for (const auto& [done, reportedTotal] : progress.reports) {
        ASSERT_EQ(reportedTotal, total);
        ASSERT_GE(done, before) << "progress went back";
        before = done;
    }
    const bool ordered = GetParam().sort || GetParam().order != PlayOrder::AsRead;
    // For 36,951 lines, an ordered build ends its order phase at 18,475, and the lines run to
    // 36,951 − 18,476 / 10 = 35,104, leaving the rest to the folders' times. Unordered, the lines
    // start at 0 and end at 36,951 − 3,695 = 33,256.
    const uint64_t assembled = total - (total - (ordered ? total / 2 : 0)) / 10;
    std::vector<std::pair<uint64_t, uint64_t>> phases{{ordered ? total / 2 : 0, assembled}};
    if (ordered) {
        // The order in two halves: the sort's comparisons lie in the second.
        phases.emplace_back(0, total / 4);
        phases.emplace_back(total / 4, total / 2);
    }
    // Only templates with %DAUER% have a times phase to check.
    if (std::string_view(GetParam().labelTemplate).find("%DAUER%") != std::string_view::npos) {
        phases.emplace_back(assembled, total);
    }
    for (const auto& phase : phases) {
        const auto from = phase.first;
        const auto to = phase.second;
        // Each phase must hold at least 8 reports strictly inside its bounds.
        EXPECT_GE(
            std::count_if(progress.reports.begin(), progress.reports.end(),
                          [from, to](const auto& r) { return r.first > from && r.first < to; }),
            8)
            << "reports within " << from << " to " << to;
    }
}

// A stop asked for at several moments ends the build at the very report that saw it,
// with nothing of the list and the facts as they were.
TEST_P(BuildStops, AStopAtAnyMomentEndsTheBuildWithNothing) {
    // A first run counts the reports of a full build, so the stop points below can be spread over
    // all of them.
    StopAfter counting(std::numeric_limits<uint64_t>::max());
    (void)build(&counting, nullptr);
    const uint64_t reports = counting.reports.size();
    ASSERT_GE(reports, 20U);
    // Stops at the first report, at each fifth of the run, and at the second-last and last
    // reports.
    std::vector<uint64_t> stops{
        1, reports / 5, reports * 2 / 5, reports * 3 / 5, reports * 4 / 5, reports - 1, reports};
    // Where a sort's comparisons begin, its other half has just started on a thread of its
    // own: a stop seen there must end that half too.
    const uint64_t comparisonsBegin = scan_.size() / 2 / 8;
    // For 36,951 lines comparisonsBegin is 18,475 / 8 = 2,309; each report with that done value
    // adds a stop right at it.
    for (uint64_t i = 0; i < reports; ++i) {
        if (counting.reports[i].first == comparisonsBegin) {
            stops.push_back(i + 1);
        }
    }
    for (const uint64_t stopAt : stops) {
        StopAfter progress(stopAt);
        ListFacts facts;
        // -7 is a value no build writes, so finding it afterwards shows that the stopped build
        // left the facts alone.
        facts.mostSongsInAFolder = -7;
        EXPECT_THROW((void)build(&progress, &facts), Stopped) << stopAt << " of " << reports;
        // No report may follow the one that saw the stop.
        EXPECT_EQ(progress.reports.size(), stopAt);
        EXPECT_EQ(facts.mostSongsInAFolder, -7) << "facts of a stopped build";
    }
}

// `what` becomes the test name. The four cases cover sorted and unsorted builds, three play
// orders, two file systems, and headings with and without %DAUER%.
INSTANTIATE_TEST_SUITE_P(
    EveryPhase, BuildStops,
    ::testing::Values(StopCase{"sorted", PlayOrder::AsRead, true, "ext4", "[%NAME%]"},
                      StopCase{"as_read_with_folder_times", PlayOrder::AsRead, false, "ext4",
                               "[%NAME% %DAUER%]"},
                      StopCase{"folder_by_folder_to_burn", PlayOrder::FolderByFolder, true, "ext4",
                               "[%NAME% %DAUER%]"},
                      StopCase{"level_by_level_from_a_disc", PlayOrder::LevelByLevel, true,
                               "iso9660", "[%NAME%]"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.what); });

// The songs whose tags a list needs are known without building the list.
TEST(ListedSongLines, AreTheSongsOfTheListBuiltWithoutTags) {
    const platform::Collator collator("de_DE");
    const ScanList scan = GeneratedReading();
    // Edge cases for the filters: an empty line, a bare ".mp3", upper-case extensions, a file
    // without an extension, a folder named like an mp3, and a double extension.
    const ScanList odd = MakeScanList({"/E/", "", "/E/.mp3", "/E/a.MP3", "/E/b.Jpg", "/E/c",
                                       "/E/d.mp3/", "/E/d.mp3/e.wav", "/E/f.mp3.txt"});
    ListOptions options = Defaults();
    for (const FileFilter filter :
         {FileFilter::Mp3Only, FileFilter::AllFiles, FileFilter::ChosenExtensions}) {
        options.filter = filter;
        for (const ScanList* list : {&scan, &odd}) {
            // Checked for every filter on both lists, with 100 as the file count.
            EXPECT_EQ(ListedSongLines(*list, options),
                      SongLinesOf(BuildPreview(*list, 100, options, collator)))
                << static_cast<int>(filter);
        }
    }
}

}  // namespace
}  // namespace spurfix
