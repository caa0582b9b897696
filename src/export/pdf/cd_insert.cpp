/*
 * Renders the CD insert as a PDF held in memory. InsertLayout first picks the font size and
 * columns and covers the first half of the progress. A QPdfWriter drawing into a QBuffer then
 * replays the layout's placed rows. Each square is opened lazily before its first row, and a new
 * page starts every second square. Layout values are in millimetres and become device units
 * through `dpmm`. CdInsertOutput::write passes the finished bytes to WriteFile.
 */
#include "export/pdf/cd_insert.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

#include "export/file_writer.h"
#include "export/pdf/insert_layout.h"

namespace spurfix::exporting {

using namespace insert;

namespace {

// Each corner gets two marks, 6 mm long, starting 1.5 mm away from it and running outward along
// the square's edges. `sx` and `sy` are -1 for the left and top corners, so the marks point away
// from the square.
void DrawCutMarks(QPainter& painter, const QRectF& square, double dpmm) {
    constexpr double kMark = 6;
    constexpr double kAway = 1.5;
    painter.setPen(QPen(Qt::black, 0.15 * dpmm));
    for (const QPointF corner :
         {square.topLeft(), square.topRight(), square.bottomLeft(), square.bottomRight()}) {
        const double sx = corner.x() == square.left() ? -1 : 1;
        const double sy = corner.y() == square.top() ? -1 : 1;
        painter.drawLine(QPointF(corner.x() + sx * kAway * dpmm, corner.y()),
                         QPointF(corner.x() + sx * (kAway + kMark) * dpmm, corner.y()));
        painter.drawLine(QPointF(corner.x(), corner.y() + sy * kAway * dpmm),
                         QPointF(corner.x(), corner.y() + sy * (kAway + kMark) * dpmm));
    }
}

}  // namespace

// The total counts two steps per item plus a final one. For 100 items it is 201: the layout
// reports up to 100, drawing moves on every 1024 items, and the end reports 201.
QByteArray RenderCdInsert(const PreviewList& preview, const QString& heading,
                          const SongInfoTable* times, Progress& progress) {
    // Laying out takes about as long as drawing: half the way each.
    const uint64_t total = 2 * static_cast<uint64_t>(preview.size()) + 1;
    progress.report(0, total);
    const InsertLayout layout(preview, times, progress);
    progress.report(layout.items(), total);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(heading);
    writer.setCreator(QStringLiteral("Spurfix"));
    // Resolution is in dots per inch, so dividing by 25.4 gives device units per millimetre; 1200
    // dpi gives about 47.24.
    const double dpmm = writer.resolution() / 25.4;
    const int squares = layout.squares();
    const double points = layout.fontPoints();
    const QString& sum = layout.total();

    QPainter painter(&writer);
    const QFont regular = InsertFont(points, false);
    const QFont bold = InsertFont(points, true);
    const double line = InsertLineHeight(points) * dpmm;
    const double columnWidth = layout.columnWidth() * dpmm;
    const double numberColumn = layout.numberColumn() * dpmm;
    const double headingHeight = layout.headingHeight() * dpmm;
    const double ascent = QFontMetricsF(regular, &writer).ascent();

    auto squareRect = [&](int square) {
        return QRectF(kSquareLeft * dpmm, kSquareTops[square % 2] * dpmm, kSquare * dpmm,
                      kSquare * dpmm);
    };
    // `page` is the page of the last square begun, where squares 0 and 1 share page 0. The writer
    // already holds an open first page, so newPage is called only when a later page begins.
    int page = -1;
    auto beginSquare = [&](int square) {
        if (square / 2 != page) {
            if (page >= 0) {
                writer.newPage();
            }
            page = square / 2;
        }
        const QRectF rect = squareRect(square);
        DrawCutMarks(painter, rect, dpmm);
        const QRectF inner =
            rect.adjusted(kPadding * dpmm, kPadding * dpmm, -kPadding * dpmm, -kPadding * dpmm);
        // Only square 0 carries the heading, set 4 pt larger and elided in the middle to the inner
        // width. The total goes one heading line below it, and the rule sits 1.2 mm above the end
        // of headingHeight.
        if (square == 0) {
            QFont font = InsertFont(points + 4, true);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QString text =
                QFontMetricsF(font, &writer).elidedText(heading, Qt::ElideMiddle, inner.width());
            painter.drawText(
                QPointF(inner.left(), inner.top() + QFontMetricsF(font, &writer).ascent()), text);
            if (!sum.isEmpty()) {
                painter.setFont(regular);
                painter.drawText(
                    QPointF(inner.left(),
                            inner.top() + InsertLineHeight(points + 4) * dpmm + ascent),
                    sum);
            }
            const double below = inner.top() + headingHeight - 1.2 * dpmm;
            painter.setPen(QPen(Qt::black, 0.2 * dpmm));
            painter.drawLine(QPointF(inner.left(), below), QPointF(inner.right(), below));
        }
        // The "Seite n von m" footer is drawn only when there is more than one square.
        if (squares > 1) {
            QFont font = InsertFont(7, false);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(inner.left(), inner.bottom() - kFooter * dpmm, inner.width(),
                                    kFooter * dpmm),
                             Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("Seite %1 von %2").arg(square + 1).arg(squares));
        }
    };
    int current = -1;
    size_t drawn = 0;
    // place delivers rows in order, so every square up to the row's own is begun before the row is
    // drawn.
    layout.place(progress, [&](const PlacedRow& placed) {
        if (placed.first && ++drawn % 1024 == 0) {
            progress.report(layout.items() + drawn, total);
        }
        while (current < placed.square) {
            beginSquare(++current);
        }
        const QRectF inner =
            squareRect(placed.square)
                .adjusted(kPadding * dpmm, kPadding * dpmm, -kPadding * dpmm, -kPadding * dpmm);
        // With 2 columns a column is (108 - 4) / 2 = 52 mm wide, so column 1 starts 56 mm right of
        // the inner edge.
        const double top = inner.top() + (placed.square == 0 ? headingHeight : 0);
        const double x = inner.left() + placed.column * (columnWidth + kColumnGap * dpmm);
        const double baseline = top + placed.row * line + ascent;
        const InsertItem& item = *placed.item;
        painter.setPen(Qt::black);
        painter.setFont(item.label ? bold : regular);
        // The number ends kNumberGap before the titles start and the time ends at the column's
        // right edge. Both are drawn on the item's first row only.
        if (placed.first && !item.number.isEmpty()) {
            const double numberWidth =
                QFontMetricsF(regular, &writer).horizontalAdvance(item.number);
            painter.drawText(QPointF(x + numberColumn - kNumberGap * dpmm - numberWidth, baseline),
                             item.number);
        }
        if (placed.first && !item.time.isEmpty()) {
            const double timeWidth = QFontMetricsF(regular, &writer).horizontalAdvance(item.time);
            painter.drawText(QPointF(x + columnWidth - timeWidth, baseline), item.time);
        }
        const InsertRow& part = placed.part;
        QString text = item.title.mid(part.from, part.to - part.from);
        if (part.hyphen) {
            text += QLatin1Char('-');
        }
        painter.drawText(QPointF(x + (item.label ? 0 : numberColumn), baseline), text);
    });
    // Squares no row reached are still drawn, so the page count matches squares(); an empty list
    // still gets square 0 with its heading.
    while (current < squares - 1) {
        beginSquare(++current);
    }
    painter.end();
    progress.report(total, total);
    return buffer.data();
}

// The whole PDF is built in memory before writing. A Stopped thrown while rendering leaves the
// target untouched.
std::string CdInsertOutput::write(const ExportList& list, const std::string& target,
                                  Progress& progress) const {
    const QByteArray pdf =
        RenderCdInsert(*list.lines, QString::fromStdString(list.heading), list.songTimes, progress);
    WriteFile(target, std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())), progress);
    return {};
}

}  // namespace spurfix::exporting
