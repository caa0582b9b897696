// The numbered copy: the plan (which folder and name each song gets) and the copy itself.
#include "export/numbered_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/scan_line.h"
#include "export/copy_note.h"
#include "export/descriptor.h"
#include "export/old_players.h"
#include "export/output_errors.h"
#include "platform/safe_file.h"
#include "platform/text_case.h"

namespace spurfix::exporting {

namespace {

// The length of a valid UTF-8 sequence at `text[i]`, or 0 where the bytes are not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// One character of a name: its UTF-8 bytes and how many UTF-16 units it takes.
struct Character {
    std::string bytes;
    size_t units;
};

// The text as characters a name may hold: invalid bytes read as Latin-1, refused
// characters replaced by "_".
std::vector<Character> SafeCharacters(std::string_view text) {
    std::vector<Character> characters;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[i]);
            characters.push_back(
                {{static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))},
                 1});
            ++i;
            continue;
        }
        if (length == 1) {
            const char c = text[i];
            const bool refused = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                                 std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos;
            characters.push_back({std::string(1, refused ? '_' : c), 1});
        } else if (length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
                   static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            characters.push_back({"_", 1});  // C1 control characters
        } else {
            characters.push_back({std::string(text.substr(i, length)), length == 4 ? 2u : 1u});
        }
        i += length;
    }
    return characters;
}

size_t Units(const std::vector<Character>& characters) {
    size_t units = 0;
    for (const Character& c : characters) {
        units += c.units;
    }
    return units;
}

void DropTrailingDotsAndSpaces(std::vector<Character>& characters) {
    while (!characters.empty() &&
           (characters.back().bytes == "." || characters.back().bytes == " ")) {
        characters.pop_back();
    }
}

