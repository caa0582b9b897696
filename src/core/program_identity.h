#pragma once

class QCoreApplication;

namespace spurfix::core {

// Name, version, organisation: what the desktop and the settings know the program by.
void SetIdentity(QCoreApplication& application);

// Loads Qt's German translation, so that its own texts (the command line's errors, the
// dialogs' buttons) speak German.
void InstallGermanTranslation(QCoreApplication& application);

}  // namespace spurfix::core
