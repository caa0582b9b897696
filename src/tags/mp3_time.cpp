/*
 * Measures an MP3's playing time by letting libmpg123 scan every frame, fed through reader
 * callbacks from either bytes in memory or a file read in 1 MiB chunks. Scanned opens the thread's
 * decoder handle over a FrameSource, scans, takes the sample count and rate, and closes the
 * handle. ReadFromSource and SeekInSource cast libmpg123's opaque handle back to the FrameSource
 * given to mpg123_open_handle. The file variant checks the size first and the stop flag after the
 * scan.
 */
#include "tags/mp3_time.h"

#include <mpg123.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace spurfix::tags {

namespace {

// Where libmpg123 reads from: it asks for each frame's header and body one by one, so a
// file is read in large chunks and handed on from memory.
class FrameSource {
  public:
    virtual ssize_t read(void* buffer, size_t count) = 0;
    virtual off_t seek(off_t offset, int whence) = 0;

  protected:
    ~FrameSource() = default;
};

class BytesSource final : public FrameSource {
  public:
    explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
    ssize_t read(void* buffer, size_t count) override {
        // Seek keeps position_ at most bytes_.size(), so the subtraction cannot wrap, and a read
        // at the end returns 0.
        const size_t got = std::min(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, got);
        position_ += got;
        return static_cast<ssize_t>(got);
    }
    off_t seek(off_t offset, int whence) override {
        const auto size = static_cast<off_t>(bytes_.size());
        off_t target = offset;
        if (whence == SEEK_CUR) {
            target += static_cast<off_t>(position_);
        } else if (whence == SEEK_END) {
            target += size;
        } else if (whence != SEEK_SET) {
            return -1;
        }
        // A seek to exactly the end is accepted; one beyond it fails.
        if (target < 0 || target > size) {
            return -1;
        }
        position_ = static_cast<size_t>(target);
        return target;
    }

  private:
    std::string_view bytes_;
    size_t position_ = 0;
};

// A file read front to back in chunks; a stop ends it as an error would.
class FileSource final : public FrameSource {
  public:
    FileSource(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
    ssize_t read(void* buffer, size_t count) override {
        size_t given = 0;
        // Fills the buffer across chunk boundaries. The stop flag is looked at only when a new
        // chunk is needed, and a stop returns -1 even when part of the buffer was already filled.
        while (given < count) {
            if (at_ == held_) {
                if (stop_.load(std::memory_order_relaxed)) {
                    return -1;
                }
                const ssize_t n = ::pread(fd_, chunk_.get(), kChunk, offset_);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    // A read error after some bytes were copied returns those bytes; with none
                    // copied it returns -1.
                    return given > 0 ? static_cast<ssize_t>(given) : -1;
                }
                if (n == 0) {
                    // End of file: fewer than count bytes come back, and 0 once nothing remains.
                    break;
                }
                offset_ += n;
                held_ = static_cast<size_t>(n);
                at_ = 0;
            }
            const size_t take = std::min(count - given, held_ - at_);
            std::memcpy(static_cast<char*>(buffer) + given, chunk_.get() + at_, take);
            at_ += take;
            given += take;
        }
        return static_cast<ssize_t>(given);
    }
    off_t seek(off_t offset, int whence) override {
        // The caller's position is the end of the chunk minus its unread bytes: with a chunk read
        // from 0, offset_ is 1048576, and at_ = 100 gives 100.
        const off_t position = offset_ - static_cast<off_t>(held_ - at_);
        off_t target = offset;
        if (whence == SEEK_CUR) {
            target += position;
        } else if (whence == SEEK_END) {
            struct stat status {};
            if (::fstat(fd_, &status) != 0) {
                return -1;
            }
            target += status.st_size;
        } else if (whence != SEEK_SET) {
            return -1;
        }
        if (target < 0) {
            return -1;
        }
        // Within the chunk held, nothing is read again.
        const off_t chunkStart = offset_ - static_cast<off_t>(held_);
        // With a chunk covering 1048576 up to 2097152, a seek to 1500000 only sets at_ to 451424.
        // Otherwise the chunk is dropped, and the next read preads at target.
        if (target >= chunkStart && target <= offset_) {
            at_ = static_cast<size_t>(target - chunkStart);
        } else {
            offset_ = target;
            held_ = 0;
            at_ = 0;
        }
        return target;
    }

