#pragma once

#include <vector>

#include <QWidget>

#include "Quenvale/look/KeyboardButton.h"

namespace quenvale {

// One segment of a switch: its title at 12, semibold and white on the emphasis fill when selected,
// regular in the secondary text colour on the surface fill otherwise; disabled, it fades whole, fill
// and title, as every control does (DisabledFade). It is checkable for
// accessibility (the selected segment reads as checked), but a click never changes that itself: the
// owner calls the model from clicked() and selects the segment the model then reports.
class SwitchSegment : public KeyboardButton {
    Q_OBJECT
public:
    enum class Position { only, first, middle, last };

    SwitchSegment(const QString& title, QSize fixedSize, int inset, int height, QWidget* parent = nullptr);

    void setPosition(Position position);
    bool selected() const { return isChecked(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QSize fixedSize_;
    int inset_;
    int height_;
    Position position_ = Position::only;
};

// Segments side by side without spacing, clipped to a rounded rectangle of the theme's radius and
// outlined inside by the border colour at 0.75, the outline letting clicks through.
class SegmentedSwitch : public QWidget {
    Q_OBJECT
public:
    // Segments as wide as their titles plus `inset` on each side and `height` high.
    static SegmentedSwitch* fitted(const QStringList& titles, int inset, int height, QWidget* parent = nullptr);
    // Segments of one fixed size.
    static SegmentedSwitch* fixed(const QStringList& titles, QSize size, QWidget* parent = nullptr);

    SwitchSegment* segment(int index) const { return segments_.at(std::size_t(index)); }
    int count() const { return int(segments_.size()); }
    // Selects the segment at `index` (none when out of range) without emitting anything.
    void select(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SegmentedSwitch(const QStringList& titles, QSize fixedSize, int inset, int height, QWidget* parent);
    class Outline;
    std::vector<SwitchSegment*> segments_;
    Outline* outline_ = nullptr;
};

}  // namespace quenvale
