#pragma once

#include <QApplication>
#include <QString>
#include <optional>

namespace spurfix::ui {

// The application object: whatever a handler throws ends at the default error
// display instead of ending the program.
class SpurfixApplication : public QApplication {
  public:
    SpurfixApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Style and font the windows are laid out for; the style only where the user chose none.
void ApplyLook(QApplication& application, bool styleChosen = false);

// Creates the windows and runs the event loop: the wizard's whole life. `folder`, where
// given, is opened on the source page.
int RunWizard(int argc, char** argv, const std::optional<QString>& folder);

}  // namespace spurfix::ui