  private:
    static constexpr size_t kChunk = size_t{1} << 20;
    int fd_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<char[]> chunk_ = std::make_unique<char[]>(kChunk);
    off_t offset_ = 0;  // of the byte after the chunk held
    size_t held_ = 0;
    size_t at_ = 0;
};

ssize_t ReadFromSource(void* handle, void* buffer, size_t count) {
    return static_cast<FrameSource*>(handle)->read(buffer, count);
}

off_t SeekInSource(void* handle, off_t offset, int whence) {
    return static_cast<FrameSource*>(handle)->seek(offset, whence);
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};

// One decoder handle per thread, made once: making one costs more than counting the
// frames of a short song.
mpg123_handle* ThreadHandle() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    // Made on a thread's first call and deleted when the thread ends; call_once runs mpg123_init
    // before any mpg123_new. A failed mpg123_new leaves nullptr, which Scanned reports as -1.
    thread_local const std::unique_ptr<mpg123_handle, HandleDeleter> handle = [] {
        int error = MPG123_OK;
        mpg123_handle* made = mpg123_new(nullptr, &error);
        if (made != nullptr) {
            // The tags are TagLib's: libmpg123 only skips them.
            mpg123_param(made, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
            // The callbacks receive whatever pointer mpg123_open_handle is given, so one handle
            // serves any FrameSource.
            mpg123_replace_reader_handle(made, ReadFromSource, SeekInSource, nullptr);
        }
        return std::unique_ptr<mpg123_handle, HandleDeleter>(made);
    }();
    return handle.get();
}

int32_t Scanned(FrameSource& source) {
    mpg123_handle* mh = ThreadHandle();
    if (mh == nullptr || mpg123_open_handle(mh, &source) != MPG123_OK) {
        return -1;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    off_t samples = -1;
    if (mpg123_scan(mh) == MPG123_OK &&
        mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
        samples = mpg123_length(mh);
    }
    // Closed on every path after a successful open, so the thread's handle is free for the next
    // scan and keeps no pointer to this stack-local source.
    mpg123_close(mh);
    if (samples <= 0) {
        return -1;
    }
    // Truncating division: 13230000 samples at 44100 Hz give 300000 ms; a result above INT32_MAX
    // is reported as unknown.
    const int64_t milliseconds = static_cast<int64_t>(samples) * 1000 / rate;
    return milliseconds > INT32_MAX ? -1 : static_cast<int32_t>(milliseconds);
}

// A frame count of a larger file is not attempted (its time stays unknown): at
// 128 kbit/s this is more than four hours.
constexpr off_t kLargestFile = off_t{256} << 20;

}  // namespace

int32_t ScannedMp3Milliseconds(std::string_view bytes) {
    if (bytes.empty()) {
        return -1;
    }
    BytesSource source(bytes);
    return Scanned(source);
}

int32_t ScannedMp3Milliseconds(int fd, const std::atomic<bool>& stop) {
    struct stat status {};
    // An unreadable, empty or larger than 256 MiB file gives -1 without any reading.
    if (::fstat(fd, &status) != 0 || status.st_size <= 0 || status.st_size > kLargestFile) {
        return -1;
    }
    FileSource source(fd, stop);
    const int32_t milliseconds = Scanned(source);
    // A stop during the scan makes reads fail, and a stop set after the scan still discards the
    // result, so a stopped count always gives -1.
    return stop.load(std::memory_order_relaxed) ? -1 : milliseconds;
}

}  // namespace spurfix::tags
