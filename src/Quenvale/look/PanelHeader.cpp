/*
 * Builds a pane's heading as one row: an elided title, a stretching gap and an optional trailing
 * widget. The constructor sets the fonts and colours the trailing widget once; changeEvent colours
 * it again when the palette or the parent changes, because that colour is chosen here for the
 * current theme.
 */
#include "Quenvale/look/PanelHeader.h"

#include <QEvent>
#include <QHBoxLayout>

#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

PanelHeader::PanelHeader(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(new ElidedLabel(Qt::ElideRight, this)), trailing_(trailing) {
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sideInset, 0, sideInset, 0);
    // The row's spacing of 6 lies on both sides of the flexible space of at least 2.
    row->setSpacing(0);
    title_->setFont(uiFont(14, FontWeight::semibold));
    title_->setText(title);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    // At least 6 + 2 + 6 = 14 wide; MinimumExpanding lets the gap grow but not shrink, which
    // pushes the trailing widget to the right.
    row->addItem(new QSpacerItem(spacing + minimumGap + spacing, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    if (trailing_) {
        trailing_->setParent(this);
        trailing_->setFont(uiFont(11, FontWeight::medium));
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
        colourTrailing();
    }
}

void PanelHeader::colourTrailing() {
    if (trailing_) sync::foreground(trailing_, inkColor(inkOf(this), palette::mutedText));
}

void PanelHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) colourTrailing();
}

}  // namespace quenvale
