/*
 * Shows a folder chooser. DirectoryListBox lists the open folder's path as a chain of entries from
 * "/" down, each indented by its depth, and then the folder's subfolders one level deeper, sorted
 * by the locale's collation. Each entry holds its full path and depth as item data. Opening a
 * folder rebuilds the whole list through setDirectory, and keys and double clicks choose what to
 * open. TChooseDirDialog holds the list, the OK and Abbrechen buttons and the box for hidden
 * folders, and places them again on every resize.
 */
#include "ui/choose_dir_dialog.h"

#include <QCheckBox>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <algorithm>
#include <system_error>

#include "engine/in_out_error.h"
#include "platform/collation.h"
#include "platform/subfolders.h"
#include "ui/byte_text.h"
#include "ui/error_display.h"
#include "ui/fonts.h"
#include "ui/screen_centre.h"

namespace spurfix::ui {

namespace {

// The path is kept as raw bytes in its role, apart from the display text made by DisplayText.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 12;

// Indents each entry by its depth. The names themselves carry no spaces, so that typing
// the first letters of a name finds it.
class IndentingDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Only the left edge moves: depth 3 starts the item 36 px to the right.
        indented.rect.setLeft(option.rect.left() + Indent(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
    }

  private:
    static int Indent(const QModelIndex& index) {
        return index.data(kDepthRole).toInt() * kIndentPixels;
    }
};

// A relative or empty path gets a leading slash and loses trailing slashes: "home/a//" becomes
// "/home/a", and "" becomes "/".
std::string Normalised(std::string path) {
    if (path.empty() || path.front() != '/') {
        path = "/" + path;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

QListWidgetItem* AddEntry(QListWidget* list, int depth, std::string_view name,
                          const std::string& path) {
    // Built once, on the first call, and shared by every entry after that.
    static const QIcon folderIcon = QFileIconProvider().icon(QFileIconProvider::Folder);
    auto* item = new QListWidgetItem(folderIcon, DisplayText(name), list);
    item->setData(kPathRole, QByteArray::fromStdString(path));
    item->setData(kDepthRole, depth);
    return item;
}

}  // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentingDelegate(this));
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { open(PathOf(item)); });
}

void DirectoryListBox::open(const std::string& path) {
    // A listing that fails throws before the list is cleared, so through RunGuarded the previous
    // folder stays shown.
    RunGuarded([this, path] { setDirectory(path); });
}

void DirectoryListBox::setDriveRoot(const std::string& root) {
    driveRoot_ = Normalised(root);
}

void DirectoryListBox::setShowHidden(bool show) {
    if (show == showHidden_) {
        return;
    }
    showHidden_ = show;
    // The selected path is remembered and looked up again after the rebuild. When that folder is
    // now hidden, no row matches, and the open folder that setDirectory selects stays current.
    const std::string selected = currentItem() != nullptr ? PathOf(currentItem()) : directory_;
    open(directory_);
    for (int i = 0; i < count(); ++i) {
        if (PathOf(item(i)) == selected) {
            setCurrentRow(i);
        }
    }
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is masked out, so keypad Enter counts as Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Enter on another folder than the current one opens it, as in a file manager.
    const bool enterOpens = enter && modifiers == Qt::NoModifier && currentItem() != nullptr &&
                            PathOf(currentItem()) != directory_;
    if ((event->key() == Qt::Key_Right && modifiers == Qt::NoModifier) ||
        (enter && modifiers == Qt::ControlModifier) || enterOpens) {
        if (currentItem() != nullptr) {
            open(PathOf(currentItem()));
        }
    } else if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Backspace) &&
               modifiers == Qt::NoModifier) {
        if (directory_ != "/") {
            const size_t slash = directory_.rfind('/');
            // "/home/a" opens "/home"; "/home" has its only slash at 0 and opens "/".
            open(slash == 0 ? "/" : directory_.substr(0, slash));
        }
    } else if (event->key() == Qt::Key_Home && modifiers == Qt::NoModifier) {
        open(driveRoot_);
    } else {
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

std::string DirectoryListBox::PathOf(const QListWidgetItem* item) {
    return item->data(kPathRole).toByteArray().toStdString();
}

std::string DirectoryListBox::selectedDirectory() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // With nothing selected, the open folder itself counts as the choice.
    return selected.isEmpty() ? directory_ : PathOf(selected.constFirst());
}