std::string Joined(const std::vector<Character>& characters) {
    std::string text;
    for (const Character& c : characters) {
        text += c.bytes;
    }
    return text;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

size_t Digits(size_t value) {
    size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::string Padded(size_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// Keeps names apart within each folder as FAT does, without regard to case: a name that
// is taken gets " (2)", " (3)", ... after its title.
class NameBook {
  public:
    std::string take(int32_t folder, std::string_view number, std::string_view title,
                     std::string_view extension) {
        std::string name = SafeName(number, title, extension);
        for (int copy = 2; !taken_.insert(key(folder, name)).second; ++copy) {
            name = SafeName(
                number,
                std::string(title) + (title.empty() ? "(" : " (") + std::to_string(copy) + ")",
                extension);
        }
        return name;
    }

  private:
    static std::string key(int32_t folder, const std::string& name) {
        return std::to_string(folder) + '/' + platform::LowerCase(name);
    }
    std::unordered_set<std::string> taken_;
};

// The song numbers the names carry: the list's own where they rise within every folder of
// the copy, so that names sort in the list's order; else the song's place in the list.
std::vector<std::string> NameNumbers(const PreviewList& lines, const std::vector<size_t>& songs,
                                     const std::vector<int32_t>& folderOfSong) {
    const size_t width =
        std::max(static_cast<size_t>(std::max(lines.numberWidth(), 1)), Digits(songs.size()));
    bool listNumbersRise = true;
    std::unordered_map<int32_t, int32_t> lastInFolder;
    for (size_t s = 0; s < songs.size() && listNumbersRise; ++s) {
        const int32_t number = lines.number(songs[s]);
        auto [last, fresh] = lastInFolder.try_emplace(folderOfSong[s], number);
        listNumbersRise = number > 0 && (fresh || number > last->second);
        last->second = number;
    }
    std::vector<std::string> numbers;
    numbers.reserve(songs.size());
    for (size_t s = 0; s < songs.size(); ++s) {
        numbers.push_back(
            Padded(listNumbersRise ? static_cast<size_t>(lines.number(songs[s])) : s + 1, width));
    }
    return numbers;
}

}  // namespace

std::string SafeName(std::string_view number, std::string_view title, std::string_view extension) {
    const std::vector<Character> numberPart = SafeCharacters(number);
    std::vector<Character> titlePart = SafeCharacters(title);
    std::vector<Character> extensionPart = SafeCharacters(LowerAscii(extension));
    DropTrailingDotsAndSpaces(extensionPart);
    const size_t fixed = Units(numberPart) + (extensionPart.empty() ? 0 : 1 + Units(extensionPart));
    // A title is cut to what is left after the number, its space and the extension.
    const size_t room = fixed + 1 < kLongestName ? kLongestName - fixed - 1 : 0;
    size_t units = 0;
    size_t keep = 0;
    while (keep < titlePart.size() && units + titlePart[keep].units <= room) {
        units += titlePart[keep++].units;
    }
    titlePart.resize(keep);
    DropTrailingDotsAndSpaces(titlePart);
    std::string name = Joined(numberPart);
    if (!titlePart.empty()) {
        if (!name.empty()) {
            name += ' ';
        }
        name += Joined(titlePart);
    }
    if (!extensionPart.empty()) {
        name += '.';
        name += Joined(extensionPart);
    }
    return name;
}

std::string GermanSize(uint64_t bytes) {
    static constexpr const char* kUnits[] = {"Bytes", "KB", "MB", "GB", "TB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " Bytes";
    }
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    std::string german(text);
    std::replace(german.begin(), german.end(), '.', ',');
    return german;
}

CopyPlan PlanNumberedCopy(const PreviewList& lines, std::string_view sourceFolder,
                          CopyLayout layout) {
    std::vector<size_t> songs;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines.kind(i) == EntryKind::File) {
            songs.push_back(i);
        }
    }
    // The list folder each song belongs to (an index into `labels`), or -1 for the target
    // itself: every song in the flat layout, and the source folder's own songs.
    std::vector<int32_t> listFolderOfSong(songs.size(), -1);
    std::vector<std::string> labels;
    // The number a player gives each list folder: folders holding songs counted in the
    // order of their first song, the source folder among them, as the list's %NR% and its
    // hints count them.
    std::vector<size_t> folderNumbers;
    size_t foldersWithSongs = 0;
    std::string scratch;
    if (layout == CopyLayout::Folders) {
        // Each folder that holds songs is one folder of the copy, named by its own name,
        // whatever the list's headings say. The source folder's songs stay in the target
        // while they lead the list, where a player plays them first; once another
        // folder's song came before, they go into a folder of their own like the others.
        std::unordered_map<std::string_view, int32_t> listFolderOf;
        size_t sourceNumber = 0;
        bool othersBegun = false;
        for (size_t s = 0; s < songs.size(); ++s) {
            const std::string_view folder = SplitScanLine(lines.sourceText(songs[s])).folder;
            const bool inSource = folder.size() <= sourceFolder.size() ||
                                  folder.substr(0, sourceFolder.size()) != sourceFolder;
            if (inSource && sourceNumber == 0) {
                sourceNumber = ++foldersWithSongs;
            }
            if (inSource && !othersBegun) {
                continue;
            }
            othersBegun = true;
            auto [found, fresh] =
                listFolderOf.try_emplace(folder, static_cast<int32_t>(labels.size()));
            if (fresh) {
                labels.emplace_back(SplitScanLine(inSource ? sourceFolder : folder).name);
                folderNumbers.push_back(inSource ? sourceNumber : ++foldersWithSongs);
            }
            listFolderOfSong[s] = found->second;
        }
    }
    // Players list at most kSongsPerFolder songs of a folder: a list folder with more is
    // split in list order into parts of that many, and so are the target's own songs when
    // there are more. Each part is a folder of the copy, in the order of its first song.
    struct Part {
        int32_t listFolder;  // -1: the target's own songs
        size_t index;        // of the part within its list folder
        size_t first, last;  // its songs
    };
    std::vector<Part> parts;
    std::vector<std::vector<int32_t>> partsOf(labels.size() + 1);  // [listFolder + 1]
    std::vector<size_t> songsSoFar(labels.size() + 1, 0);
    const bool targetSplit =
        static_cast<size_t>(std::count(listFolderOfSong.begin(), listFolderOfSong.end(), -1)) >
        kSongsPerFolder;
    std::vector<int32_t> folderOfSong(songs.size(), -1);
    for (size_t s = 0; s < songs.size(); ++s) {
        const int32_t listFolder = listFolderOfSong[s];
        if (listFolder < 0 && !targetSplit) {
            continue;
        }
        const auto slot = static_cast<size_t>(listFolder + 1);
        const size_t index = songsSoFar[slot]++ / kSongsPerFolder;
        if (index == partsOf[slot].size()) {
            partsOf[slot].push_back(static_cast<int32_t>(parts.size()));
            parts.push_back({listFolder, index, s, s});
        }
        folderOfSong[s] = partsOf[slot][index];
        parts[static_cast<size_t>(folderOfSong[s])].last = s;
    }
    const std::vector<std::string> numbers = NameNumbers(lines, songs, folderOfSong);
    // The target's own parts are named by their first and last number ("001-255"); a list
    // folder by its number and name ("02 Pop"), and its parts by a second number after
    // the first ("02.1 Pop", "02.2 Pop"): near the front, where no cut of a long
    // name (ISO 9660 keeps 31 characters of a folder's) takes it, so that the parts sort
    // in list order under every name.
    CopyPlan plan;
    plan.folders.reserve(parts.size());
    const size_t width = std::max<size_t>(2, Digits(foldersWithSongs));
    NameBook folderNames;
    for (const Part& part : parts) {
        if (part.listFolder < 0) {
            plan.folders.push_back(numbers[part.first] + '-' + numbers[part.last]);
            continue;
        }
        const auto listFolder = static_cast<size_t>(part.listFolder);
        std::string number = Padded(folderNumbers[listFolder], width);
        if (const size_t count = partsOf[listFolder + 1].size(); count > 1) {
            number += '.' + Padded(part.index + 1, Digits(count));
        }
        plan.folders.push_back(
            folderNames.take(-1, number, labels[static_cast<size_t>(part.listFolder)], {}));
    }
    NameBook songNames;
    plan.songs.reserve(songs.size());
    for (size_t s = 0; s < songs.size(); ++s) {
        const std::string_view source = lines.sourceText(songs[s]);
        std::string title(lines.title(songs[s], scratch));
        std::string name =
            songNames.take(folderOfSong[s], numbers[s], title, SplitScanLine(source).extension);
        plan.songs.push_back({folderOfSong[s], std::move(name), source, std::move(title)});
    }
    return plan;
}

