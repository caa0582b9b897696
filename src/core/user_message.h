#pragma once

#include <QString>
#include <exception>

namespace spurfix::core {

// The message a user is shown for an error, in the window and on the terminal: the
// program's own German messages as they are, a German message of its kind for every
// other.
QString UserMessage(const std::exception& error);

// The message as the error display shows it: a full stop appended when the last
// character sorts after the full stop.
QString WithFullStop(const QString& message);

}  // namespace spurfix::core
