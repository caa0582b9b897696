// The file writer: a feeder thread runs the output's producer and sends its chunks
// through a socket; the safe writer's child reads them into the file. The child names
// the file only after it has read every byte announced, and the feeder sends the last
// chunk only after the producer finished and made exactly that many: whatever ends the
// producer early leaves the stream short, and a short stream is never named.
#include "export/file_writer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

#include "export/descriptor.h"
#include "export/output_errors.h"
#include "platform/safe_file.h"

namespace spurfix::exporting {

namespace {

constexpr size_t kChunk = 256 * 1024;

// Thrown in the feeder where the writer no longer reads: it failed, was stopped, or
// found the target unusable before it began.
struct WriterGone {};

// The bytes as the safe writer's child reads them from its end of the socket. writeTo
// runs in that child after fork: it only reads, puts, shuts down and closes.
class StreamContent final : public platform::FileContent {
  public:
    StreamContent(int from, int feederEnd, uint64_t size)
        : from_(from), feederEnd_(feederEnd), size_(size), owner_(::getpid()) {}
    [[nodiscard]] uint64_t size() const override { return size_; }

    int writeTo(platform::ByteSink& sink) const override {
        if (::getpid() != owner_ && feederEnd_ >= 0) {
            // The child's copy of the feeder's end: without it, the end of the program
            // (a kill) closes the feeder's last end and the child sees the stream end.
            ::close(feederEnd_);
            feederEnd_ = -1;
        }
        // The stream is read once. A second pass is asked for only where writing a new
        // file beside the old one failed (for lack of room, mostly) and the old one is to
        // be overwritten in place instead; that needs room for its backup as well, more
        // than the new file lacked, so the second pass ends as the first did.
        if (passes_++ > 0) {
            return firstError_ != 0 ? firstError_ : EIO;
        }
        int error = 0;
        for (uint64_t done = 0; done < size_ && error == 0;) {
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kChunk, size_ - done));
            const ssize_t got = ::read(from_, buffer_.get(), wanted);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                error = got < 0 ? errno : EIO;  // the feeder ended short: never a whole file
                break;
            }
            error = sink.put({buffer_.get(), static_cast<size_t>(got)});
            done += static_cast<uint64_t>(got);
        }
        // The feeder learns at its next chunk that nothing more is read.
        ::shutdown(from_, SHUT_RDWR);
        firstError_ = error;
        return error;
    }

  private:
    int from_;
    mutable int feederEnd_;
    uint64_t size_;
    pid_t owner_;
    mutable int passes_ = 0;
    mutable int firstError_ = 0;
    // Made here: the child may not allocate.
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kChunk);
};

// The producer's side: gathers its bytes into chunks and sends each whole. A chunk is sent
// only when more bytes follow it or the producer has finished, so the last byte goes
// only after the producer returned and the count is exact.
class ChunkStream final : public ByteStream {
  public:
    ChunkStream(int to, uint64_t size, Progress& progress)
        : to_(to), size_(size), progress_(progress) {}

    void put(std::string_view bytes) override {
        if (bytes.size() > size_ - taken_) {
            throw std::logic_error("more bytes than the file was announced with");
        }
        taken_ += bytes.size();
        while (!bytes.empty()) {
            if (used_ == kChunk) {
                send();
            }
            const size_t take = std::min(kChunk - used_, bytes.size());
            std::memcpy(buffer_.get() + used_, bytes.data(), take);
            used_ += take;
            bytes.remove_prefix(take);
        }
    }

    void throwIfEnded() const override {
        ThrowIfStopped(progress_);
        // The writer shuts its end down when it ends: failed, or found the target unusable.
        pollfd end{to_, POLLOUT, 0};
        if (::poll(&end, 1, 0) > 0 && (end.revents & (POLLHUP | POLLERR)) != 0) {
            throw WriterGone();
        }
    }

    void finish() {
        if (taken_ != size_) {
            throw std::logic_error("fewer bytes than the file was announced with");
        }
        send();
    }

  private:
    void send() {
        ThrowIfStopped(progress_);
        for (size_t at = 0; at < used_;) {
            const ssize_t sent = ::send(to_, buffer_.get() + at, used_ - at, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0) {
                throw WriterGone();
            }
            at += static_cast<size_t>(sent);
        }
        handedOn_ += used_;
        used_ = 0;
        progress_.report(handedOn_, size_);
    }

    int to_;
    uint64_t size_;
    Progress& progress_;
    uint64_t taken_ = 0;
    uint64_t handedOn_ = 0;
    size_t used_ = 0;
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kChunk);
};

// The folder a failure to write `target` is checked against; "" where it cannot be found.
std::string FolderForMessage(const std::string& target) {
    int error = 0;
    std::string folder = platform::FolderOfFile(target, error);
    return error == 0 ? folder : std::string();
}

}  // namespace

void WriteFile(const std::string& target, const FileBytes& bytes, Progress& progress) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw TargetError(target, FolderForMessage(target), errno);
    }
    const Descriptor writerEnd(ends[0]);
    const Descriptor feederEnd(ends[1]);
    std::exception_ptr failure;
    int error = 0;
    {
        std::thread feeder([&] {
            try {
                ChunkStream stream(feederEnd.get(), bytes.size, progress);
                bytes.produce(stream);
                stream.finish();
            } catch (const WriterGone&) {
                // The writer's own result tells why.
            } catch (...) {
                failure = std::current_exception();
            }
            ::shutdown(feederEnd.get(), SHUT_WR);
        });
        // Whatever ends the writing ends the feeder: a send to a socket shut down fails.
        const struct EndFeeder {
            std::thread& feeder;
            int writerEnd;
            ~EndFeeder() {
                ::shutdown(writerEnd, SHUT_RDWR);
                feeder.join();
            }
        } endFeeder{feeder, writerEnd.get()};
        const StreamContent content(writerEnd.get(), feederEnd.get(), bytes.size);
        error = platform::ReplaceFile(target, content, &progress);
    }
    if (error == 0) {
        return;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (error == platform::kWriteStopped || progress.stopRequested()) {
        throw Stopped();
    }
    throw TargetError(target, FolderForMessage(target), error);
}

void WriteFile(const std::string& target, std::string_view bytes, Progress& progress) {
    WriteFile(target, FileBytes{bytes.size(), [bytes](ByteStream& out) { out.put(bytes); }},
              progress);
}

std::string FolderOfTarget(const std::string& target) {
    int error = 0;
    std::string folder = platform::FolderOfFile(target, error);
    if (error != 0) {
        throw TargetError(target, {}, error);
    }
    return folder;
}

}  // namespace spurfix::exporting