namespace {

// The name a song has while it is written: one name for all, so that on FAT each final
// name takes the next directory entry, and no player plays it.
constexpr const char* kPartName = ".spurfix-kopie.part";
constexpr size_t kChunk = size_t{2} << 20;

// Where the copy writes and how a failure there is told: the target the user chose, and
// the folder being written into, which the message names where it refuses writing.
struct Destination {
    const std::string& target;
    std::string folder;

    [[noreturn]] void fail(int error) const { throw TargetError(target, folder, error); }
};

// Errors of copy_file_range that the destination causes; every other one is the song's.
bool IsDestinationError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
}

// The folder a new copy folder is made in, absolute: the target's folder once links are
// followed.
std::string FolderAbove(std::string target) {
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    int error = 0;
    std::string folder = platform::FolderOfFile(target, error);
    return error == 0 ? folder : std::string();
}

// What the copy has made so far, taken back in reverse when it does not complete. Each
// entry is removed relative to the folder it was made in, reached from the copy's own
// folder without following a link, and only while it is still the entry that was made
// (device and inode): another process that swaps a folder of the copy for a link or for
// another folder while the copy runs never makes the take-back touch anything outside.
class Made {
  public:
    explicit Made(size_t folderCount) : folders_(folderCount) {}
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    ~Made() {
        if (!kept_ && root_.get() >= 0) {
            takeBack();
        }
    }
    // The copy's folder `root` (a descriptor the copy holds), made by the copy where `above`
    // is given: the folder it was made in, and its name there.
    void setRoot(int root, int above, const std::string& name) {
        root_ = Descriptor(::fcntl(root, F_DUPFD_CLOEXEC, 0));
        if (above >= 0) {
            above_ = Descriptor(::fcntl(above, F_DUPFD_CLOEXEC, 0));
            rootEntry_ = Entry{-1, name, {}};
            ::fstat(root, &rootEntry_->identity);
        }
    }
    // The `index`-th folder of the plan, made in the copy's folder; `fd` is it opened.
    void addFolder(size_t index, const std::string& name, int fd) {
        Entry entry{-1, name, {}};
        ::fstat(fd, &entry.identity);
        folders_[index] = std::move(entry);
    }
    // A file made in the copy's folder (`folder` -1) or in the plan's `folder`-th one.
    void addFile(int folder, const std::string& name, int fd) {
        Entry entry{folder, name, {}};
        ::fstat(fd, &entry.identity);
        files_.push_back(std::move(entry));
    }
    // The last file got `name`.
    void renameLastFile(const std::string& name) { files_.back().name = name; }
    void keep() { kept_ = true; }
    // Takes back at once what was made; nothing is left to the end.
    void takeBackNow() {
        if (!kept_ && root_.get() >= 0) {
            takeBack();
        }
        kept_ = true;
    }

