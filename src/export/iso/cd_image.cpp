// The CD image: libisofs builds the image from the numbered copy's plan and generates it
// on its own thread; the file writer's feeder reads it from libisofs and hands it on to
// the safe writer's child process, which cannot run libisofs itself (after fork only the
// forking thread exists). A song that cannot be read, a stop or a failed write leaves
// the bytes short, and a short image is never named: the old file stays whole.
#include "export/iso/cd_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "export/file_writer.h"
#include "export/iso/song_stream.h"
#include "export/output_errors.h"

namespace spurfix::exporting {

namespace {

constexpr size_t kChunk = 256 * 1024;
// The volume id field of ISO 9660 holds 32 characters.
constexpr size_t kVolumeIdLength = 32;

[[noreturn]] void LibraryFailed(const std::string& target, int code) {
    throw ImageNotMade(target, iso_error_to_msg(code));
}

// libisofs once per program, its messages kept off the terminal, names taken as UTF-8.
void InitLibrary(const std::string& target) {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        result = iso_init();
        if (result >= 0) {
            static char never[] = "NEVER";
            static char fatal[] = "FATAL";
            static char prefix[] = "spurfix";
            iso_set_msgs_severities(never, fatal, prefix);
            iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        }
    });
    if (result < 0) {
        LibraryFailed(target, result);
    }
}

// libisofs counts the references to its one local file system without a lock: an image
// made while another, given up, is freed on its own thread would count them wrongly.
std::mutex& ImageLifeLock() {
    static std::mutex lock;
    return lock;
}

struct ImageDeleter {
    void operator()(IsoImage* image) const {
        const std::lock_guard lock(ImageLifeLock());
        iso_image_unref(image);
    }
};
struct OptsDeleter {
    void operator()(IsoWriteOpts* opts) const { iso_write_opts_free(opts); }
};

// The image's bytes as libisofs generates them on its thread; cancelled where they were
// not all read, so that its thread ends before the songs' streams go.
class BurnSource {
  public:
    BurnSource(IsoImage* image, IsoWriteOpts* opts, const std::string& target) {
        if (const int made = iso_image_create_burn_source(image, opts, &source_); made < 0) {
            LibraryFailed(target, made);
        }
        size_ = static_cast<uint64_t>(source_->get_size(source_));
    }
    ~BurnSource() {
        if (read_ < size_) {
            source_->cancel(source_);
        }
        source_->free_data(source_);
        std::free(source_);
    }
    BurnSource(const BurnSource&) = delete;
    BurnSource& operator=(const BurnSource&) = delete;

    [[nodiscard]] uint64_t size() const { return size_; }
    // Whether libisofs's thread still makes bytes: it may be waiting for a song.
    [[nodiscard]] bool making() const {
        size_t capacity = 0;
        size_t free = 0;
        return read_ < size_ && iso_ring_buffer_get_status(source_, &capacity, &free) == 1;
    }
    // How many bytes a read gets without waiting for libisofs's thread; all that is
    // left where that thread has ended (a read then gets its bytes or its error).
    [[nodiscard]] uint64_t ready() const {
        size_t capacity = 0;
        size_t free = 0;
        if (iso_ring_buffer_get_status(source_, &capacity, &free) != 1) {
            return size_ - read_;
        }
        return capacity - free;
    }
    // Bytes read into `buffer`, or libisofs's error (0 or less).
    int read(unsigned char* buffer, int wanted) {
        const int got = source_->read_xt(source_, buffer, wanted);
        if (got > 0) {
            read_ += static_cast<uint64_t>(got);
        }
        return got;
    }

  private:
    burn_source* source_ = nullptr;
    uint64_t size_ = 0;
    uint64_t read_ = 0;
};

// How long the feeder waits before it looks again where libisofs has no bytes ready.
constexpr auto kReadyLook = std::chrono::milliseconds(1);

