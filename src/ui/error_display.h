#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace spurfix::ui {

// Shows an error that left a handler: the application's title as caption, a stop icon,
// one OK button, the message with its full stop. The program goes on.
void ShowDefaultError(const std::exception& error);
void ShowUnknownDefaultError();

// The error box for a source folder that cannot be read: it is gone, or closed to the user.
void ShowUnreadableFolder(const QString& path);

// Runs a handler so that no exception leaves it: what it throws goes to the default
// error display.
template <class Handler>
void RunGuarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowDefaultError(error);
    } catch (...) {
        ShowUnknownDefaultError();
    }
}

}  // namespace spurfix::ui