  private:
    struct Entry {
        int folder;
        std::string name;
        struct stat identity;
    };
    static bool StillThere(int folder, const Entry& entry) {
        struct stat now {};
        return ::fstatat(folder, entry.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               now.st_dev == entry.identity.st_dev && now.st_ino == entry.identity.st_ino;
    }
    void takeBack() {
        int openedIndex = -1;
        Descriptor opened;
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
            int folder = root_.get();
            if (it->folder >= 0) {
                if (it->folder != openedIndex) {
                    openedIndex = it->folder;
                    opened = openFolder(static_cast<size_t>(it->folder));
                }
                folder = opened.get();
            }
            if (folder >= 0 && StillThere(folder, *it)) {
                ::unlinkat(folder, it->name.c_str(), 0);
            }
        }
        opened.reset();
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
            if (*it && StillThere(root_.get(), **it)) {
                ::unlinkat(root_.get(), (*it)->name.c_str(), AT_REMOVEDIR);
            }
        }
        if (rootEntry_ && StillThere(above_.get(), *rootEntry_)) {
            ::unlinkat(above_.get(), rootEntry_->name.c_str(), AT_REMOVEDIR);
        }
    }
    // The folder the copy made, opened again only while it is that folder.
    Descriptor openFolder(size_t index) const {
        if (!folders_[index]) {
            return Descriptor();
        }
        const Entry& entry = *folders_[index];
        Descriptor folder(::openat(root_.get(), entry.name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat now {};
        if (folder.get() >= 0 &&
            (::fstat(folder.get(), &now) != 0 || now.st_dev != entry.identity.st_dev ||
             now.st_ino != entry.identity.st_ino)) {
            folder.reset();
        }
        return folder;
    }

    Descriptor root_;
    Descriptor above_;
    std::optional<Entry> rootEntry_;
    std::vector<std::optional<Entry>> folders_;
    std::vector<Entry> files_;
    bool kept_ = false;
};

// The copy runs on a thread of its own, which shares with the calling thread what the
// copy made and the progress. It holds `mutex` all the time except while it waits for
// the source medium (opening a song, reading a chunk), which may take 20 s a read: the
// calling thread, asked to stop, takes the mutex at once, takes back what the copy made
// and lets the copy go. The copy, back from its wait, sees that and ends at once,
// touching nothing it shared.
struct CopyRun {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool letGo = false;
    std::exception_ptr failure;
};

// Thrown in a copy that was let go, to end it.
struct LetGo {};

// Runs `wait` (a call that waits for the source) without the mutex; errno is as `wait`
// left it.
template <typename Wait>
auto WithoutLock(std::unique_lock<std::mutex>& lock, const CopyRun& run, Wait wait) {
    lock.unlock();
    auto result = wait();
    const int error = errno;
    lock.lock();
    if (run.letGo) {
        throw LetGo();
    }
    errno = error;
    return result;
}

// How often the calling thread looks at the stop while the copy runs.
constexpr auto kStopLook = std::chrono::milliseconds(10);

// Writes `bytes` (a song's new tags) whole.
void WriteBytes(int to, const std::string& bytes, const Destination& destination,
                std::unique_lock<std::mutex>& lock, const CopyRun& run) {
    for (size_t written = 0; written < bytes.size();) {
        const ssize_t n = WithoutLock(
            lock, run, [&] { return ::write(to, bytes.data() + written, bytes.size() - written); });
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            destination.fail(errno);
        }
        written += static_cast<size_t>(n);
    }
}

