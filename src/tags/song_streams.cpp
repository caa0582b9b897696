/*
 * Serves TagLib's reads of a song file and the player check's reads, from an open descriptor or
 * from bytes held in memory. BoundedFileStream keeps its own position and reads with pread, which
 * leaves the descriptor's offset alone, and it counts every byte it hands out against one budget
 * for the whole stream. HeldBytes and FileBytes each return a ReadAt callable that answers "length
 * bytes at offset".
 */
#include "tags/song_streams.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace spurfix::tags {

TagLib::ByteVector BoundedFileStream::readBlock(unsigned long wanted) {
    // Each read is capped by what is left of the budget: once 14 MiB are spent, a read of 4 MiB
    // gets at most 2 MiB.
    const long allowed = std::min(kLongestRead, kReadBudget - spent_);
    const long end =
        std::min(length_, position_ + static_cast<long>(std::min<unsigned long>(
                                          wanted, static_cast<unsigned long>(allowed))));
    // An empty vector is what TagLib takes for the end of the file, both when the budget is spent
    // and when the position is at the length.
    if (allowed <= 0 || end <= position_) {
        return {};
    }
    TagLib::ByteVector bytes(static_cast<unsigned int>(end - position_), '\0');
    size_t got = 0;
    // Short reads are resumed and EINTR is retried; at the file's real end, or on an error, the
    // loop stops and keeps what it has.
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got,
                                  position_ + static_cast<long>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    // Position and budget move only by the bytes actually read.
    bytes.resize(static_cast<unsigned int>(got));
    position_ += static_cast<long>(got);
    spent_ += static_cast<long>(got);
    return bytes;
}

void BoundedFileStream::seek(long offset, Position from) {
    long target = offset;
    if (from == Current) {
        target += position_;
    } else if (from == End) {
        target += length_;
    }
    // A target outside the file is held to its bounds: seek(-10, Beginning) lands at 0.
    position_ = std::clamp(target, 0L, length_);
}

ReadAt HeldBytes(std::string_view bytes) {
    return [bytes](uint64_t offset, size_t length) {
        // substr stops at the end of the bytes, so a request that runs past it is shortened rather
        // than refused.
        return offset >= bytes.size() ? std::string_view()
                                      : bytes.substr(static_cast<size_t>(offset), length);
    };
}

ReadAt FileBytes(int fd) {
    // One buffer for the reads of one song, each valid until the next.
    return [fd, buffer = std::make_shared<std::string>()](uint64_t offset, size_t length) {
        buffer->resize(length);
        size_t got = 0;
        while (got < length) {
            const ssize_t n =
                ::pread(fd, buffer->data() + got, length - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        // A read that meets the end of the file gives a view shorter than the length asked for.
        buffer->resize(got);
        return std::string_view(*buffer);
    };
}

}  // namespace spurfix::tags
