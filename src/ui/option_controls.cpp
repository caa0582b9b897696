// The option controls of the pages and the job's options: every change of a control is
// stored in the job at once, so that the job holds what the pages show.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "ui/tform1.h"

namespace spurfix::ui {

void TForm1::storeOptions() {
    ListOptions& options = job_.options();
    storeFileOptions(options);
    storeFolderOptions(options);
    options.order = static_cast<spurfix::PlayOrder>(std::max(0, PlayOrder->currentIndex()));
    options.nameTree = static_cast<spurfix::NameTree>(std::max(0, NameTree->currentIndex()));
    storeOutputOptions(job_.output());
    saveSettings();
}

void TForm1::storeOnChange(QObject* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::toggled, this, &TForm1::storeOptions);
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
        connect(field, &QLineEdit::textChanged, this, &TForm1::storeOptions);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        QAbstractItemModel* model = list->model();
        connect(model, &QAbstractItemModel::dataChanged, this, &TForm1::storeOptions);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TForm1::storeOptions);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TForm1::storeOptions);
    } else if (auto* choice = qobject_cast<QComboBox*>(control)) {
        connect(choice, &QComboBox::currentIndexChanged, this, &TForm1::storeOptions);
    }
}

}  // namespace spurfix::ui