// Copies a file from where its offset stands, at most `limit` bytes, in the kernel where
// it can, checking for a stop between chunks.
void CopyData(int from, int to, const std::string& source, const Destination& destination,
              uint64_t& bytesDone, uint64_t bytesTotal, Progress& progress,
              std::unique_lock<std::mutex>& lock, const CopyRun& run, uint64_t limit = UINT64_MAX) {
    bool inKernel = true;
    std::unique_ptr<char[]> buffer;
    for (uint64_t copied = 0; copied < limit;) {
        ThrowIfStopped(progress);
        const auto chunk = static_cast<size_t>(std::min<uint64_t>(kChunk, limit - copied));
        ssize_t n = -1;
        if (inKernel) {
            n = WithoutLock(
                lock, run, [&] { return ::copy_file_range(from, nullptr, to, nullptr, chunk, 0); });
            if (n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS ||
                 errno == EBADF) &&
                copied == 0) {
                inKernel = false;
                continue;
            }
            if (n < 0 && IsDestinationError(errno)) {
                destination.fail(errno);
            }
        } else {
            if (!buffer) {
                buffer = std::make_unique<char[]>(kChunk);
            }
            // The chunk is read and written without the lock: a stick that stalls in a
            // write keeps the stop waiting no more than a slow source does.
            int writeError = 0;
            n = WithoutLock(lock, run, [&] {
                const ssize_t got = ::read(from, buffer.get(), chunk);
                const int readError = errno;
                for (ssize_t written = 0; got > 0 && written < got;) {
                    const ssize_t w =
                        ::write(to, buffer.get() + written, static_cast<size_t>(got - written));
                    if (w < 0 && errno == EINTR) {
                        continue;
                    }
                    if (w < 0) {
                        writeError = errno;
                        break;
                    }
                    written += w;
                }
                errno = readError;
                return got;
            });
            if (writeError != 0) {
                destination.fail(writeError);
            }
            if (n < 0 && errno != EINTR) {
                throw SongError(source, errno);
            }
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw SongError(source, errno);
        }
        if (n == 0) {
            break;
        }
        copied += static_cast<uint64_t>(n);
        bytesDone += static_cast<uint64_t>(n);
        progress.report(std::min(bytesDone, bytesTotal), bytesTotal);
    }
}

