/*
 * Gives the Qt application its name, version and organisation, and switches Qt's default locale
 * and its own texts to German.
 */
#include "core/program_identity.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace spurfix::core {

void SetIdentity(QCoreApplication& application) {
    application.setApplicationName(QStringLiteral("spurfix"));
    application.setApplicationVersion(QStringLiteral(SPURFIX_VERSION));
    application.setOrganizationDomain(QStringLiteral("example.org"));
    application.setOrganizationName(QStringLiteral("Spurfix"));
}

void InstallGermanTranslation(QCoreApplication& application) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Parented to the application, the translator lives as long as it does; where Qt's German file
    // is not found, it is never installed and Qt's texts stay untranslated.
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
}

}  // namespace spurfix::core
