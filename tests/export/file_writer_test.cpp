// The file writer that every file output writes through: a producer that ends early, for
// whatever reason, and a program killed while its bytes flow, never leave a short file
// under the target's name, and the old file stays whole.
#include "export/file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/in_out_error.h"
#include "support/child_process.h"
#include "support/paced_content.h"
#include "support/temp_tree.h"

namespace spurfix::exporting {
namespace {

using test::TempTree;

// More than two of the writer's chunks of 256 KiB, so that the writer has bytes in hand
// before the producer ends.
constexpr size_t kPiece = 300 * 1024;
constexpr size_t kPieces = 4;

const std::string kOldContent = "[Alt]\r\n001 - frueher\r\n";

void WriteOld(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, kOldContent.data(), kOldContent.size()),
              static_cast<ssize_t>(kOldContent.size()));
    close(fd);
}

std::string Piece(size_t k) {
    return std::string(kPiece, static_cast<char>('a' + k));
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Says stop from the first report of a part of the bytes handed on.
class StopOnceBytesFlow : public Progress {
  public:
    void report(uint64_t done, uint64_t total) override {
        if (done > 0 && done < total) {
            stop_.store(true);
        }
    }
    [[nodiscard]] bool stopRequested() const override { return stop_.load(); }

  private:
    std::atomic<bool> stop_{false};
};

// What the write threw, as a word and the message.
std::string Thrown(const std::function<void()>& write) {
    try {
        write();
        return "written";
    } catch (const Stopped&) {
        return "stopped";
    } catch (const EInOutError& error) {
        return std::string("error: ") + error.what();
    } catch (const std::logic_error&) {
        return "a fault of the producer";
    }
}

// A producer that ends after some bytes, by failing, by a stop, or with more or fewer
// bytes than it announced: the write ends with what ended it, and the old file is whole
// under every name, with nothing beside it: no temporary file, no backup, no note.
TEST(FileWriter, AProducerThatEndsEarlyLeavesTheOldFileWhole) {
    struct Row {
        const char* what;
        int64_t announcedMore;  // bytes announced beyond those made
        std::function<void(ByteStream&)> endAfterTwoPieces;
        std::string expected;
    };
    const std::string song = "/musik/fehlt.mp3";
    const Row rows[] = {
        {"a song that cannot be read", 0,
         [&](ByteStream&) { throw EInOutError(3, "Das Lied fehlt: " + song); },
         "error: Das Lied fehlt: " + song},
        {"a stop", 0, [](ByteStream& out) { out.put(Piece(2)); }, "stopped"},
        {"fewer bytes than announced", 1, [](ByteStream&) {}, "a fault of the producer"},
        {"more bytes than announced", -1,
         [](ByteStream& out) {
             for (size_t k = 2; k < kPieces; ++k) {
                 out.put(Piece(k));
             }
         },
         "a fault of the producer"},
    };
    for (const bool hardLinked : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (hardLinked ? ", in place" : ", replaced"));
            TempTree tree;
            TempTree state;
            const test::ScopedEnvironment stateHome("XDG_STATE_HOME", state.root());
            const std::string target = tree.path("liste.txt");
            WriteOld(target);
            std::vector<std::string> names = {"liste.txt"};
            if (hardLinked) {
                ASSERT_EQ(link(target.c_str(), tree.path("zweiter-name.txt").c_str()), 0);
                names.push_back("zweiter-name.txt");
            }
            const auto size =
                static_cast<uint64_t>(static_cast<int64_t>(kPieces * kPiece) + row.announcedMore);
            const bool stops = std::string(row.expected) == "stopped";
            StopOnceBytesFlow stopping;
            Unwatched quiet;
            Progress& progress = stops ? static_cast<Progress&>(stopping) : quiet;
            const std::string outcome = Thrown([&] {
                WriteFile(target,
                          FileBytes{size,
                                    [&](ByteStream& out) {
                                        out.put(Piece(0));
                                        out.put(Piece(1));
                                        row.endAfterTwoPieces(out);
                                        if (row.announcedMore == 0) {
                                            out.put(Piece(2));
                                            out.put(Piece(3));
                                        }
                                    }},
                          progress);
            });
            EXPECT_EQ(outcome, row.expected);
            for (const std::string& name : names) {
                EXPECT_EQ(tree.read(name), kOldContent) << name;
            }
            EXPECT_EQ(Sorted(test::KernelOrder(tree.root())), names);
            EXPECT_TRUE(platform::FindLeftBackups().empty());
            EXPECT_TRUE(test::KernelOrder(platform::BackupRecordFolder()).empty());
        }
    }
}

