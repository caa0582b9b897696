#pragma once

#include <QFileDialog>
#include <memory>

namespace spurfix::ui {

// Qt's folder dialog, which takes only a folder that exists: this one also takes the name
// of a new folder typed into it, in a folder that exists. The output that fills it makes
// it.
class NewFolderDialog : public QFileDialog {
    Q_OBJECT
  public:
    NewFolderDialog();
    void accept() override;
};

// The folder dialog as an output that fills a folder shows it, starting in `initial`
// where that is a folder.
std::unique_ptr<NewFolderDialog> BuildFolderDialog(const QString& caption, const QString& initial);

}  // namespace spurfix::ui
