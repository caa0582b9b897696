/*
 * Turns the program's path into its window title. ApplicationTitle uses the first command-line
 * argument, or the executable's path when there are no arguments.
 */
#include "ui/application_title.h"

#include <QCoreApplication>

namespace spurfix::ui {

QString ApplicationTitleFor(const QString& executablePath) {
    // With no slash, lastIndexOf gives -1 and the whole string is kept. For example,
    // "/opt/SPURFIX.bin" becomes "Spurfix".
    QString name = executablePath.mid(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
    name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size()
                                                     : name.indexOf(QLatin1Char('.')));
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ApplicationTitle() {
    const QStringList arguments = QCoreApplication::arguments();
    return ApplicationTitleFor(arguments.isEmpty() ? QCoreApplication::applicationFilePath()
                                                   : arguments.constFirst());
}

}  // namespace spurfix::ui
