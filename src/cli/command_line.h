#pragma once

#include <QString>
#include <optional>
#include <string>

#include "core/job.h"

class QCoreApplication;

namespace spurfix::cli {

// The whole job without a window: what to read, how to make the list, what to write.
struct BatchRequest {
    std::string folder;  // absolute, as bytes
    QString folderShown;
    std::string target;  // a file, or the copy's folder, as bytes
    ListOptions options = core::DefaultListOptions();
    core::OutputOptions output;
    // --pruefen: the songs' check, one line per song with findings, instead of an output.
    bool checkOnly = false;
};

// What the command line asks for: help or the version (answered on the terminal, no
// window needed), the whole job without a window (--ausgabe), or the wizard, with a
// folder to open when one was given.
struct CommandLine {
    bool answered = false;  // help or version printed, or a wrong option: the program ends
    int exitCode = 0;
    std::optional<QString> folder;
    std::optional<BatchRequest> batch;
};

// Reads the arguments with Qt's parser, in German; Qt's own options (-style, -platform,
// -reverse, ...) are known to it and left to the application. Needs an application
// object with the German translation installed.
CommandLine ParseCommandLine(const QCoreApplication& application);

}  // namespace spurfix::cli