// Copies the planned songs into the folder `root` (the target), noting and keeping
// account of what it makes; see CopyRun for `lock` and `run`.
void CopySongs(const CopyPlan& plan, const std::vector<SongContent>& contents,
               const std::string& target, int root, const Destination& inside, CopyNote& note,
               Made& made, uint64_t bytesTotal, Progress& progress,
               std::unique_lock<std::mutex>& lock, const CopyRun& run) {
    std::vector<Descriptor> folders(plan.folders.size());
    uint64_t bytesDone = 0;
    for (size_t s = 0; s < plan.songs.size(); ++s) {
        ThrowIfStopped(progress);
        const PlannedSong& song = plan.songs[s];
        int folder = root;
        if (song.folder >= 0) {
            Descriptor& madeFolder = folders[static_cast<size_t>(song.folder)];
            if (madeFolder.get() < 0) {
                const std::string& name = plan.folders[static_cast<size_t>(song.folder)];
                note.folderMade(name);
                if (::mkdirat(root, name.c_str(), 0755) != 0) {
                    inside.fail(errno);
                }
                madeFolder = Descriptor(
                    ::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (madeFolder.get() < 0) {
                    inside.fail(errno);
                }
                made.addFolder(static_cast<size_t>(song.folder), name, madeFolder.get());
            }
            folder = madeFolder.get();
        }
        const std::string folderPath =
            song.folder >= 0 ? target + "/" + plan.folders[static_cast<size_t>(song.folder)]
                             : target;
        const Destination destination{target, folderPath};
        const std::string source(song.source);
        // Without waiting, should a fifo have taken the song's place since it was planned.
        // Held by a descriptor at once: a copy let go during the open closes it as it ends.
        const Descriptor from = WithoutLock(lock, run, [&] {
            return Descriptor(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        });
        if (from.get() < 0) {
            throw SongError(source, errno);
        }
        struct stat opened {};
        if (::fstat(from.get(), &opened) != 0) {
            throw SongError(source, errno);
        }
        ExpectSongFile(source, opened.st_mode);
        // Each name is noted before it is made, so that a kill between the two leaves
        // nothing the next copy does not know of.
        const std::string below =
            song.folder >= 0 ? plan.folders[static_cast<size_t>(song.folder)] + "/" : std::string();
        note.fileMade(below + kPartName);
        Descriptor to(::openat(folder, kPartName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (to.get() < 0) {
            destination.fail(errno);
        }
        made.addFile(song.folder, kPartName, to.get());
        // The song's own copy of its content: the caller's is gone once the copy is let go.
        const SongContent content = contents.empty() ? SongContent{} : contents[s];
        if (!content.retagged) {
            CopyData(from.get(), to.get(), source, destination, bytesDone, bytesTotal, progress,
                     lock, run);
        } else {
            WriteBytes(to.get(), content.head, destination, lock, run);
            if (::lseek(from.get(), static_cast<off_t>(content.audioStart), SEEK_SET) < 0) {
                throw SongError(source, errno);
            }
            bytesDone += content.head.size();
            CopyData(from.get(), to.get(), source, destination, bytesDone, bytesTotal, progress,
                     lock, run, content.audioLength);
            WriteBytes(to.get(), content.tail, destination, lock, run);
            bytesDone += content.tail.size();
            progress.report(std::min(bytesDone, bytesTotal), bytesTotal);
        }
        if (to.close() != 0) {
            destination.fail(errno);
        }
        note.fileMade(below + song.name);
        if (::renameat(folder, kPartName, folder, song.name.c_str()) != 0) {
            destination.fail(errno);
        }
        made.renameLastFile(song.name);
        progress.reportSecond(s + 1, plan.songs.size());
    }
    // The medium holds the copy before the user is told so, and may pull the stick. A
    // stick may take its time: a stop meanwhile takes the copy back.
    // On a descriptor of its own: the caller's may be closed once the copy is let go.
    const Descriptor flushed(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (WithoutLock(lock, run,
                    [&] { return ::syncfs(flushed.get() >= 0 ? flushed.get() : root); }) != 0) {
        inside.fail(errno);
    }
}

}  // namespace

std::string NumberedCopyOutput::write(const ExportList& list, const std::string& target,
                                      Progress& progress) const {
    CopyPlan plan = PlanNumberedCopy(*list.lines, list.sourceFolder, options_.layout);
    OldPlayerSongs prepared;
    if (options_.forOldPlayers) {
        prepared = PrepareForOldPlayers(plan, progress);
    }
    // Every size before the first byte, so that a copy that cannot fit does not begin.
    std::vector<uint64_t> sizes;
    sizes.reserve(plan.songs.size());
    uint64_t bytesTotal = 0;
    for (size_t s = 0; s < plan.songs.size(); ++s) {
        struct stat status {};
        const std::string source(plan.songs[s].source);
        if (::stat(source.c_str(), &status) != 0) {
            throw SongError(source, errno);
        }
        ExpectSongFile(source, status.st_mode);
        const bool retagged = !prepared.contents.empty() && prepared.contents[s].retagged;
        sizes.push_back(retagged ? prepared.contents[s].size()
                                 : static_cast<uint64_t>(status.st_size));
        bytesTotal += sizes.back();
    }
    progress.report(0, bytesTotal);
    progress.reportSecond(0, plan.songs.size());

    const Destination above{target, FolderAbove(target)};
    const Destination inside{target, target};
    struct stat targetStatus {};
    // What a killed copy into the same folder left goes first: it never blocks a retry.
    const std::string notedTarget = NotedTarget(target);
    std::string remark;
    if (TakeBackInterruptedCopiesInto(notedTarget)) {
        remark =
            "Was eine abgebrochene Kopie in „" + target + "“ zurückgelassen hatte, wurde entfernt.";
    }
    if (const std::string leftOut = LeftOutOfMedium(prepared); !leftOut.empty()) {
        remark += (remark.empty() ? "" : "\n") + leftOut;
    }
    // Declared before what the copy made: the note goes after the take-back.
    std::optional<CopyNote> note;
    Made made(plan.folders.size());
    if (::stat(target.c_str(), &targetStatus) == 0) {
        if (!S_ISDIR(targetStatus.st_mode)) {
            throw CopyTargetIsAFile(target);
        }
        std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(target.c_str()), ::closedir);
        if (!entries) {
            inside.fail(errno);
        }
        for (errno = 0; const dirent* entry = ::readdir(entries.get()); errno = 0) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                throw CopyTargetNotEmpty(target);
            }
        }
    } else if (errno != ENOENT) {
        above.fail(errno);
    }

    // The space the copy takes: each file and folder in whole blocks.
    struct statvfs space {};
    {
        std::string probe = target;
        while (::statvfs(probe.c_str(), &space) != 0) {
            const size_t slash = probe.find_last_of('/', probe.size() > 1 ? probe.size() - 2 : 0);
            if ((errno != ENOENT && errno != ENOTDIR) || probe == ".") {
                above.fail(errno);
            }
            // A relative name without a folder lies in the current one.
            probe = slash == std::string::npos ? "." : slash == 0 ? "/" : probe.substr(0, slash);
        }
    }
    const uint64_t block = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
    uint64_t needed = block * (plan.folders.size() + 1);
    for (const uint64_t size : sizes) {
        needed += (size + block - 1) / block * block;
    }
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * block;
    // A file system that reports no blocks at all (fusefat) does not know its free space:
    // the copy then finds a lack of it while it writes, and takes itself back.
    if (space.f_blocks != 0 && needed > free) {
        throw CopyDoesNotFit(target, needed, free);
    }

    bool rootMade = false;
    if (::mkdir(target.c_str(), 0755) == 0) {
        rootMade = true;
    } else if (errno != EEXIST) {
        above.fail(errno);
    }
    const Descriptor root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        const int error = errno;
        if (rootMade) {
            ::rmdir(target.c_str());
        }
        inside.fail(error);
    }
    {
        const Descriptor folderAbove(
            rootMade ? ::open(above.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
        std::string name = target;
        while (name.size() > 1 && name.back() == '/') {
            name.pop_back();
        }
        made.setRoot(root.get(), folderAbove.get(), name.substr(name.find_last_of('/') + 1));
    }
    note.emplace(notedTarget, rootMade);
    auto run = std::make_shared<CopyRun>();
    std::thread copier([&, run] {
        std::unique_lock lock(run->mutex);
        if (run->letGo) {
            return;  // stopped before the copy began: nothing of the caller's is touched
        }
        try {
            CopySongs(plan, prepared.contents, target, root.get(), inside, *note, made, bytesTotal,
                      progress, lock, *run);
        } catch (const LetGo&) {
            return;  // the calling thread took back what was made
        } catch (...) {
            run->failure = std::current_exception();
        }
        run->finished = true;
        run->ended.notify_all();
    });
    {
        std::unique_lock lock(run->mutex);
        while (!run->finished && !progress.stopRequested()) {
            run->ended.wait_for(lock, kStopLook);
        }
        if (!run->finished) {
            run->letGo = true;
            made.takeBackNow();
            note.reset();
            lock.unlock();
            copier.detach();
            throw Stopped();
        }
    }
    copier.join();
    if (run->failure) {
        std::rethrow_exception(run->failure);
    }
    made.keep();
    progress.report(bytesTotal, bytesTotal);
    return remark;
}

}  // namespace spurfix::exporting