void DirectoryListBox::setDirectory(const std::string& path) {
    const std::string folder = Normalised(path);
    std::vector<std::string> subfolders;
    try {
        subfolders = platform::ListSubfolders(folder);
    } catch (const std::system_error& error) {
        // The platform error becomes an EInOutError carrying the same errno value.
        throw EInOutError::FromErrno(error.code().value());
    }
    if (!showHidden_) {
        // Names starting with a dot count as hidden.
        std::erase_if(subfolders, [](const std::string& name) { return name.starts_with('.'); });
    }
    const platform::Collator collator(platform::CollationLocaleFromEnvironment());
    std::sort(subfolders.begin(), subfolders.end(),
              [&](const std::string& a, const std::string& b) { return collator.less(a, b); });

    clear();
    AddEntry(this, 0, "/", "/");
    int depth = 0;
    // Each component gets its own entry. "/home/a" adds "home" at depth 1 with path "/home", then
    // "a" at depth 2 with path "/home/a". For the last component find returns npos, and min turns
    // it into the path's size.
    for (size_t begin = 1; begin < folder.size();) {
        const size_t end = std::min(folder.find('/', begin), folder.size());
        AddEntry(this, ++depth, std::string_view(folder).substr(begin, end - begin),
                 folder.substr(0, end));
        begin = end + 1;
    }
    // The open folder is the last entry of the chain, and it is made current before its subfolders
    // are added below it.
    setCurrentRow(count() - 1);
    // The root needs no extra slash: "/" plus "tmp" gives "/tmp", not "//tmp".
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    for (const std::string& name : subfolders) {
        AddEntry(this, depth + 1, name, prefix + name);
    }
    // The folder is recorded only after its listing succeeded.
    directory_ = folder;
}

TChooseDirDialog::TChooseDirDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChooseDirDialog"));
    setWindowTitle(QStringLiteral("Verzeichnis wählen"));
    // The main window's fixed font: the design size fits every text at any system font.
    setFont(WindowFont());
    // It may grow: the list takes the room, the buttons stay at the right, the check box
    // below the list. The design size is the smallest and the first.
    setMinimumSize(kDesignSize);
    resize(kDesignSize);
    setModal(true);
    setToolTip(QStringLiteral(
        "Doppelklick, Eingabe, Pfeil rechts oder Strg+Eingabe: Verzeichnis öffnen\n"
        "Pfeil links oder Rücktaste: eine Ebene höher\n"
        "Pos1: zum Anfang des Laufwerks\n"
        "Eingabe auf dem geöffneten Verzeichnis oder OK: das gewählte Verzeichnis übernehmen"));
    DirectoryListBox1 = new DirectoryListBox(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    ShowHidden = new QCheckBox(QStringLiteral("Versteckte anzeigen"), this);
    ShowHidden->setObjectName(QStringLiteral("ShowHidden"));
    connect(ShowHidden, &QCheckBox::toggled, DirectoryListBox1, &DirectoryListBox::setShowHidden);
    placeControls();
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    CentreOnScreen(*this);
}

void TChooseDirDialog::placeControls() {
    if (ShowHidden == nullptr) {
        // placeControls is also reached from resizeEvent. ShowHidden is the last control made, so
        // while it is null the others may be missing too.
        return;  // still being built
    }
    // All growth past the design size goes to the list. The buttons move right and the check box
    // moves down: 100 px wider gives a list 388 px wide and buttons at x 404.
    const QSize grown = size() - kDesignSize;
    DirectoryListBox1->setGeometry(8, 8, 288 + grown.width(), 162 + grown.height());
    Button1->setGeometry(304 + grown.width(), 8, 80, 26);
    Button2->setGeometry(304 + grown.width(), 40, 80, 26);
    ShowHidden->setGeometry(8, 176 + grown.height(), 288, 20);
}

void TChooseDirDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeControls();
}

}  // namespace spurfix::ui
