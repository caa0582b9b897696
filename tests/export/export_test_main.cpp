#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    // The PDF needs fonts, and fonts need an application object; no screen is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The notes the outputs keep in the user's state folder are this process's own: tests
    // running beside each other never take back each other's notes.
    std::string state = (std::filesystem::temp_directory_path() / "spurfix-state-XXXXXX").string();
    if (mkdtemp(state.data()) == nullptr) {
        return 1;
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QGuiApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(state, ignored);
    return result;
}
