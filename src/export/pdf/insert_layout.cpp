// The insert's layout: what the list shows, how wide its characters are, where each row
// goes, and the size found by trying.
#include "export/pdf/insert_layout.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QPdfWriter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "engine/name_rules.h"
#include "engine/song_line.h"

namespace spurfix::exporting {

using namespace insert;

namespace {

constexpr double kMillimetresPerPoint = 25.4 / 72;
constexpr double kLineSpacing = 1.22;
constexpr double kSmallestPoints = 6;
constexpr double kLargestPoints = 14;
constexpr double kReferencePoints = 10;
constexpr double kTimeGap = 2.5;

// What the insert shows: its rows, and the total time on the first square.
struct Content {
    std::vector<InsertItem> items;
    QString total;  // "Gesamtdauer 1:02:03", empty where there is none to show
};

QString DisplayText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The list keeps every song's number apart from its title: the number stands in a column
// of its own, and a title that begins with digits stays a title. A song's playing time
// leaves the title for a column of its own at the right.
Content ContentOf(const PreviewList& preview, const SongInfoTable* times, Progress& progress) {
    Content content;
    std::vector<InsertItem>& items = content.items;
    items.reserve(preview.size());
    std::string scratch;
    for (size_t i = 0; i < preview.size(); ++i) {
        if (i % 4096 == 0 && progress.stopRequested()) {
            throw Stopped();
        }
        if (preview.kind(i) == EntryKind::DirectoryLabel) {
            items.push_back({true, {}, DisplayText(preview.text(i, scratch)), {}});
            continue;
        }
        const int32_t number = preview.number(i);
        // The number keeps its dash, so that the text reads as the list does.
        QString numberText =
            number > 0 ? QString::fromStdString(PadLeft(number, preview.numberWidth(), '0')) +
                             QStringLiteral(" -")
                       : QString();
        const TimedText timed = SplitPlayingTime(preview, i, preview.title(i, scratch), times);
        items.push_back({false, std::move(numberText), DisplayText(timed.text),
                         timed.song != nullptr
                             ? QString::fromStdString(PlayingTimeText(timed.song->milliseconds,
                                                                      timed.song->timeIsEstimate))
                             : QString()});
    }
    // A total that leaves out a song whose time is not known would be too short: there is
    // none then, as for a folder's %DAUER%.
    if (const std::optional<TotalTime> total = TotalPlayingTime(preview, times)) {
        content.total = QStringLiteral("Gesamtdauer ") + QString::fromStdString(PlayingTimeText(
                                                             total->milliseconds, total->estimate));
    }
    return content;
}

// The heading, the total below it where there is one, and the rule under them.
double HeadingHeight(double points, const QString& total) {
    return InsertLineHeight(points + 4) + (total.isEmpty() ? 0 : InsertLineHeight(points)) + 2.5;
}

}  // namespace

QFont InsertFont(double points, bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")});
    font.setBold(bold);
    font.setPointSizeF(points);
    font.setKerning(false);  // widths add up as they are measured
    return font;
}

double InsertLineHeight(double points) {
    return points * kLineSpacing * kMillimetresPerPoint;
}

// Widths of characters in millimetres at the reference size; the PDF draws outlines
// without hinting, so they scale with the size.
class InsertLayout::Widths {
  public:
    explicit Widths(QPaintDevice* device) : device_(device) {}
    double of(QChar c, bool bold) {
        QHash<QChar, double>& cache = bold ? bold_ : regular_;
        const auto found = cache.constFind(c);
        if (found != cache.constEnd()) {
            return *found;
        }
        const QFontMetricsF metrics(InsertFont(kReferencePoints, bold), device_);
        const double width =
            metrics.horizontalAdvance(c) * 25.4 / device_->logicalDpiX() / kReferencePoints;
        cache.insert(c, width);
        return width;
    }
    double of(const QString& text, bool bold) {
        double width = 0;
        for (const QChar c : text) {
            width += of(c, bold);
        }
        return width;
    }

