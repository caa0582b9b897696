/*
 * Shows the default error box for exceptions and for unknown throws, and the error box for a
 * folder that cannot be read, always through CurrentPrompter so that a test prompter receives them
 * as well.
 */
#include "ui/error_display.h"

#include <QString>

#include "core/user_message.h"
#include "ui/application_title.h"
#include "ui/dialog_seam.h"

namespace spurfix::ui {

void ShowDefaultError(const std::exception& error) {
    // The exception's user message is given its full stop before it is shown.
    CurrentPrompter().message(BoxKind::DefaultError, core::WithFullStop(core::UserMessage(error)));
}

void ShowUnknownDefaultError() {
    CurrentPrompter().message(BoxKind::DefaultError,
                              core::WithFullStop(QStringLiteral("Unbekannter Fehler")));
}

void ShowUnreadableFolder(const QString& path) {
    CurrentPrompter().message(
        BoxKind::Error,
        QStringLiteral("Dieses Verzeichnis konnte nicht gelesen werden!\r\n\r\n%1\r\n\r\n"
                       "Möglicherweise gibt es das Verzeichnis nicht, oder der Zugriff ist nicht "
                       "erlaubt.")
            .arg(path));
}

}  // namespace spurfix::ui
