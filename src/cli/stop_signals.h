#pragma once

namespace spurfix::cli {

// Ctrl+C, and a polite end from the system (SIGTERM, SIGHUP), stop the work as "Abbrechen"
// does in the window: the work sees StopAsked() and takes back what it made. A second
// Ctrl+C while the work unwinds is taken as the first.
void StopOnSignals();
[[nodiscard]] bool StopAsked();
// The signal that asked, for the exit status (128 + it); 0 where none did.
[[nodiscard]] int StopSignal();

}  // namespace spurfix::cli
