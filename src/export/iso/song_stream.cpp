// The song stream: libisofs calls these on its writer thread, one song at a time.
#include "export/iso/song_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace spurfix::exporting {

void SongReading::fail(const std::string& path, int error) {
    const std::lock_guard lock(mutex_);
    if (!failed_.load(std::memory_order_relaxed)) {
        failedPath_ = path;
        failedError_ = error;
        failed_.store(true, std::memory_order_release);
    }
}

std::string SongReading::failedPath() const {
    const std::lock_guard lock(mutex_);
    return failedPath_;
}

int SongReading::failedError() const {
    const std::lock_guard lock(mutex_);
    return failedError_;
}

namespace {

// libisofs's error numbers are unsigned constants; its callbacks return them as int.
constexpr int kReadError = static_cast<int>(ISO_FILE_READ_ERROR);
constexpr int kCannotOpen = static_cast<int>(ISO_FILE_DOESNT_EXIST);
constexpr int kNotOpen = static_cast<int>(ISO_FILE_NOT_OPENED);

// libisofs's struct iso_stream as laid out in C: C++ sees only its name, since its first
// member is called "class". libisofs frees it with free() when its last reference goes.
struct StreamRecord {
    IsoStreamIface* iface;
    int refcount;
    void* data;
};

struct Song {
    std::string path;
    off_t size = 0;
    // For older players: new tags around the file's audio.
    SongContent content;
    ino_t id = 0;
    SongReading* reading = nullptr;
    int fd = -1;
    off_t done = 0;  // bytes handed to libisofs
    // Read ahead of what was handed on: chunk[at, held).
    std::unique_ptr<char[]> chunk;
    size_t held = 0;
    size_t at = 0;
};

constexpr off_t kChunk = off_t{1} << 20;

Song& SongOf(IsoStream* stream) {
    return *static_cast<Song*>(reinterpret_cast<StreamRecord*>(stream)->data);
}

int Open(IsoStream* stream) {
    Song& song = SongOf(stream);
    if (song.fd >= 0) {
        return static_cast<int>(ISO_FILE_ALREADY_OPENED);
    }
    if (song.reading->released()) {
        return kCannotOpen;  // the image was given up: no song is opened any more
    }
    // Without waiting, should a fifo have taken the song's place since it was planned.
    song.fd = ::open(song.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (song.fd < 0) {
        song.reading->fail(song.path, errno);
        return kCannotOpen;
    }
    struct stat opened {};
    if (::fstat(song.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(song.fd);
        song.fd = -1;
        song.reading->fail(song.path, S_ISDIR(opened.st_mode) ? EISDIR : SongReading::kNotAFile);
        return kCannotOpen;
    }
    if (song.content.retagged &&
        ::lseek(song.fd, static_cast<off_t>(song.content.audioStart), SEEK_SET) < 0) {
        song.reading->fail(song.path, errno);
        ::close(song.fd);
        song.fd = -1;
        return kCannotOpen;
    }
    song.done = 0;
    song.held = 0;
    song.at = 0;
    return ISO_SUCCESS;
}

int Close(IsoStream* stream) {
    Song& song = SongOf(stream);
    if (song.fd < 0) {
        return kNotOpen;
    }
    ::close(song.fd);
    song.fd = -1;
    song.chunk.reset();
    return ISO_SUCCESS;
}

off_t Size(IsoStream* stream) {
    return SongOf(stream).size;
}

// Reads the next chunk of the `left` bytes of the file still to come; false where that
// fails.
bool ReadChunk(Song& song, off_t left) {
    if (!song.chunk) {
        song.chunk = std::make_unique<char[]>(static_cast<size_t>(std::min(kChunk, left)));
    }
    const auto wanted = static_cast<size_t>(std::min(kChunk, left));
    size_t got = 0;
    while (got < wanted) {
        if (song.reading->released()) {
            return false;
        }
        const ssize_t n = ::read(song.fd, song.chunk.get() + got, wanted - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            song.reading->fail(song.path, n < 0 ? errno : 0);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    song.held = got;
    song.at = 0;
    return true;
}

// Fills `count` bytes, or what is left of the size the image was planned with. A file
// that ends sooner or goes on longer has changed since: the image would not hold it.
int Read(IsoStream* stream, void* buffer, size_t count) {
    Song& song = SongOf(stream);
    if (song.fd < 0) {
        return kNotOpen;
    }
    const auto wanted =
        static_cast<size_t>(std::min<off_t>(static_cast<off_t>(count), song.size - song.done));
    // Where the file's bytes lie among those handed on: all of them, or between new tags.
    const SongContent& content = song.content;
    const auto fileBegin = static_cast<off_t>(content.retagged ? content.head.size() : 0);
    const off_t fileEnd =
        content.retagged ? fileBegin + static_cast<off_t>(content.audioLength) : song.size;
    auto* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < wanted) {
        const off_t position = song.done + static_cast<off_t>(got);
        size_t take = 0;
        if (position < fileBegin) {
            take = std::min(wanted - got, static_cast<size_t>(fileBegin - position));
            std::memcpy(out + got, content.head.data() + position, take);
        } else if (position >= fileEnd) {
            take = wanted - got;
            std::memcpy(out + got, content.tail.data() + (position - fileEnd), take);
        } else {
            if (song.at == song.held && !ReadChunk(song, fileEnd - position)) {
                return kReadError;
            }
            take = std::min(
                {wanted - got, song.held - song.at, static_cast<size_t>(fileEnd - position)});
            std::memcpy(out + got, song.chunk.get() + song.at, take);
            song.at += take;
        }
        got += take;
    }
    song.done += static_cast<off_t>(got);
    if (!content.retagged && song.done == song.size && got > 0) {
        char probe = 0;
        if (::read(song.fd, &probe, 1) != 0) {
            song.reading->fail(song.path, 0);
            return kReadError;
        }
    }
    return static_cast<int>(got);
}

int IsRepeatable(IsoStream*) {
    return 1;
}

void Id(IsoStream* stream, unsigned int* fsId, dev_t* devId, ino_t* inoId) {
    // A file system id of our own, so that libisofs never takes two songs for one.
    constexpr unsigned int kSpurfixFs = 0x53504652;
    *fsId = kSpurfixFs;
    *devId = 0;
    *inoId = SongOf(stream).id;
}

void Free(IsoStream* stream) {
    Song* song = &SongOf(stream);
    if (song->fd >= 0) {
        ::close(song->fd);
    }
    delete song;
}

IsoStreamIface kSongInterface = {
    0,
    {'u', 's', 'e', 'r'},
    Open,
    Close,
    Size,
    Read,
    IsRepeatable,
    Id,
    Free,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

IsoStream* NewSongStream(const std::string& path, off_t size, ino_t id, SongReading& reading,
                         const SongContent& content) {
    auto* record = static_cast<StreamRecord*>(std::calloc(1, sizeof(StreamRecord)));
    if (record == nullptr) {
        throw std::bad_alloc();
    }
    record->iface = &kSongInterface;
    record->refcount = 1;
    auto* song = new Song;
    song->path = path;
    song->content = content;
    song->size = content.retagged ? static_cast<off_t>(content.size()) : size;
    song->id = id;
    song->reading = &reading;
    record->data = song;
    return reinterpret_cast<IsoStream*>(record);
}

}  // namespace spurfix::exporting
