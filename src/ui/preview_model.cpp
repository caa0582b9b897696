#include "ui/preview_model.h"

#include <algorithm>

#include "ui/byte_text.h"

namespace spurfix::ui {

void PreviewModel::setLines(const PreviewList* lines, const std::vector<uint32_t>* notFiles) {
    beginResetModel();
    lines_ = lines;
    notFiles_ = notFiles;
    endResetModel();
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
        if (notFiles_ != nullptr && lines().kind(row) == EntryKind::File &&
            std::binary_search(notFiles_->begin(), notFiles_->end(), lines().sourceLine(row))) {
            text += QStringLiteral("   ⚠ keine gewöhnliche Datei");
        }
        return text;
    }
    if (role == Qt::UserRole) {
        return static_cast<int>(lines().kind(row));
    }
    return {};
}

}  // namespace spurfix::ui