// Hands the image on chunk by chunk; a song that cannot be read ends it with its message.
// Only bytes libisofs has ready are read: its thread may wait minutes for a song on a
// slow medium, and the stop is looked at meanwhile.
void FeedImage(BurnSource& source, const SongReading& reading, const std::string& target,
               ByteStream& out) {
    const auto buffer = std::make_unique<unsigned char[]>(kChunk);
    for (uint64_t done = 0; done < source.size();) {
        const uint64_t ready = std::min<uint64_t>(source.ready(), source.size() - done);
        if (ready == 0) {
            out.throwIfEnded();
            std::this_thread::sleep_for(kReadyLook);
            continue;
        }
        const int wanted = static_cast<int>(std::min<uint64_t>(kChunk, ready));
        const int got = source.read(buffer.get(), wanted);
        // A song's failure is noted before libisofs hands on the bytes it spoiled.
        if (reading.failed()) {
            if (reading.failedError() == SongReading::kNotAFile) {
                throw SongNotAFile(reading.failedPath());
            }
            throw SongError(reading.failedPath(), reading.failedError());
        }
        if (got <= 0) {
            LibraryFailed(target, got < 0 ? got : static_cast<int>(ISO_FILE_READ_ERROR));
        }
        out.put({reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(got)});
        done += static_cast<uint64_t>(got);
    }
}

// What libisofs works with while it makes the image, kept together so that an image that
// is given up can be let go as a whole: its thread may still wait for a song on a slow
// medium, and the stop does not wait with it. Members go in reverse: the burn source
// (which ends libisofs's thread) first, the songs' shared state last.
struct ImageWork {
    SongReading reading;
    std::unique_ptr<IsoImage, ImageDeleter> image;
    std::unique_ptr<IsoWriteOpts, OptsDeleter> opts;
    std::optional<BurnSource> source;
};

// Ends the work: at once where libisofs's thread has ended, else on a thread of its own,
// which waits for libisofs's thread to end after the read in flight.
struct LetGo {
    std::unique_ptr<ImageWork>& work;
    ~LetGo() {
        if (!work->source || !work->source->making()) {
            return;
        }
        work->reading.release();
        try {
            std::thread([gone = std::move(work)] {}).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the work ends here, after the read in flight.
        }
    }
};

// The writer's progress in bytes, and the songs whose data the bytes written hold: one
// count for the bar and the file counter, so that both move together. The songs' data
// lies at the image's end in list order, each from a block of its own; an empty song has
// none and counts with the song before it.
class ImageProgress final : public Progress {
  public:
    ImageProgress(Progress& progress, const std::vector<struct stat>& songs, uint64_t imageSize)
        : progress_(progress) {
        songEnds_.reserve(songs.size());
        uint64_t end = 0;
        for (const struct stat& song : songs) {
            end += (static_cast<uint64_t>(song.st_size) + kBlock - 1) / kBlock * kBlock;
            songEnds_.push_back(end);
        }
        dataStart_ = imageSize - std::min(imageSize, end);
    }
    void report(uint64_t written, uint64_t total) override {
        progress_.report(written, total);
        const uint64_t data = written > dataStart_ ? written - dataStart_ : 0;
        const auto done = static_cast<uint64_t>(
            std::upper_bound(songEnds_.begin(), songEnds_.end(), data) - songEnds_.begin());
        // Empty songs before the data's first byte: none is done before the data begins.
        progress_.reportSecond(written > dataStart_ || written == total ? done : 0,
                               songEnds_.size());
    }
    [[nodiscard]] bool stopRequested() const override { return progress_.stopRequested(); }

  private:
    static constexpr uint64_t kBlock = 2048;
    Progress& progress_;
    std::vector<uint64_t> songEnds_;
    uint64_t dataStart_ = 0;
};

void SetTimes(IsoNode* node, time_t time) {
    iso_node_set_mtime(node, time);
    iso_node_set_atime(node, time);
    iso_node_set_ctime(node, time);
}