  private:
    QPaintDevice* device_;
    QHash<QChar, double> regular_;
    QHash<QChar, double> bold_;
};

namespace {

// Breaks a text into rows of at most `width` millimetres at `points`: between words, and
// inside a word only where the word alone is wider than a row, with a hyphen.
std::vector<InsertRow> Rows(const QString& text, double points, double width, bool bold,
                            InsertLayout::Widths& widths) {
    std::vector<InsertRow> rows;
    const double hyphen = widths.of(QLatin1Char('-'), bold) * points;
    qsizetype start = 0;
    while (start < text.size() || rows.empty()) {
        double used = 0;
        qsizetype end = start;
        while (end < text.size() && used + widths.of(text[end], bold) * points <= width) {
            used += widths.of(text[end], bold) * points;
            ++end;
        }
        if (end == text.size()) {
            rows.push_back({start, end, false});
            break;
        }
        // The last space that still fits ends the row; the spaces after it start none.
        qsizetype space = end;
        while (space > start && text[space] != QLatin1Char(' ')) {
            --space;
        }
        if (space > start) {
            rows.push_back({start, space, false});
            start = space;
            while (start < text.size() && text[start] == QLatin1Char(' ')) {
                ++start;
            }
            continue;
        }
        // A word wider than the row: as much of it as fits beside a hyphen, at least one
        // character, so that every row makes progress.
        while (end > start + 1 && used + hyphen > width) {
            --end;
            used -= widths.of(text[end], bold) * points;
        }
        end = std::max(end, start + 1);
        rows.push_back({start, end, end < text.size()});
        start = end;
    }
    return rows;
}

double NumberColumn(const std::vector<InsertItem>& items, double points,
                    InsertLayout::Widths& widths) {
    double widest = 0;
    for (const InsertItem& item : items) {
        if (!item.number.isEmpty()) {
            widest = std::max(widest, widths.of(item.number, false) * points);
        }
    }
    return widest > 0 ? widest + kNumberGap : 0;
}

// The column of the songs' times at the right of a list column, with the gap before it.
double TimeColumn(const std::vector<InsertItem>& items, double points,
                  InsertLayout::Widths& widths) {
    double widest = 0;
    for (const InsertItem& item : items) {
        if (!item.time.isEmpty()) {
            widest = std::max(widest, widths.of(item.time, false) * points);
        }
    }
    return widest > 0 ? widest + kTimeGap : 0;
}

double ColumnWidth(int columns) {
    return (kInner - (columns - 1) * kColumnGap) / columns;
}

}  // namespace

InsertLayout::InsertLayout(const PreviewList& preview, const SongInfoTable* times,
                           Progress& progress)
    : sink_(std::make_unique<QBuffer>()) {
    sink_->open(QIODevice::WriteOnly);
    device_ = std::make_unique<QPdfWriter>(sink_.get());
    widths_ = std::make_unique<Widths>(device_.get());
    Content content = ContentOf(preview, times, progress);
    items_ = std::move(content.items);
    total_ = std::move(content.total);

    // The largest size that needs no more squares than the smallest does, and the number
    // of columns it takes.
    auto squares = [&](double points, int columns) {
        const int needed = placeAt(points, columns, progress, nullptr);
        return needed == 0 ? INT_MAX : needed;
    };
    int fewest = INT_MAX;
    for (int columns = 1; columns <= 3; ++columns) {
        fewest = std::min(fewest, squares(kSmallestPoints, columns));
    }
    double bestPoints = 0;
    int bestColumns = 1;
    for (int columns = 1; columns <= 3; ++columns) {
        // Fewer squares at a smaller size: the first size that reaches the fewest.
        int low = 0;  // in half points above the smallest
        int high = static_cast<int>((kLargestPoints - kSmallestPoints) * 2);
        if (squares(kSmallestPoints, columns) > fewest) {
            continue;
        }
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (squares(kSmallestPoints + middle / 2.0, columns) <= fewest) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        const double points = kSmallestPoints + low / 2.0;
        if (points > bestPoints) {
            bestPoints = points;
            bestColumns = columns;
        }
    }
    if (bestPoints > 0) {
        points_ = bestPoints;
        columns_ = bestColumns;
    } else {
        points_ = kSmallestPoints;
        columns_ = 3;
    }
    squares_ = std::max(1, placeAt(points_, columns_, progress, nullptr));
}

InsertLayout::~InsertLayout() = default;

double InsertLayout::columnWidth() const {
    return ColumnWidth(columns_);
}

double InsertLayout::numberColumn() const {
    return NumberColumn(items_, points_, *widths_);
}

double InsertLayout::headingHeight() const {
    return HeadingHeight(points_, total_);
}

void InsertLayout::place(Progress& progress,
                         const std::function<void(const PlacedRow&)>& draw) const {
    placeAt(points_, columns_, progress, draw);
}

// Lays the items out at `points` in `columns`, calling `draw` for every row; the number
// of squares, or 0 where an item does not fit a column at all.
int InsertLayout::placeAt(double points, int columns, Progress& progress,
                          const std::function<void(const PlacedRow&)>& draw) const {
    const double line = InsertLineHeight(points);
    const double columnWidth = ColumnWidth(columns);
    const double numberColumn = NumberColumn(items_, points, *widths_);
    const double timeColumn = TimeColumn(items_, points, *widths_);
    auto rowsIn = [&](int square) {
        const double height = kInner - kFooter - (square == 0 ? HeadingHeight(points, total_) : 0);
        return static_cast<int>(std::floor(height / line));
    };
    int square = 0;
    int column = 0;
    int row = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i % 4096 == 0) {
            ThrowIfStopped(progress);
        }
        const InsertItem& item = items_[i];
        // A song's title wraps before the column of the times.
        const double titleWidth = columnWidth - (item.label ? 0 : numberColumn + timeColumn);
        if (titleWidth <= 0) {
            return 0;
        }
        const std::vector<InsertRow> parts =
            Rows(item.title, points, titleWidth, item.label, *widths_);
        const int rows = static_cast<int>(parts.size());
        // A label stays with the line it heads.
        const int keep = rows + (item.label && i + 1 < items_.size() ? 1 : 0);
        if (rows > rowsIn(1)) {
            return 0;
        }
        if (row > 0 && row + keep > rowsIn(square)) {
            row = 0;
            if (++column == columns) {
                column = 0;
                ++square;
            }
        }
        if (row + rows > rowsIn(square)) {
            return 0;  // the first square's heading leaves no room for it
        }
        for (int r = 0; r < rows && draw; ++r) {
            draw({square, column, row + r, &item, r == 0, parts[static_cast<size_t>(r)]});
        }
        row += rows;
    }
    return square + 1;
}

}  // namespace spurfix::exporting
