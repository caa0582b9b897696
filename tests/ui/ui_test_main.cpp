#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>
#include <string>

#include "core/program_identity.h"
#include "ui/spurfix_application.h"

int main(int argc, char** argv) {
    // Window tests run offscreen; the end-to-end tests are given an X server.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The sorted lists of these tests rely on German collation.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // The window keeps its settings in the desktop's place: here a folder of this run's
    // own, never the user's, and none shared with tests that run beside it.
    std::string settings = "/tmp/spurfix-settings-XXXXXX";
    if (mkdtemp(settings.data()) == nullptr) {
        return 1;
    }
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    spurfix::ui::SpurfixApplication application(argc, argv);
    spurfix::core::SetIdentity(application);
    spurfix::core::InstallGermanTranslation(application);
    spurfix::ui::ApplyLook(application);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromStdString(settings)).removeRecursively();
    return result;
}
