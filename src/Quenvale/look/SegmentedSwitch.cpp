/*
 * Builds a row of checkable buttons that reads as one rounded control. Each segment paints its own
 * fill and title, rounding only the corners its position gives it, and an outline widget above
 * them paints the common border. Clicks leave the checked state alone; select() is what moves it,
 * and painting reads it back through selected().
 */
#include "Quenvale/look/SegmentedSwitch.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

SwitchSegment::SwitchSegment(const QString& title, QSize fixedSize, int inset, int height, QWidget* parent)
    : KeyboardButton(parent, FocusBorderShape::darkSurface), fixedSize_(fixedSize), inset_(inset), height_(height) {
    setText(title);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchSegment::setPosition(Position position) {
    position_ = position;
    update();
}

QSize SwitchSegment::sizeHint() const {
    // fitted() passes QSize(), which is -1 by -1 and so invalid. A valid size is returned as it
    // is, and inset_ and height_ are then not read.
    if (fixedSize_.isValid()) return fixedSize_;
    // Wide enough for the semibold title, so that selecting a segment never moves its neighbours.
    const double width = QFontMetricsF(uiFont(12, FontWeight::semibold)).horizontalAdvance(text());
    // A title 38.2 wide with inset 12 gives 39 + 24 = 63.
    return {int(std::ceil(width)) + 2 * inset_, height_};
}

void SwitchSegment::paintEvent(QPaintEvent*) {
    const Ink ink = inkOf(this);
    DisabledFade fade(this);
    QPainter painter(fade.device());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const double r = radius(ink);
    // Rounded only on the switch's outer corners: the segments together make one rounded shape.
    const bool roundLeft = position_ == Position::only || position_ == Position::first;
    const bool roundRight = position_ == Position::only || position_ == Position::last;
    QPainterPath shape;
    shape.addRoundedRect(area, r, r);
    // A square side is made by laying half of the rectangle over the rounded shape: at 60 wide, a
    // first segment adds 30 to 60, and a middle one adds both halves.
    if (!roundLeft) shape.addRect(area.adjusted(0, 0, -area.width() / 2, 0));
    if (!roundRight) shape.addRect(area.adjusted(area.width() / 2, 0, 0, 0));
    // Under the default odd-even rule the overlapping parts would become holes.
    shape.setFillRule(Qt::WindingFill);
    painter.fillPath(shape.simplified(), inkColor(ink, selected() ? palette::emphasis : palette::surface));

    painter.setFont(uiFont(12, selected() ? FontWeight::semibold : FontWeight::regular));
    painter.setPen(selected() ? QColor(Qt::white) : inkColor(ink, palette::secondaryText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
}

class SegmentedSwitch::Outline : public QWidget {
public:
    explicit Outline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        DisabledFade fade(this);
        QPainter painter(fade.device());
        paintSurfaceBorder(painter, QRectF(rect()), inkOf(this), false);
    }
};

SegmentedSwitch::SegmentedSwitch(const QStringList& titles, QSize fixedSize, int inset, int height, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new SwitchSegment(titles[i], fixedSize, inset, height, this);
        segment->setAccessibleName(titles[i]);
        // A lone title must be tested before i == 0, or it would count as a first segment and get
        // a square right side.
        if (titles.size() == 1) {
            segment->setPosition(SwitchSegment::Position::only);
        } else if (i == 0) {
            segment->setPosition(SwitchSegment::Position::first);
        } else if (i == titles.size() - 1) {
            segment->setPosition(SwitchSegment::Position::last);
        } else {
            segment->setPosition(SwitchSegment::Position::middle);
        }
        row->addWidget(segment);
        segments_.push_back(segment);
    }
    // Made after the segments, so it lies over them: one border runs round the whole switch, with
    // none between neighbours.
    outline_ = new Outline(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SegmentedSwitch* SegmentedSwitch::fitted(const QStringList& titles, int inset, int height, QWidget* parent) {
    return new SegmentedSwitch(titles, QSize(), inset, height, parent);
}

SegmentedSwitch* SegmentedSwitch::fixed(const QStringList& titles, QSize size, QWidget* parent) {
    return new SegmentedSwitch(titles, size, 0, size.height(), parent);
}

void SegmentedSwitch::select(int index) {
    // Every segment is set, so the old selection is cleared as well; an index of -1 matches none
    // and clears them all.
    for (int i = 0; i < count(); ++i) sync::checked(segments_[std::size_t(i)], i == index);
}

void SegmentedSwitch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The outline is in no layout and gets its size only here.
    outline_->setGeometry(rect());
    outline_->raise();
}

}  // namespace quenvale
