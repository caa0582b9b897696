#pragma once

// Every output that makes one file (the text list, the playlist, the CD insert, the CD
// image) writes it here. The output makes the bytes in the program, on a thread of the
// writer's own, and the safe writer's child process (platform/safe_file.h) only copies
// them from a socket into the file. So every file output keeps the user's old file whole
// whatever happens, and can be stopped while it writes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "work/progress.h"

namespace spurfix::exporting {

// Where an output puts its file's bytes, in order. They are gathered into chunks of
// 256 KiB, each handed on whole, so that a line costs no system call. put throws Stopped
// when the writing is to end: the user asked for it, or the writer ended.
class ByteStream {
  public:
    virtual void put(std::string_view bytes) = 0;
    // Ends the producer as put does where the writing is to end, without bytes to put:
    // for a producer that waits for its bytes itself (the image waits for libisofs).
    virtual void throwIfEnded() const = 0;

  protected:
    ~ByteStream() = default;
};

// A file's bytes: exactly `size` of them, known before the writing starts (the safe
// writer checks them against the limits and the free space first), made by `produce`.
// produce runs on a thread of its own while the calling thread waits for the writer;
// what it throws (EInOutError, Stopped) ends the writing, the old file whole, and comes
// out of WriteFile. It is called once.
struct FileBytes {
    uint64_t size = 0;
    std::function<void(ByteStream&)> produce;
};

// Replaces the file `target` with the bytes as platform::ReplaceFile does (links
// followed; owner, mode, ACL, extended attributes and other names kept; the old content
// whole after any failure, a stop or a kill). A stream that ends short, because its
// producer failed or stopped or the program was killed, is never named as the file.
// `progress` hears the bytes handed on and written and is asked between chunks whether to
// stop. Throws EInOutError with the messages of output_errors.h, or Stopped.
void WriteFile(const std::string& target, const FileBytes& bytes, Progress& progress);

// Bytes that exist already.
void WriteFile(const std::string& target, std::string_view bytes, Progress& progress);

// The folder the file `target` lies in once links are followed, as WriteFile finds it:
// an absolute path without a trailing "/" (except "/" itself). Throws EInOutError.
std::string FolderOfTarget(const std::string& target);

}  // namespace spurfix::exporting
