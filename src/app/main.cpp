// The program's entry: the command line decides which front end of the job runs.
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <optional>

#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "core/program_identity.h"
#include "ui/spurfix_application.h"

int main(int argc, char** argv) {
    using namespace spurfix;
    std::optional<cli::CommandLine> commandLine;
    {
        QCoreApplication terminal(argc, argv);
        core::SetIdentity(terminal);
        core::InstallGermanTranslation(terminal);
        commandLine = cli::ParseCommandLine(terminal);
    }
    if (commandLine->answered) {
        return commandLine->exitCode;
    }
    if (!commandLine->batch) {
        return ui::RunWizard(argc, argv, commandLine->folder);
    }
    // No window: the CD insert is painted off screen, with or without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error carries the program's own German lines only: Qt's notes on its
    // environment ("XDG_RUNTIME_DIR not set") are no concern of the user's.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg) {
            std::abort();
        }
    });
    QGuiApplication application(argc, argv);
    core::SetIdentity(application);
    core::InstallGermanTranslation(application);
    return cli::RunBatch(*commandLine->batch);
}