// Adds the planned folders and songs; the first song in the list weighs most, so that its
// data comes first. libisofs keeps a folder's entries in a list sorted by their names
// (as strcmp orders them) and looks for a new entry's place from the front: entries added
// in the list's order, whose numbers rise, would each walk the whole list, a folder of n
// entries costing n²/2 comparisons. So each folder's entries are added in falling order of
// their names and each finds its place at the front. The image's names and data do not
// depend on that order: records are written sorted by name, data sorted by weight.
void AddSongs(IsoImage* image, const CopyPlan& plan, const std::vector<SongContent>& contents,
              const std::vector<struct stat>& sources, SongReading& reading,
              const std::string& target) {
    struct Entry {
        int32_t parent;  // a planned folder, or -1 for the root
        const std::string* name;
        bool folder;
        size_t index;  // into plan.folders or plan.songs
    };
    // A folder takes the time of its first song in the list; a folder without songs is
    // not made, as the copy does not make it.
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> firstSong(plan.folders.size(), kNone);
    for (size_t s = 0; s < plan.songs.size(); ++s) {
        const int32_t folder = plan.songs[s].folder;
        if (folder >= 0 && firstSong[static_cast<size_t>(folder)] == kNone) {
            firstSong[static_cast<size_t>(folder)] = s;
        }
    }
    std::vector<Entry> entries;
    entries.reserve(plan.folders.size() + plan.songs.size());
    for (size_t f = 0; f < plan.folders.size(); ++f) {
        if (firstSong[f] != kNone) {
            entries.push_back({-1, &plan.folders[f], true, f});
        }
    }
    for (size_t s = 0; s < plan.songs.size(); ++s) {
        entries.push_back({plan.songs[s].folder, &plan.songs[s].name, false, s});
    }
    // The root's entries first, so that every folder is there before its songs.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.parent != b.parent ? a.parent < b.parent : *a.name > *b.name;
    });

    IsoDir* root = iso_image_get_root(image);
    std::vector<IsoDir*> folders(plan.folders.size(), nullptr);
    const auto count = static_cast<int>(plan.songs.size());
    for (const Entry& entry : entries) {
        IsoDir* parent = entry.parent < 0 ? root : folders[static_cast<size_t>(entry.parent)];
        if (entry.folder) {
            IsoDir*& folder = folders[entry.index];
            if (const int made = iso_image_add_new_dir(image, parent, entry.name->c_str(), &folder);
                made < 0) {
                LibraryFailed(target, made);
            }
            SetTimes(reinterpret_cast<IsoNode*>(folder), sources[firstSong[entry.index]].st_mtime);
            continue;
        }
        const size_t s = entry.index;
        const struct stat& source = sources[s];
        IsoStream* stream = NewSongStream(std::string(plan.songs[s].source), source.st_size,
                                          static_cast<ino_t>(s + 1), reading,
                                          contents.empty() ? SongContent{} : contents[s]);
        IsoFile* file = nullptr;
        const int added = iso_image_add_new_file(image, parent, entry.name->c_str(), stream, &file);
        if (added < 0) {
            iso_stream_unref(stream);
            LibraryFailed(target, added);
        }
        auto* node = reinterpret_cast<IsoNode*>(file);
        iso_node_set_permissions(node, 0444);
        SetTimes(node, source.st_mtime);
        iso_node_set_sort_weight(node, count - static_cast<int>(s));
    }
}

}  // namespace

std::string IsoVolumeId(std::string_view heading) {
    std::string id;
    auto put = [&id](std::string_view part) {
        for (const char c : part) {
            if (id.size() < kVolumeIdLength && !(c == '_' && (id.empty() || id.back() == '_'))) {
                id.push_back(c);
            }
        }
    };
    for (size_t i = 0; i < heading.size(); ++i) {
        const auto byte = static_cast<unsigned char>(heading[i]);
        const std::string_view rest = heading.substr(i);
        if (byte >= 'a' && byte <= 'z') {
            put(std::string(1, static_cast<char>(byte - 'a' + 'A')));
        } else if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
            put(std::string(1, static_cast<char>(byte)));
        } else if (rest.starts_with("\xC3\xA4") || rest.starts_with("\xC3\x84")) {  // ä Ä
            put("AE");
            ++i;
        } else if (rest.starts_with("\xC3\xB6") || rest.starts_with("\xC3\x96")) {  // ö Ö
            put("OE");
            ++i;
        } else if (rest.starts_with("\xC3\xBC") || rest.starts_with("\xC3\x9C")) {  // ü Ü
            put("UE");
            ++i;
        } else if (rest.starts_with("\xC3\x9F")) {  // ß
            put("SS");
            ++i;
        } else {
            // One "_" for a character of several bytes as for one byte.
            while (i + 1 < heading.size() &&
                   (static_cast<unsigned char>(heading[i + 1]) & 0xC0) == 0x80) {
                ++i;
            }
            put("_");
        }
    }
    while (!id.empty() && id.back() == '_') {
        id.pop_back();
    }
    return id.empty() ? std::string("SPURFIX") : id;
}

