#include "core/job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "engine/player_limits.h"
#include "engine/scan_line.h"
#include "engine/song_line.h"
#include "export/output_errors.h"
#include "platform/collation.h"
#include "platform/mount_type.h"
#include "platform/volume_label.h"
#include "tags/song_reading.h"

namespace spurfix::core {

namespace {

// The caller's progress, and the job's own stop beside it.
class ReadingProgress final : public Progress {
  public:
    ReadingProgress(Progress& progress, const std::atomic<ReadingState>& state)
        : progress_(progress), state_(state) {}
    void report(uint64_t done, uint64_t total) override { progress_.report(done, total); }
    void reportSecond(uint64_t done, uint64_t total) override {
        progress_.reportSecond(done, total);
    }
    [[nodiscard]] bool stopRequested() const override {
        return state_.load(std::memory_order_relaxed) == ReadingState::StopRequested ||
               progress_.stopRequested();
    }

  private:
    Progress& progress_;
    const std::atomic<ReadingState>& state_;
};

// The songs of both tables in one, ascending by line; `newer` holds no line of `older`.
SongInfoTable Merged(SongInfoTable older, SongInfoTable newer) {
    SongInfoTable merged;
    merged.lines.reserve(older.lines.size() + newer.lines.size());
    merged.songs.reserve(merged.lines.capacity());
    size_t a = 0;
    size_t b = 0;
    while (a < older.lines.size() || b < newer.lines.size()) {
        const bool fromOlder =
            b == newer.lines.size() || (a < older.lines.size() && older.lines[a] < newer.lines[b]);
        SongInfoTable& from = fromOlder ? older : newer;
        size_t& at = fromOlder ? a : b;
        merged.lines.push_back(from.lines[at]);
        merged.songs.push_back(std::move(from.songs[at]));
        ++at;
    }
    return merged;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

ListOptions DefaultListOptions() {
    ListOptions options;
    for (const char* extension : {"mp3", "wav", "jpg", "jpeg", "mpg", "avi"}) {
        options.allowedExtensions.push_back({extension, true});
    }
    return options;
}

Job::Job() : options_(DefaultListOptions()) {}

Job::~Job() = default;

void Job::setSource(std::string folder) {
    source_ = std::move(folder);
}

bool Job::sourceCanBeOpened() const {
    const int fd =
        source_.empty() ? -1 : ::open(source_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool Job::read(Progress& progress, WalkTrace* trace) {
    forgetReading();
    announceReading();
    readSource_ = source_;
    if (readSource_.empty() || readSource_.back() != '/') {
        readSource_.push_back('/');
    }
    const platform::MountPlace mount = platform::MountOf(readSource_);
    fileSystemType_ = mount.type;
    readDiscRecords(mount);
    ReadingProgress watched(progress, state_);
    counts_ = ReadSource(readSource_, scanList_, watched, trace);
    const bool complete = !watched.stopRequested();
    state_.store(ReadingState::Ended);
    return complete;
}

void Job::announceReading() {
    // A reading announced before, and maybe already asked to stop, stays as it is.
    ReadingState state = state_.load();
    while (state != ReadingState::Running && state != ReadingState::StopRequested &&
           !state_.compare_exchange_weak(state, ReadingState::Running)) {
    }
}

void Job::stopReading() {
    ReadingState running = ReadingState::Running;
    state_.compare_exchange_strong(running, ReadingState::StopRequested);
}

void Job::readDiscRecords(const platform::MountPlace& mount) {
    // A disc, mounted by the kernel or through FUSE: its records give the order within its
    // folders where its image or device can be read (a FUSE driver may not name it).
    readFromDisc_ = mount.type == "iso9660" || mount.type == "fuse.fuseiso";
    if (!readFromDisc_ || mount.source.empty() || mount.source.front() != '/' ||
        mount.mountPoint.empty()) {
        return;
    }
    // The folder's path below the mount point, links followed as the mount table has them.
    char* real = ::realpath(readSource_.c_str(), nullptr);
    if (real == nullptr) {
        return;
    }
    std::string folder = std::string(real) + "/";
    std::free(real);
    const std::string& top = mount.mountPoint;
    if (folder.compare(0, top.size(), top) != 0 ||
        (folder.size() > top.size() && folder[top.size()] != '/')) {
        return;
    }
    discFolder_ = folder.substr(std::min(folder.size(), top.size() + 1));
    platform::DiscTrees trees = platform::ReadDiscRecords(mount.source);
    discRecords_[0] = std::move(trees.joliet);
    discRecords_[1] = std::move(trees.iso9660);
}

const platform::DiscRecords* Job::discRecordsChosen() const {
    // A disc without Joliet names is read by every player through its ISO 9660 records.
    const auto& records =
        discRecords_[options_.nameTree == NameTree::Joliet && !withoutJoliet() ? 0 : 1];
    return records ? &*records : nullptr;
}

bool Job::withoutJoliet() const {
    return !discRecords_[0] && discRecords_[1];
}

void Job::forgetReading() {
    readFromDisc_ = false;
    discRecords_[0].reset();
    discRecords_[1].reset();
    discFolder_.clear();
    forgetList();
    songFacts_ = {};
    songFactsHaveTimes_ = false;
    songFactsHaveChecks_ = false;
    scanList_.clear();
    counts_ = {};
}

bool Job::songFactsMissing() const {
    const SongFactsWanted wanted = SongFactsFor(options_);
    if (!wanted.any()) {
        return false;
    }
    if ((wanted.times && !songFactsHaveTimes_) || (wanted.checks && !songFactsHaveChecks_)) {
        return true;
    }
    const std::vector<uint32_t> listed = ListedSongLines(scanList_, options_);
    return !std::includes(songFacts_.lines.begin(), songFacts_.lines.end(), listed.begin(),
                          listed.end());
}

std::optional<SongFactsReading> Job::readMissingSongFacts(Progress& progress) const {
    const SongFactsWanted wanted = SongFactsFor(options_);
    SongFactsReading result;
    if (!wanted.any()) {
        return result;
    }
    // What was read without times or checks is read again with them; a first reading
    // reads what the options want.
    const bool first = songFacts_.lines.empty();
    result.replacesKnown = !first && ((wanted.times && !songFactsHaveTimes_) ||
                                      (wanted.checks && !songFactsHaveChecks_));
    result.withTimes = first ? wanted.times : songFactsHaveTimes_ || wanted.times;
    result.withChecks = first ? wanted.checks : songFactsHaveChecks_ || wanted.checks;
    // The songs of the list are those of the list without tags, known without building it.
    const std::vector<uint32_t> listed = ListedSongLines(scanList_, options_);
    std::vector<uint32_t> missing;
    if (result.replacesKnown) {
        missing = listed;
    } else {
        std::set_difference(listed.begin(), listed.end(), songFacts_.lines.begin(),
                            songFacts_.lines.end(), std::back_inserter(missing));
    }
    if (missing.empty()) {
        return result;
    }
    tags::SongReading reading = tags::ReadSongs(
        scanList_, missing, tags::PartsOf(result.withTimes, result.withChecks), progress);
    if (!reading.complete) {
        return std::nullopt;
    }
    result.table = std::move(reading.table);
    return result;
}

void Job::addSongFacts(SongFactsReading reading) {
    if (reading.replacesKnown) {
        songFacts_ = {};
    }
    if (songFacts_.lines.empty()) {
        songFactsHaveTimes_ = reading.withTimes;
        songFactsHaveChecks_ = reading.withChecks;
    }
    if (!reading.table.lines.empty()) {
        songFacts_ = Merged(std::move(songFacts_), std::move(reading.table));
    }
}

const SongInfoTable* Job::songFactsShown() const {
    return SongFactsFor(options_).any() ? &songFacts_ : nullptr;
}

BuiltList Job::makeList(Progress& progress) const {
    const platform::Collator collator(platform::CollationLocaleFromEnvironment());
    progress.report(0, scanList_.size());
    BuiltList built;
    ListSource source(readSource_, fileSystemType_);
    source.discRecords = discRecordsChosen();
    source.discFolder = discFolder_;
    built.lines = BuildPreview(scanList_, counts_.files, options_, collator, source, &built.facts,
                               songFactsShown(), &progress);
    return built;
}

void Job::setList(BuiltList list) {
    list_ = std::move(list.lines);
    listFacts_ = list.facts;
}

bool Job::buildList(Progress& progress) {
    if (songFactsMissing()) {
        std::optional<SongFactsReading> facts = readMissingSongFacts(progress);
        if (!facts) {
            return false;
        }
        addSongFacts(std::move(*facts));
    }
    try {
        setList(makeList(progress));
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

std::string Job::playerHint(std::string_view checkDetails) const {
    // A song that cannot be copied goes before any limit: the copy and the image refuse it.
    const std::vector<uint32_t>& notFiles = counts_.notFiles;
    size_t listed = 0;
    std::string_view first;
    for (size_t i = 0; i < list_.size() && !notFiles.empty(); ++i) {
        if (list_.kind(i) == EntryKind::File &&
            std::binary_search(notFiles.begin(), notFiles.end(), list_.sourceLine(i))) {
            if (listed++ == 0) {
                first = scanList_[list_.sourceLine(i)];
            }
        }
    }
    if (listed > 0) {
        std::string hint =
            listed == 1
                ? "Hinweis: Das Lied „" + std::string(first) +
                      "“ ist keine gewöhnliche Datei: die Kopie und das CD-Abbild lehnen es ab."
                : "Hinweis: " + std::to_string(listed) +
                      " Lieder sind keine gewöhnlichen Dateien (als erstes „" + std::string(first) +
                      "“): die Kopie und das CD-Abbild lehnen sie ab.";
        return hint + songCheckSummary(checkDetails);
    }
    std::string hint = PlayerLimitHint(listFacts_);
    if (readFromDisc_ && options_.order != PlayOrder::AsRead &&
        options_.nameTree == NameTree::Joliet && withoutJoliet()) {
        hint += std::string(hint.empty() ? "Hinweis: " : " ") +
                "Die CD trägt keine langen Namen (Joliet); die Reihenfolge folgt ihren "
                "ISO-9660-Einträgen, die jeder Spieler liest.";
    }
    if (readFromDisc_ && options_.order != PlayOrder::AsRead && discRecordsChosen() == nullptr) {
        // Without the disc's records its folders are in the order the rule gives, which a
        // disc made by an odd program may not follow.
        hint += std::string(hint.empty() ? "Hinweis: " : " ") +
                "Die Einträge der CD ließen sich nicht lesen; die Reihenfolge folgt der Regel "
                "der " +
                (options_.nameTree == NameTree::Joliet ? "langen Namen (Joliet)."
                                                       : "kurzen Namen (ISO 9660).");
    }
    const std::string summary = songCheckSummary(checkDetails);
    return hint.empty() && !summary.empty() ? "Hinweis:" + summary : hint + summary;
}

std::string Job::songCheckSummary(std::string_view checkDetails) const {
    StumbleCounts stumbles{};
    for (size_t line = 0; line < list_.size() && songFactsHaveChecks_; ++line) {
        if (const SongCheck* check = songCheck(line)) {
            CountStumbles(*check, stumbles);
        }
    }
    // Songs that are no files have a hint of their own.
    stumbles[static_cast<size_t>(std::countr_zero(static_cast<unsigned>(kNotRegular)))] = 0;
    const std::string summary = StumbleSummary(stumbles);
    return summary.empty() ? std::string() : " " + summary + "; " + std::string(checkDetails) + ".";
}

const SongCheck* Job::songCheck(size_t line) const {
    if (!songFactsHaveChecks_ || !SongFactsFor(options_).checks || line >= list_.size() ||
        list_.kind(line) != EntryKind::File || !list_.hasSourceLine(line)) {
        return nullptr;
    }
    const SongInfo* song = songFacts_.find(list_.sourceLine(line));
    return song != nullptr ? &song->check : nullptr;
}

void Job::forgetList() {
    list_ = {};
    listFacts_ = {};
}

std::string Job::heading() const {
    // A whole medium is called by its label, as the disc's case names it; a folder, or a
    // medium without a label, by its name. Only a mount point has a label.
    const std::string folder = WithoutTrailingSlashes(readSource_.empty() ? source_ : readSource_);
    if (std::string label = platform::VolumeLabel(folder); !label.empty()) {
        return label;
    }
    const std::string_view name = SplitScanLine(folder).name;
    return std::string(name.empty() ? std::string_view(folder) : name);
}

void Job::refuseListedSongAsTarget(const std::string& target) const {
    struct stat found {};
    if (::stat(target.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) {
        return;
    }
    const std::string_view name = SplitScanLine(target).name;
    for (size_t line = 0; line < list_.size(); ++line) {
        if (list_.kind(line) != EntryKind::File || !list_.hasSourceLine(line)) {
            continue;
        }
        // Only a song of the same name is looked at on the disk.
        const std::string_view song = scanList_[list_.sourceLine(line)];
        struct stat songStatus {};
        if (SplitScanLine(song).name == name &&
            ::stat(std::string(song).c_str(), &songStatus) == 0 &&
            songStatus.st_dev == found.st_dev && songStatus.st_ino == found.st_ino) {
            throw exporting::TargetIsASong(target);
        }
    }
}

std::string Job::write(const std::string& target, Progress& progress) const {
    const exporting::OutputEntry& entry = exporting::OutputOf(output_.kind);
    if (entry.target == exporting::TargetKind::File) {
        refuseListedSongAsTarget(target);
    }
    // The times go with the list where it shows them, for the outputs that set them apart.
    const exporting::ExportList exportList{&list_, readSource_, heading(),
                                           options_.showPlayingTimes ? &songFacts_ : nullptr};
    std::string remark =
        entry.make({output_.layout, output_.forOldPlayers})->write(exportList, target, progress);
    if (progress.stopRequested()) {
        // The stop came after the last byte: the output is whole, and the user is told so.
        remark = std::string(entry.completeBeforeStop) + (remark.empty() ? "" : "\n" + remark);
    }
    return remark;
}

}  // namespace spurfix::core
