#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/preview_list.h"
#include "engine/song_check.h"

namespace spurfix::ui {

// The preview lines for a list view: the text for display (bytes that are not UTF-8
// shown as replacement characters), the kind of line under Qt::UserRole, and a mark at
// each song a player may stumble on, with the reasons as its tooltip. It shows the job's
// list and keeps none of its own.
class PreviewModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    // The check of a list's line, or nullptr where it was not checked.
    using CheckOfLine = std::function<const SongCheck*(size_t line)>;
    // The list to show; nullptr shows none. Set it anew whenever the list changes. Songs
    // whose scan list lines are in `notFiles` (ascending) are marked as no files.
    void setLines(const PreviewList* lines, const std::vector<uint32_t>* notFiles = nullptr,
                  CheckOfLine checkOfLine = {});
    [[nodiscard]] const PreviewList& lines() const { return lines_ != nullptr ? *lines_ : none_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  private:
    [[nodiscard]] const SongCheck* checkOf(size_t row) const;

    const PreviewList* lines_ = nullptr;
    const std::vector<uint32_t>* notFiles_ = nullptr;
    CheckOfLine checkOfLine_;
    const PreviewList none_;
    mutable std::string scratch_;
};

}  // namespace spurfix::ui
