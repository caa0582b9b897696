/*
 * Serves a PreviewList to a Qt list view without copying it. setLines swaps three borrowed things
 * inside one model reset: the list, the ascending line numbers of songs that are not files, and
 * the check callback. data then derives each row's text, mark, tooltip and kind from those three
 * on request.
 */
#include "ui/preview_model.h"

#include <QStringList>
#include <algorithm>
#include <utility>

#include "ui/byte_text.h"

namespace spurfix::ui {

void PreviewModel::setLines(const PreviewList* lines, const std::vector<uint32_t>* notFiles,
                            CheckOfLine checkOfLine) {
    // The reset wraps the pointer swap, so no view asks for a row of the old list after the
    // pointers change.
    beginResetModel();
    lines_ = lines;
    notFiles_ = notFiles;
    checkOfLine_ = std::move(checkOfLine);
    endResetModel();
}

const SongCheck* PreviewModel::checkOf(size_t row) const {
    return checkOfLine_ ? checkOfLine_(row) : nullptr;
}

int PreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines().size());
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= lines().size()) {
        return {};
    }
    const auto row = static_cast<size_t>(index.row());
    if (role == Qt::DisplayRole) {
        QString text = DisplayText(lines().text(row, scratch_));
        // The not-file mark takes the place of the stumble mark. The binary search needs notFiles_
        // sorted ascending, as setLines asks.
        if (notFiles_ != nullptr && lines().kind(row) == EntryKind::File &&
            std::binary_search(notFiles_->begin(), notFiles_->end(), lines().sourceLine(row))) {
            text += QStringLiteral("   ⚠ keine gewöhnliche Datei");
        } else if (const SongCheck* check = checkOf(row);
                   check != nullptr && check->stumbles != 0) {
            text += QStringLiteral("   ⚠");
        }
        return text;
    }
    if (role == Qt::ToolTipRole) {
        const SongCheck* check = checkOf(row);
        if (check == nullptr || check->stumbles == 0) {
            return {};
        }
        QStringList reasons;
        for (const std::string& reason : StumbleReasons(*check)) {
            reasons << QString::fromStdString(reason);
        }
        return reasons.join(QLatin1Char('\n'));
    }
    if (role == Qt::UserRole) {
        return static_cast<int>(lines().kind(row));
    }
    return {};
}

}  // namespace spurfix::ui
