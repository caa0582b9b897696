#pragma once

#include "cli/command_line.h"

namespace spurfix::cli {

// Does the whole job the request names, without a window: reads the folder, builds the
// list, writes it. Progress goes to standard error when that is a terminal; errors go
// there in German. Needs an application object (a QGuiApplication for the CD insert).
// The exit status: 0 only when the whole folder was read and everything written; 1 when
// something could not be read or written; 128 + the signal when Ctrl+C (or SIGTERM,
// SIGHUP) stopped it, and then nothing of the target is changed.
int RunBatch(const BatchRequest& request);

}  // namespace spurfix::cli
