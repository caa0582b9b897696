#include "ui/system_font_scale.h"

#include <unistd.h>

#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

namespace spurfix::ui {

namespace {
constexpr double kQtDefaultPoints = 9.0;
constexpr double kLargestDefaultPoints = 11.0;
// Marks a start that was scaled for the system font, so that it scales no further.
constexpr const char* kScaledStart = "SPURFIX_SCHRIFTSKALIERT";

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

double SystemFontPoints() {
    const QFont font = QGuiApplication::font();
    if (font.pointSizeF() > 0) {
        return font.pointSizeF();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    return font.pixelSize() * 72.0 / dpi;
}
}  // namespace

double ScaleForSystemFont(double pointSize) {
    if (!(pointSize > kLargestDefaultPoints)) {
        return 1.0;
    }
    return std::round(pointSize / kQtDefaultPoints * 4.0) / 4.0;
}

void RestartScaledForSystemFont(char** originalArguments) {
    if (Set(kScaledStart)) {
        unsetenv(kScaledStart);
        unsetenv("QT_SCALE_FACTOR");
        return;
    }
    if (Set("QT_SCALE_FACTOR") || Set("QT_SCREEN_SCALE_FACTORS")) {
        return;  // the user's own choice
    }
    const double scale = ScaleForSystemFont(SystemFontPoints());
    if (scale <= 1.0) {
        return;
    }
    setenv("QT_SCALE_FACTOR", QByteArray::number(scale).constData(), 1);
    setenv(kScaledStart, "1", 1);
    execv("/proc/self/exe", originalArguments);
    // Where it cannot start again, it goes on as it is.
    unsetenv("QT_SCALE_FACTOR");
    unsetenv(kScaledStart);
}

}  // namespace spurfix::ui
