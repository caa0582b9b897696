/*
 * Starts the graphical wizard. RunWizard refuses to run without a display. It reads the style
 * choice and copies the arguments before the application object strips Qt's options from them. It
 * then lets the program restart scaled for the system font, sets identity, icon, translation and
 * look, and builds the main window and its two dialogs before entering the event loop.
 * SpurfixApplication sends each event delivery through RunGuarded. A folder given on the command
 * line is probed with open(), then either handed to the window as bytes or reported once the loop
 * runs.
 */
#include "ui/spurfix_application.h"

#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <optional>
#include <vector>

#include "core/program_identity.h"
#include "ui/about_dialog.h"
#include "ui/choose_dir_dialog.h"
#include "ui/dialog_seam.h"
#include "ui/error_display.h"
#include "ui/fonts.h"
#include "ui/readable_marks_style.h"
#include "ui/system_font_scale.h"
#include "ui/tform1.h"

namespace spurfix::ui {

SpurfixApplication::SpurfixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool SpurfixApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    // If QApplication::notify does not return normally, handled keeps its initial false and the
    // event counts as not handled.
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void ApplyLook(QApplication& application, bool styleChosen) {
    if (!styleChosen) {
        // QApplication takes ownership of the style object, so nothing here deletes it.
        application.setStyle(new ReadableMarksStyle);
    }
    application.setFont(WindowFont());
}

namespace {
QIcon ApplicationIcon() {
    // The desktop's icon theme comes first. Only where it has no such icon are the bundled images
    // added, one per size, e.g. :/icons/spurfix-48.png at 48×48.
    QIcon icon = QIcon::fromTheme(QStringLiteral("org.example.spurfix"));
    if (icon.isNull()) {
        for (const int size : {16, 32, 48, 64, 128, 256}) {
            icon.addFile(QStringLiteral(":/icons/spurfix-%1.png").arg(size), QSize(size, size));
        }
    }
    return icon;
}

bool HasDisplay() {
    // Any one of these, set and non-empty, counts as a display. A QT_QPA_PLATFORM choice lets Qt
    // run on a platform plugin without X11 or Wayland.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// Whether the user chose a style, with Qt's option or its environment variable: then
// that style is used instead of the program's own.
bool StyleChosen(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-style" || argument == "--style" || argument.starts_with("-style=") ||
            argument.starts_with("--style=")) {
            return true;
        }
    }
    const char* variable = std::getenv("QT_STYLE_OVERRIDE");
    return variable != nullptr && *variable != '\0';
}

// The folder from the command line as bytes, or an error box after the start.
void OpenFolderFromCommandLine(TForm1& form, const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const std::string bytes = QFile::encodeName(path).toStdString();
    // The descriptor only probes that the path is a folder this user may open; it is closed again
    // at once.
    const int fd = open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        form.openFolder(bytes);
        return;
    }
    // The path is captured by value and the timer is bound to the form, so the box appears only
    // once the event loop runs.
    QTimer::singleShot(0, &form, [path] { ShowUnreadableFolder(path); });
}
}  // namespace

int RunWizard(int argc, char** argv, const std::optional<QString>& folder) {
    if (!HasDisplay()) {
        // Ends before any application object exists, since it could not start without a display;
        // the exit code is 1.
        std::fprintf(stderr,
                     "Spurfix braucht eine grafische Anzeige, aber DISPLAY ist nicht gesetzt; "
                     "ohne Bildschirm so starten: xvfb-run -a %s (die Kommandozeile mit "
                     "--ausgabe braucht keine)\n",
                     argc > 0 ? argv[0] : "spurfix");
        return 1;
    }
    // Read before the application object is built, since its constructor removes Qt's own options
    // such as -style from argv.
    const bool styleChosen = StyleChosen(argc, argv);
    // The copy keeps every argument, Qt's options included, plus the terminating null pointer that
    // execv needs for a restart.
    std::vector<char*> originalArguments(argv, argv + argc);
    originalArguments.push_back(nullptr);
    // Takes Qt's own options from the arguments.
    SpurfixApplication application(argc, argv);
    RestartScaledForSystemFont(originalArguments.data());
    core::SetIdentity(application);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.spurfix"));
    QApplication::setWindowIcon(ApplicationIcon());
    core::InstallGermanTranslation(application);
    ApplyLook(application, styleChosen);
    // The windows are built only after translation, style and font are set, so they are created
    // with them.
    TForm1 form1;
    TChooseDirDialog chooseDirDialog;
    TForm2 form2;
    form1.attachDialogs(&chooseDirDialog, &form2);
    form1.show();
    if (folder) {
        OpenFolderFromCommandLine(form1, *folder);
    }
    return QApplication::exec();
}

}  // namespace spurfix::ui