// The bytes arrive as they were made, whatever pieces the producer puts them in: single
// bytes, pieces across the writer's chunks, nothing at all.
TEST(FileWriter, TheFileHoldsTheBytesAsTheyWereMade) {
    std::string bytes;
    for (size_t i = 0; i < 700 * 1024; ++i) {
        bytes.push_back(static_cast<char>(i * 7 % 251));
    }
    const std::vector<size_t> pieceSizes = {1, 1000, 256 * 1024, 256 * 1024 + 1, bytes.size()};
    TempTree tree;
    Unwatched quiet;
    for (const size_t pieceSize : pieceSizes) {
        SCOPED_TRACE(pieceSize);
        WriteFile(tree.path("datei"),
                  FileBytes{bytes.size(),
                            [&](ByteStream& out) {
                                for (size_t at = 0; at < bytes.size(); at += pieceSize) {
                                    out.put(std::string_view(bytes).substr(at, pieceSize));
                                }
                            }},
                  quiet);
        EXPECT_EQ(tree.read("datei"), bytes);
    }
    WriteFile(tree.path("datei"), std::string_view(), quiet);
    EXPECT_EQ(tree.read("datei"), "");
    EXPECT_EQ(test::KernelOrder(tree.root()), std::vector<std::string>{"datei"});
}

// Waits until every child has ended, the orphaned ones included; false where one still runs
// after a minute, far longer than a writer of a few hundred KiB takes.
bool AllChildrenEnded() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        const pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0 && errno == ECHILD) {
            return true;
        }
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        if (ended <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// The program is killed while its bytes flow to the writer, before each piece, after the
// last and after the write; its writer lives on, as it does after a kill of the program
// alone, and ends by itself. Before the last piece the stream is short: the old file stays,
// under every name, with nothing beside it. Once replaced, once overwritten in place (a
// hard-linked target), where the writer puts the old content back from its backup.
TEST(FileWriter, AKillOfTheProgramWhileItsBytesFlowNamesNoShortFile) {
    std::string bytes;
    for (size_t k = 0; k < kPieces; ++k) {
        bytes += Piece(k);
    }
    for (const bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "in place" : "replaced");
        TempTree tree;
        TempTree state;
        const std::string target = tree.path("liste.txt");
        const std::string report = test::RunInChild([&]() -> std::string {
            setenv("XDG_STATE_HOME", state.root().c_str(), 1);
            // The writer, orphaned by the kill, comes to this process, which waits for it.
            prctl(PR_SET_CHILD_SUBREAPER, 1);
            std::string seen;
            // The moments: before piece k (0 .. kPieces-1), after the last piece, done.
            for (size_t moment = 0; moment <= kPieces + 1; ++moment) {
                WriteOld(target);
                unlink(tree.path("zweiter-name.txt").c_str());
                if (hardLinked) {
                    link(target.c_str(), tree.path("zweiter-name.txt").c_str());
                }
                test::PacePipes pipes;
                const pid_t program = fork();
                if (program == 0) {
                    setpgid(0, 0);  // with its writer, so that a writer that hangs can be ended
                    Unwatched quiet;
                    try {
                        WriteFile(
                            target,
                            FileBytes{bytes.size(),
                                      [&](ByteStream& out) {
                                          for (size_t k = 0; k < kPieces; ++k) {
                                              const auto number = static_cast<unsigned char>(k);
                                              (void)!write(pipes.report[1], &number, 1);
                                              char go = 0;
                                              if (read(pipes.pace[0], &go, 1) != 1) {
                                                  throw Stopped();
                                              }
                                              out.put(Piece(k));
                                          }
                                          const unsigned char all = test::PacedContent::kAllWritten;
                                          (void)!write(pipes.report[1], &all, 1);
                                      }},
                            quiet);
                    } catch (...) {
                        _exit(1);
                    }
                    _exit(0);
                }
                setpgid(program, program);
                pipes.closeWriterEnds();
                for (int got; (got = pipes.nextReport()) >= 0;) {
                    if (static_cast<size_t>(got) == moment ||
                        (got == test::PacedContent::kAllWritten && moment == kPieces)) {
                        break;
                    }
                    if (got != test::PacedContent::kAllWritten) {
                        pipes.release();
                    }
                }
                if (moment == kPieces + 1) {
                    waitpid(program, nullptr, 0);  // the write is done
                }
                kill(program, SIGKILL);
                if (!AllChildrenEnded()) {
                    kill(-program, SIGKILL);
                    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
                    }
                    seen += 'H';  // the writer waited on after its program was gone
                }
                const std::string content = test::ReadFile(target);
                seen += content == kOldContent ? 'o' : content == bytes ? 'n' : 'X';
                if (hardLinked && test::ReadFile(tree.path("zweiter-name.txt")) != content) {
                    seen += '2';  // the other name no longer shows the same file
                }
                if (test::KernelOrder(tree.root()).size() != (hardLinked ? 2U : 1U) ||
                    !platform::FindLeftBackups().empty()) {
                    seen += '+';
                }
            }
            return seen;
        });
        // Before each piece: the old file; after the last piece the kill may come before
        // or after the writer had it all; after the write: the new file.
        ASSERT_EQ(report.size(), kPieces + 2) << report;
        EXPECT_EQ(report.substr(0, kPieces), std::string(kPieces, 'o'))
            << report << " (o old, n new, X damaged, + something left beside it, 2 a hard "
            << "link broken, H a writer that did not end)";
        EXPECT_NE(std::string("on").find(report[kPieces]), std::string::npos) << report;
        EXPECT_EQ(report.back(), 'n') << report;
    }
}

}  // namespace
}  // namespace spurfix::exporting
