#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/directory_walk.h"
#include "engine/line_list.h"
#include "engine/list_assembly.h"
#include "engine/list_options.h"
#include "engine/preview_list.h"
#include "engine/song_info.h"
#include "export/numbered_copy.h"
#include "export/output_table.h"
#include "platform/disc_records.h"
#include "platform/mount_type.h"
#include "work/progress.h"

namespace spurfix::core {

// The state of the reading: 0 before the first, 2 while one runs, 3 once a stop is
// requested, 1 after one has ended (completely or by a stop).
enum class ReadingState : int16_t { NotRead = 0, Ended = 1, Running = 2, StopRequested = 3 };

// The output chosen, and how a copy or an image lays out its songs.
struct OutputOptions {
    exporting::OutputKind kind = exporting::OutputKind::TextList;
    exporting::CopyLayout layout = exporting::CopyLayout::Folders;
    // The copy's and the image's songs get tags older players read ("Für ältere Spieler
    // aufbereiten").
    bool forOldPlayers = false;
};

// Songs' facts read for a list, ready to join those the job knows.
struct SongFactsReading {
    SongInfoTable table;
    bool withTimes = false;
    bool withChecks = false;
    bool replacesKnown = false;  // what was read without times or checks is read again with them
};

// A list ready to take the job's place.
struct BuiltList {
    PreviewList lines;
    ListFacts facts;
};

// One job from the source to the outputs: the source, the reading and what it found,
// every option of the list and of the output, the songs' facts, the finished list and
// its export. The window and the command line each drive one; neither keeps any of this.
//
// Long work comes in two kinds of calls. read() changes the job on the caller's thread;
// nothing else may touch the job meanwhile but stopReading(). The others are const and
// leave the job as it is while they run (a window may go on showing the list), and their
// result is taken in afterwards with a second call on the job's own thread:
// readMissingSongFacts() then addSongFacts(), makeList() then setList(). buildList() does
// all of it for a caller that has one thread.
class Job {
  public:
    Job();
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The source: a folder or a medium's mount point, absolute, as bytes.
    void setSource(std::string folder);
    [[nodiscard]] const std::string& source() const { return source_; }
    // Whether the source can be opened as a folder now: a reading of one that cannot
    // would end with nothing and look like a success.
    [[nodiscard]] bool sourceCanBeOpened() const;

    // Reads the source into the scan list on the caller's thread, replacing the last
    // reading and everything made from it. `progress` hears the files found and the
    // folders (reportSecond) and can stop it, as stopReading() can; `trace` hears the
    // folders entered. True when it ended without a stop; what was read stays either way.
    bool read(Progress& progress, WalkTrace* trace = nullptr);
    // For a caller that runs read() on another thread: the reading runs from now, so that
    // its state says so at once and a stop asked before read() begins is kept.
    void announceReading();
    // From any thread: the running reading ends at its next look.
    void stopReading();
    [[nodiscard]] ReadingState readingState() const { return state_.load(); }
    // The folder the scan list was read from, ending in "/"; empty before a reading.
    [[nodiscard]] const std::string& readSource() const { return readSource_; }
    [[nodiscard]] const ScanList& scanList() const { return scanList_; }
    [[nodiscard]] const WalkCounts& counts() const { return counts_; }
    // Forgets the reading and all made from it; the options and the source stay.
    void forgetReading();

    [[nodiscard]] ListOptions& options() { return options_; }
    [[nodiscard]] const ListOptions& options() const { return options_; }
    [[nodiscard]] OutputOptions& output() { return output_; }
    [[nodiscard]] const OutputOptions& output() const { return output_; }

    // Whether a list with the options shows tags or times that are not read yet.
    [[nodiscard]] bool songFactsMissing() const;
    // Reads them; nothing where the reading was stopped.
    [[nodiscard]] std::optional<SongFactsReading> readMissingSongFacts(Progress& progress) const;
    void addSongFacts(SongFactsReading reading);

    // The list with the options and the songs' facts known; throws Stopped.
    [[nodiscard]] BuiltList makeList(Progress& progress) const;
    void setList(BuiltList list);
    // Reads the missing facts and builds the list; false where it was stopped.
    bool buildList(Progress& progress);
    [[nodiscard]] const PreviewList& list() const { return list_; }
    [[nodiscard]] const ListFacts& listFacts() const { return listFacts_; }
    // One line about the players' limits the list goes beyond and what its songs hold
    // that players stumble on (UTF-8), or "". `checkDetails` says where the check's
    // details are to be seen.
    [[nodiscard]] std::string playerHint(
        std::string_view checkDetails = "Details im Tooltip") const;
    // The check of the song on the list's line, or nullptr where it was not checked.
    [[nodiscard]] const SongCheck* songCheck(size_t line) const;
    void forgetList();

    // What the list is called on paper: the medium's label where a whole medium was
    // read, else the folder's name.
    [[nodiscard]] std::string heading() const;
    // Writes the list with the chosen output to `target`: a file, or a copy's folder.
    // Returns a remark for the user, or "": where a stop came after the last byte, the
    // remark says that the output is whole. Throws EInOutError, or Stopped.
    std::string write(const std::string& target, Progress& progress) const;

  private:
    void readDiscRecords(const platform::MountPlace& mount);
    // Throws where the file `target` is one of the list's songs.
    void refuseListedSongAsTarget(const std::string& target) const;
    // " N Lieder …; `checkDetails`." summing up the songs' checks, or "".
    [[nodiscard]] std::string songCheckSummary(std::string_view checkDetails) const;
    // The disc's records of the name tree the options choose; nullptr where none were read.
    [[nodiscard]] const platform::DiscRecords* discRecordsChosen() const;
    // Whether the disc read holds ISO 9660 records but no Joliet names.
    [[nodiscard]] bool withoutJoliet() const;
    // The songs' facts the list shows with the options; nullptr where it shows none.
    [[nodiscard]] const SongInfoTable* songFactsShown() const;

    std::string source_;
    std::atomic<ReadingState> state_{ReadingState::NotRead};
    std::string readSource_;
    std::string fileSystemType_;
    // A disc's own records of each name tree (Joliet, ISO 9660) where the disc could be
    // read, and the folder's path below its root.
    bool readFromDisc_ = false;
    std::optional<platform::DiscRecords> discRecords_[2];
    std::string discFolder_;
    ScanList scanList_;
    WalkCounts counts_;
    ListOptions options_;
    OutputOptions output_;
    SongInfoTable songFacts_;
    bool songFactsHaveTimes_ = false;
    bool songFactsHaveChecks_ = false;
    PreviewList list_;
    ListFacts listFacts_;
};

// The options the wizard starts with.
ListOptions DefaultListOptions();

}  // namespace spurfix::core
