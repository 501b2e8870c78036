#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace quenvale {

// The five texts of one line of the output list, shown verbatim.
struct SegmentColumnTexts {
    QString number;
    QString start;
    QString end;
    QString duration;
    QString name;

    bool operator==(const SegmentColumnTexts&) const = default;
};

// Where the five columns of a line lie: the number `numberWidth` wide (29 at least), start, end and
// duration 79 wide each, 9 apart, and the name in all the rest, its text inset 4 on its leading side.
struct SegmentColumnGeometry {
    QRectF number;
    QRectF start;
    QRectF end;
    QRectF duration;
    QRectF name;  // the name's text area, after its inset
};
SegmentColumnGeometry segmentColumnGeometry(const QRectF& line, double numberWidth);

// The number column's width for a list whose numbers read like `widestNumber` in `font`: 29, or as
// much more as that number needs (the numbers of one list are all of one length, and the digits of
// one width).
double segmentNumberWidth(const QString& widestNumber, const QFont& font);

// Paints the texts of one line into `line` with the painter's font and pen, one line each: the
// number leading, the times trailing, the name leading and shortened in the middle when too long.
void paintSegmentColumns(QPainter& painter, const QRectF& line, const SegmentColumnTexts& texts, double numberWidth);
// The name as it fits its column in a line of `lineWidth` in `font`.
QString shownSegmentName(const QString& name, const QFont& font, double lineWidth, double numberWidth);

// One line of the five columns as a widget, in its own font and text colour: the table heading
// uses it, and so can anything else that lines up with the rows.
class SegmentColumns : public QWidget {
    Q_OBJECT
public:
    explicit SegmentColumns(SegmentColumnTexts texts = {}, QWidget* parent = nullptr);

    const SegmentColumnTexts& texts() const { return texts_; }
    void setTexts(SegmentColumnTexts texts);
    // The heading follows the rows' number column.
    double numberColumnWidth() const { return numberWidth_; }
    void setNumberWidth(double width);

    static constexpr double numberWidth = 29;
    static constexpr double timeWidth = 79;
    static constexpr double spacing = 9;
    static constexpr double nameInset = 4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SegmentColumnTexts texts_;
    double numberWidth_ = numberWidth;
};

}  // namespace quenvale