namespace {
constexpr uint64_t kLargestFileInImage = (uint64_t{1} << 32) - 1;
}  // namespace

std::string CdImageOutput::write(const ExportList& list, const std::string& target,
                                 Progress& progress) const {
    InitLibrary(target);
    CopyPlan plan = PlanNumberedCopy(*list.lines, list.sourceFolder, options_.layout);
    OldPlayerSongs prepared;
    if (options_.forOldPlayers) {
        prepared = PrepareForOldPlayers(plan, progress);
    }
    std::vector<struct stat> sources(plan.songs.size());
    for (size_t s = 0; s < plan.songs.size(); ++s) {
        const std::string source(plan.songs[s].source);
        if (::stat(source.c_str(), &sources[s]) != 0) {
            throw SongError(source, errno);
        }
        // The image needs each song's size before its bytes: a fifo or a device has none.
        ExpectSongFile(source, sources[s].st_mode);
        // ISO 9660 gives a file's size in 32 bits; libisofs would refuse it in English.
        if (static_cast<uint64_t>(sources[s].st_size) > kLargestFileInImage) {
            throw SongTooLargeForImage(source, static_cast<uint64_t>(sources[s].st_size));
        }
        // Its size in the image is that of what is written for it.
        if (!prepared.contents.empty() && prepared.contents[s].retagged) {
            sources[s].st_size = static_cast<off_t>(prepared.contents[s].size());
        }
    }
    const uint64_t songCount = plan.songs.size();
    progress.reportSecond(0, songCount);
    ThrowIfStopped(progress);

    const std::string volumeId = IsoVolumeId(list.heading);
    auto work = std::make_unique<ImageWork>();
    const LetGo letGo{work};
    IsoImage* madeImage = nullptr;
    if (const int made =
            [&] {
                const std::lock_guard lock(ImageLifeLock());
                return iso_image_new(volumeId.c_str(), &madeImage);
            }();
        made < 0) {
        LibraryFailed(target, made);
    }
    work->image.reset(madeImage);
    IsoImage* image = madeImage;
    iso_image_set_volume_id(image, volumeId.c_str());
    iso_image_set_application_id(image, "SPURFIX");
    SongReading& reading = work->reading;
    AddSongs(image, plan, prepared.contents, sources, reading, target);

    IsoWriteOpts* madeOpts = nullptr;
    if (const int made = iso_write_opts_new(&madeOpts, 0); made < 0) {
        LibraryFailed(target, made);
    }
    work->opts.reset(madeOpts);
    IsoWriteOpts* opts = madeOpts;
    iso_write_opts_set_iso_level(opts, 2);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_joliet(opts, 1);
    iso_write_opts_set_sort_files(opts, 1);
    iso_write_opts_set_always_gmt(opts, 1);
    // Everyone may read and no one write, as on every pressed CD; owner root.
    iso_write_opts_set_replace_mode(opts, 1, 1, 1, 1);

    BurnSource& source = work->source.emplace(image, opts, target);
    const uint64_t size = source.size();
    progress.report(0, size);
    ImageProgress imageProgress(progress, sources, size);
    WriteFile(target,
              FileBytes{size, [&](ByteStream& out) { FeedImage(source, reading, target, out); }},
              imageProgress);
    progress.reportSecond(songCount, songCount);
    progress.report(size, size);
    std::string remark = size > kCdBytes ? std::string(kLargerThanCd) : std::string();
    if (const std::string leftOut = LeftOutOfMedium(prepared); !leftOut.empty()) {
        remark += (remark.empty() ? "" : "\n") + leftOut;
    }
    return remark;
}

}  // namespace spurfix::exporting
