/*
 * Lays out and paints the strip of column titles above the output list, taking every colour from
 * the widget's current ink; the titles' colour is stored on the child and must be refreshed, while
 * the background and rules are worked out at each paint.
 */
#include "Quenvale/cut/TableHeading.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "Quenvale/cut/SegmentColumns.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

TableHeading::TableHeading(QWidget* parent)
    : QWidget(parent),
      columns_(new SegmentColumns({QStringLiteral("编号"), QStringLiteral("开始"), QStringLiteral("结束"),
                                   QStringLiteral("时长"), QStringLiteral("输出文件名")},
                                  this)) {
    setAccessibleName(QString::fromUtf8(accessible::tableHeading));
    setFixedHeight(headingHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sideInset, 0, sideInset, 0);
    row->setSpacing(itemSpacing);
    columns_->setFont(uiFont(11, FontWeight::medium));
    row->addWidget(columns_, 1);
    row->addSpacing(playColumn);
    recolour();
}

void TableHeading::recolour() { sync::foreground(columns_, inkColor(inkOf(this), palette::secondaryText)); }

void TableHeading::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A changed palette or a new parent can change what inkOf returns, and without this the titles
    // would keep the colour set earlier.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) recolour();
}

void TableHeading::paintEvent(QPaintEvent*) {
    const Ink ink = inkOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(ink, palette::bar));
    const QColor rule = inkColor(ink, palette::rule);
    // Drawn after the bar fill, which would otherwise cover them; at a height of 25 the rules
    // occupy y 0 and y 24.
    painter.fillRect(QRect(0, 0, width(), 1), rule);
    painter.fillRect(QRect(0, height() - 1, width(), 1), rule);
}

}  // namespace quenvale
