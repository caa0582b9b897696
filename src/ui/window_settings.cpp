// The options of the pages, the last source and the last targets, kept between starts in
// the desktop's settings; "Zurücksetzen" in the about box returns to the defaults.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

#include "export/output_table.h"
#include "ui/tag_options_dialog.h"
#include "ui/tform1.h"

namespace spurfix::ui {

namespace {
// Settings keys for values that are not a single button or field; kTargets is a prefix followed by
// each output's key.
const QString kExtensions = QStringLiteral("Dateien/Endungen");
const QString kExtensionsChosen = QStringLiteral("Dateien/EndungenGewaehlt");
const QString kOrder = QStringLiteral("Vorschau/Reihenfolge");
const QString kNameTree = QStringLiteral("Vorschau/Namen");
const QString kSource = QStringLiteral("Quelle/Pfad");
const QString kSourceIsFolder = QStringLiteral("Quelle/Verzeichnis");
const QString kTargets = QStringLiteral("Ziele/");

// Uses the view's size, so the text need not end with a null character.
QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Whether `path` is a folder this user may read now.
bool Readable(const std::string& path) {
    // Opening with O_DIRECTORY fails for files and missing paths as well as for folders this user
    // may not read.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}
}  // namespace

std::vector<std::pair<QString, QAbstractButton*>> TForm1::settingButtons() const {
    // Twenty-two buttons, each with its own key. optionsShown, and through it restoreSettings and
    // saveSettings, go through this list, so a key added here is stored, restored and reset
    // without further code.
    return {{QStringLiteral("Dateien/ErweiterungEntfernen"), FilesWithoutExtension},
            {QStringLiteral("Dateien/TracknummernEntfernen"), FilesWithoutTrackNr},
            {QStringLiteral("Dateien/NurTitel"), FilesWithJustTitle},
            {QStringLiteral("Dateien/NurMp3"), UseMP3sOnly},
            {QStringLiteral("Dateien/Alle"), UseAllFiles},
            {QStringLiteral("Dateien/Gewaehlte"), UseSpecificFiles},
            {QStringLiteral("Tags/TitelAusTags"), TitlesFromTags},
            {QStringLiteral("Tags/Spieldauer"), ShowPlayingTimes},
            {QStringLiteral("Tags/Pruefen"), CheckSongs},
            {QStringLiteral("Verzeichnisse/Ueberschriften"), UseDirLabels},
            {QStringLiteral("Verzeichnisse/Nummerieren"), CountFiles},
            {QStringLiteral("Verzeichnisse/ZaehlungGesamt"), CountPerVolume},
            {QStringLiteral("Verzeichnisse/ZaehlungProVerzeichnis"), CountPerDir},
            {QStringLiteral("Verzeichnisse/Sortieren"), CheckSortData},
            {QStringLiteral("Ausgabe/Text"), OutputAsText},
            {QStringLiteral("Ausgabe/Wiedergabeliste"), OutputAsPlaylist},
            {QStringLiteral("Ausgabe/Einleger"), OutputAsInsert},
            {QStringLiteral("Ausgabe/Kopie"), OutputAsCopy},
            {QStringLiteral("Ausgabe/Abbild"), OutputAsImage},
            {QStringLiteral("Ausgabe/MitVerzeichnissen"), CopyWithFolders},
            {QStringLiteral("Ausgabe/InEinemVerzeichnis"), CopyInOneFolder},
            {QStringLiteral("Ausgabe/FuerAeltereSpieler"), ForOldPlayers}};
}

std::vector<std::pair<QString, QLineEdit*>> TForm1::settingFields() const {
    return {{QStringLiteral("Tags/Vorlage"), TagTitleTemplate},
            {QStringLiteral("Verzeichnisse/Vorlage"), DirLabelTemplate}};
}

QVariantMap TForm1::optionsShown() const {
    // One map of every option on the pages, keyed as in the settings. It serves as the defaults,
    // as what is saved, and as what showOptions takes.
    QVariantMap options;
    for (const auto& [key, button] : settingButtons()) {
        options[key] = button->isChecked();
    }
    for (const auto& [key, field] : settingFields()) {
        options[key] = field->text();
    }
    QStringList extensions;
    QStringList chosen;
    // Example: items mp3 (checked) and ogg (unchecked) give Endungen [mp3, ogg] and
    // EndungenGewaehlt [mp3].
    for (int i = 0; i < AllowFiles->count(); ++i) {
        extensions << AllowFiles->item(i)->text();
        if (AllowFiles->item(i)->checkState() == Qt::Checked) {
            chosen << AllowFiles->item(i)->text();
        }
    }
    options[kExtensions] = extensions;
    options[kExtensionsChosen] = chosen;
    options[kOrder] = PlayOrder->currentIndex();
    options[kNameTree] = NameTree->currentIndex();
    return options;
}

void TForm1::showOptions(const QVariantMap& options) {
    for (const auto& [key, button] : settingButtons()) {
        // Only keys present change a control, so a partial or empty map leaves the rest as they
        // are.
        if (!options.contains(key)) {
            continue;
        }
        // E.g. NurMp3 false and Alle true: only Alle is set, and checking it unchecks NurMp3.
        const bool checked = options.value(key).toBool();
        // A radio button of a group is chosen, never unchosen: its partner takes over.
        if (checked || qobject_cast<QRadioButton*>(button) == nullptr) {
            button->setChecked(checked);
        }
    }
    for (const auto& [key, field] : settingFields()) {
        if (options.contains(key)) {
            field->setText(options.value(key).toString());
        }
    }
    if (options.contains(kExtensions)) {
        const QStringList chosen = options.value(kExtensionsChosen).toStringList();
        // The list is rebuilt from the stored names. An extension absent from the chosen list, or
        // a missing chosen key, leaves its item unchecked.
        AllowFiles->clear();
        for (const QString& extension : options.value(kExtensions).toStringList()) {
            auto* item = new QListWidgetItem(extension, AllowFiles);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(chosen.contains(extension) ? Qt::Checked : Qt::Unchecked);
        }
        extensionsShown_ = true;
    }
    if (options.contains(kOrder)) {
        // Clamped to the combo box's items: a stored 7 with three items becomes 2, and a negative
        // value becomes 0.
        const int order = std::clamp(options.value(kOrder).toInt(), 0, PlayOrder->count() - 1);
        // No change signal fires while the index is set, so no change handler runs. builtOrder_
        // records that the shown list already matches it.
        const QSignalBlocker quiet(PlayOrder);
        PlayOrder->setCurrentIndex(order);
        builtOrder_ = order;
        // Sorting applies only to the first play order, and the name tree only to the others.
        CheckSortData->setEnabled(order == 0);
        NameTree->setEnabled(order != 0);
    }
    if (options.contains(kNameTree)) {
        const int tree = std::clamp(options.value(kNameTree).toInt(), 0, NameTree->count() - 1);
        const QSignalBlocker quiet(NameTree);
        NameTree->setCurrentIndex(tree);
        builtNameTree_ = tree;
    }
    // What the controls' clicks would have enabled and disabled.
    UseSpecificFilesClick();
    UseDirLabelsClick();
    CountFilesClick();
    tagOptionsDialog->TitlesFromTagsClick();
    // Pushes the restored controls into the job.
    storeOptions();
}

void TForm1::restoreSettings() {
    // The defaults as the pages are built, with every extension chosen as the first
    // activation chooses them.
    defaults_ = optionsShown();
    // With every extension chosen, e.g. [mp3, ogg] in both lists.
    defaults_[kExtensionsChosen] = defaults_.value(kExtensions);
    QSettings settings;
    QVariantMap stored;
    // Only keys the pages know are read. Stored keys no longer used are ignored, and missing ones
    // keep the value the page was built with.
    for (const QString& key : defaults_.keys()) {
        if (settings.contains(key)) {
            stored[key] = settings.value(key);
        }
    }
    showOptions(stored);
    // Stored as bytes, so a path that is not valid UTF-8 comes back unchanged.
    lastSource_ = settings.value(kSource).toByteArray().toStdString();
    lastSourceIsFolder_ = settings.value(kSourceIsFolder).toBool();
    for (const exporting::OutputEntry& entry : exporting::Outputs()) {
        const QString key = kTargets + Text(entry.key);
        if (settings.contains(key)) {
            lastTargets_[Text(entry.key)] = settings.value(key).toString();
        }
    }
}

void TForm1::showLastSource() {
    // A source that is gone or cannot be read now is left unshown, without an error box.
    if (lastSource_.empty() || !Readable(lastSource_)) {
        return;
    }
    if (lastSourceIsFolder_) {
        openFolder(lastSource_);
        return;
    }
    // The drive is found by its item data, the mount path as bytes; -1 leaves the list's choice
    // alone.
    const int drive = ChooseDirComboBox->findData(QByteArray::fromStdString(lastSource_));
    if (drive >= 0) {
        ChooseDirComboBox->setCurrentIndex(drive);
        // Called directly, so the handler runs even where the index was already current and no
        // change signal came.
        ChooseDirComboBoxChange();
    }
}

void TForm1::saveSettings() const {
    if (!settingsShown_) {
        return;  // until the first activation, the pages do not show what is stored
    }
    QSettings settings;
    const QVariantMap options = optionsShown();
    for (auto option = options.cbegin(); option != options.cend(); ++option) {
        settings.setValue(option.key(), option.value());
    }
    // An empty source is not written, so the one stored before stays.
    if (!lastSource_.empty()) {
        settings.setValue(kSource, QByteArray::fromStdString(lastSource_));
        settings.setValue(kSourceIsFolder, lastSourceIsFolder_);
    }
    for (auto target = lastTargets_.cbegin(); target != lastTargets_.cend(); ++target) {
        settings.setValue(kTargets + target.key(), target.value());
    }
}

void TForm1::rememberSource() {
    lastSource_ = job_.source();
    // Whether the folder option, rather than a whole drive, was chosen; showLastSource uses it to
    // pick openFolder or the drive list.
    lastSourceIsFolder_ = ChooseDir->isChecked();
    saveSettings();
}

QString TForm1::lastTarget(exporting::OutputKind kind) const {
    return lastTargets_.value(Text(exporting::OutputOf(kind).key));
}

void TForm1::rememberTarget(exporting::OutputKind kind, const QString& target) {
    // Where the next export of this kind starts: the folder the file went to, or for a
    // folder that was filled, the folder that holds it.
    lastTargets_[Text(exporting::OutputOf(kind).key)] = QFileInfo(target).absolutePath();
    saveSettings();
}

void TForm1::resetSettings() {
    lastSource_.clear();
    lastTargets_.clear();
    {
        QSettings settings;
        settings.clear();
    }
    // The pages show the defaults; the settings stay empty, as at a first start, until
    // the user changes an option.
    const bool shown = settingsShown_;
    // While false, saveSettings returns at once, so showing the defaults writes nothing back; the
    // previous flag is put back afterwards.
    settingsShown_ = false;
    showOptions(defaults_);
    settingsShown_ = shown;
}

}  // namespace spurfix::ui
