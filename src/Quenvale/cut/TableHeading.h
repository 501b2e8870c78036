#pragma once

#include <QWidget>

namespace quenvale {

class SegmentColumns;

// The heading row of the output list: the five column titles at 11 in the secondary text colour,
// lined up with the rows (inset 13, then 6 and an empty 22 above the rows' play buttons), 25 high
// on the bar colour, with a rule over its top edge and another over its bottom edge.
class TableHeading : public QWidget {
    Q_OBJECT
public:
    explicit TableHeading(QWidget* parent = nullptr);

    SegmentColumns* columns() const { return columns_; }

    static constexpr int headingHeight = 25;
    static constexpr int sideInset = 13;
    static constexpr int itemSpacing = 6;
    static constexpr int playColumn = 22;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void recolour();

    SegmentColumns* columns_;
};

}  // namespace quenvale
