#pragma once

#include <tiostream.h>

#include <string>
#include <string_view>
#include <utility>

#include "tags/player_check.h"

namespace spurfix::tags {

// What TagLib may read of a larger file (see BoundedFileStream): at most this much at a
// time, and this much in all.
inline constexpr long kLongestRead = 4L << 20;
inline constexpr long kReadBudget = 16L << 20;

// A large file as TagLib sees it: its true length, read where TagLib asks (a tag costs a
// few small reads), but at most kLongestRead bytes at a time and kReadBudget in all;
// beyond that a read finds nothing, as at an end. Tags and headers lie within that; what
// goes beyond is a search through a whole file of zeros for a frame, or a tag that
// claims 200 MB for its title, and that is cut short in bounded memory.
class BoundedFileStream final : public TagLib::IOStream {
  public:
    BoundedFileStream(int fd, long length, std::string name)
        : fd_(fd), length_(length), name_(std::move(name)) {}
    [[nodiscard]] TagLib::FileName name() const override { return name_.c_str(); }

    TagLib::ByteVector readBlock(unsigned long wanted) override;
    // Songs are only read.
    void writeBlock(const TagLib::ByteVector& /*data*/) override {}
    void insert(const TagLib::ByteVector& /*data*/, unsigned long /*start*/,
                unsigned long /*replace*/) override {}
    void removeBlock(unsigned long /*start*/, unsigned long /*length*/) override {}
    [[nodiscard]] bool readOnly() const override { return true; }
    [[nodiscard]] bool isOpen() const override { return true; }
    void seek(long offset, Position from) override;
    [[nodiscard]] long tell() const override { return position_; }
    long length() override { return length_; }
    void truncate(long /*length*/) override {}

  private:
    int fd_;
    long length_;
    std::string name_;
    long position_ = 0;
    long spent_ = 0;
};

// The check's reads of bytes held in memory (which must outlive it), and of an open file.
ReadAt HeldBytes(std::string_view bytes);
ReadAt FileBytes(int fd);

}  // namespace spurfix::tags
