// Ctrl+C on the command line stops the job as "Abbrechen" does in the window: no half
// file under the target's name, a half copy taken back, the exit status 128 + SIGINT.
// The program is held in the middle of its work by the tests' FUSE medium, whose files
// open only when the test lets them (in the suite's private mount namespace).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/slow_medium.h"
#include "support/temp_tree.h"

namespace spurfix {
namespace {

class InterruptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.folder("medium");
        tree.file("gate");
        setenv("SLOW_FUSE_GATE", tree.path("gate").c_str(), 1);
        medium = std::make_unique<test::MountedMedium>(tree.path("medium"), 0, tree.path("marker"),
                                                       false, true);
        unsetenv("SLOW_FUSE_GATE");
        if (!medium->mounted()) {
            GTEST_SKIP() << "needs FUSE and the suite's private mount namespace";
        }
    }
    void TearDown() override { unlink(tree.path("gate").c_str()); }

    // Runs the program with `arguments`, interrupts it once `held` says it waits for a
    // song, lets the song open, and gives its exit status.
    int InterruptedRun(const std::vector<std::string>& arguments,
                       const std::function<bool()>& held) {
        const std::string state = tree.path("state");
        const pid_t child = fork();
        if (child == 0) {
            // Its notes are its own, apart from programs other tests run meanwhile.
            setenv("XDG_STATE_HOME", state.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(SPURFIX_EXECUTABLE)};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(SPURFIX_EXECUTABLE, argv.data());
            _exit(127);
        }
        EXPECT_TRUE(test::WaitFor(held)) << "the program never reached the medium's songs";
        kill(child, SIGINT);
        unlink(tree.path("gate").c_str());
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    test::TempTree tree;
    std::unique_ptr<test::MountedMedium> medium;
};

// A copy stopped while it waits for its first song: the folder it made is gone.
TEST_F(InterruptTest, AnInterruptedCopyIsTakenBack) {
    const std::string target = tree.path("Stick");
    struct stat info {};
    // Held once the copy has made its folder and waits for a song.
    const int status =
        InterruptedRun({"--format", "kopie", "--ausgabe", target, tree.path("medium")}, [&] {
            return access(tree.path("gate.wartet").c_str(), F_OK) == 0 &&
                   stat(target.c_str(), &info) == 0;
        });
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_NE(stat(target.c_str(), &info), 0) << "the half copy is left";
}

// An image stopped while libisofs waits for a song: the old image stays whole, and no
// temporary file is left beside it.
TEST_F(InterruptTest, AnInterruptedImageLeavesTheOldOneWhole) {
    tree.folder("aus");
    tree.file("aus/cd.iso", "das alte Abbild");
    const int status =
        InterruptedRun({"--ausgabe", tree.path("aus/cd.iso"), tree.path("medium")},
                       [&] { return access(tree.path("gate.wartet").c_str(), F_OK) == 0; });
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_EQ(tree.read("aus/cd.iso"), "das alte Abbild");
    EXPECT_EQ(test::KernelOrder(tree.path("aus")), std::vector<std::string>{"cd.iso"});
}

}  // namespace
}  // namespace spurfix
