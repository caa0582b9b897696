// A wizard shown on a real X server over a big tree whose reading is held in the middle
// (a folder of the tests' FUSE medium that is listed only when the test lets it), so
// that what the screen shows during the reading can be sampled for as long as a test
// needs, however fast the machine reads.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "support/slow_medium.h"
#include "support/temp_tree.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {

// The widget's area as the X server shows it now.
inline QImage OnScreen(const QWidget* widget) {
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()
        ->grabWindow(0, topLeft.x(), topLeft.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// `folders` folders of 1,000 empty songs each, below `prefix` (a path ending in "/" or
// empty), and the held medium beside them, offered as a CD drive. On a tmpfs of the
// test's own, where its mount namespace allows one, they are made and removed in a
// second.
class LongReadingOnScreen : public WizardTest {
  protected:
    LongReadingOnScreen(std::string prefix, int folders)
        : prefix_(std::move(prefix)), folders_(folders) {}

    void SetUp() override {
        if (std::getenv("SPURFIX_PRIVATE_MOUNTS") != nullptr) {
            mounted_ = mount("spurfix", tree.root().c_str(), "tmpfs", 0, "mode=0700") == 0;
        }
        for (int folder = 0; folder < folders_; ++folder) {
            const std::string name = prefix_ + "Album " + std::to_string(folder);
            tree.folder(name);
            const int fd = open(tree.path(name).c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(fd, 0);
            for (int file = 0; file < 1000; ++file) {
                const std::string song = std::to_string(file) + " - Lied.mp3";
                close(openat(fd, song.c_str(), O_WRONLY | O_CREAT, 0644));
            }
            close(fd);
        }
        aside_.file("hold");
        tree.folder("gehalten");
        medium_ = std::make_unique<spurfix::test::MountedMedium>(
            tree.path("gehalten"), 0, aside_.path("marker"), false, false, aside_.path("hold"));
        ASSERT_TRUE(medium_->mounted()) << "needs FUSE and the suite's private mount namespace";
        drives = {{tree.root().substr(0, tree.root().size() - 1), platform::DriveType::CdRom}};
        WizardTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        releaseTheReading();
        WizardTest::TearDown();
        medium_.reset();
        if (mounted_) {
            umount(tree.root().c_str());
        }
    }

    // Whether the walk waits for the held folder now.
    bool readingHeld() const { return access(aside_.path("marker").c_str(), F_OK) == 0; }
    // Lets the held folder be listed: the reading goes on to its end.
    void releaseTheReading() const { unlink(aside_.path("hold").c_str()); }

    spurfix::test::TempTree tree;

  private:
    spurfix::test::TempTree aside_;  // the hold and its marker, outside what is read
    std::unique_ptr<spurfix::test::MountedMedium> medium_;
    std::string prefix_;
    int folders_;
    bool mounted_ = false;
};

}  // namespace spurfix::ui::test
