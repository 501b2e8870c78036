/*
 * Builds a text field under a two-part caption. The caption measures and paints its strings
 * itself, each in its own font on a shared baseline, and keeps the joined text in the label only
 * for accessibility. Size hint and painting work from the same fonts and spacing, so a change to
 * one needs the same change in the other. The field stacks the caption over a line edit set in a
 * surface, and model text enters it through showValue.
 */
#include "Quenvale/naming/NameField.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

FieldCaption::FieldCaption(const QString& title, const QString& field, QWidget* parent, double titleSize, double fieldSize)
    : QLabel(parent),
      title_(title),
      field_(field),
      titleFont_(uiFont(titleSize, FontWeight::semibold)),
      fieldFont_(uiFont(fieldSize)) {
    setTextFormat(Qt::PlainText);
    // The text assistive technology reads; the label paints the two parts itself.
    setText(title + QLatin1Char(' ') + field);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize FieldCaption::sizeHint() const {
    const QFontMetricsF title(titleFont_);
    const QFontMetricsF field(fieldFont_);
    const double width = title.horizontalAdvance(title_) + spacing + field.horizontalAdvance(field_);
    // Ascent and descent are maximised apart, since the larger of each may come from a different
    // font: ascents 12 and 10 with descents 3 and 4 need a height of 12 + 4 = 16.
    const double ascent = std::max(title.ascent(), field.ascent());
    const double descent = std::max(title.descent(), field.descent());
    // Rounded up so that a fraction is not cut off: a width of 80.2 asks for 81.
    return {int(std::ceil(width)), int(std::ceil(ascent + descent))};
}

void FieldCaption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Ink ink = inkOf(this);
    const QFontMetricsF title(titleFont_);
    const QFontMetricsF field(fieldFont_);
    const double baseline = std::max(title.ascent(), field.ascent());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setFont(titleFont_);
    // Only the title changes when disabled; the code below keeps the muted colour in both states.
    painter.setPen(isEnabled() ? inkColor(ink, palette::text) : palette().color(group, QPalette::WindowText));
    painter.drawText(QPointF(0, baseline), title_);
    painter.setFont(fieldFont_);
    painter.setPen(inkColor(ink, palette::mutedText));
    painter.drawText(QPointF(title.horizontalAdvance(title_) + spacing, baseline), field_);
}

NameField::NameField(const QString& title, const QString& field, const QString& prompt, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    caption_ = new FieldCaption(title, field, this);
    column->addWidget(caption_);
    const SurfaceLineEdit line = surfaceLineEdit(fieldHeight, this);
    surface_ = line.surface;
    edit_ = line.edit;
    edit_->setFont(uiFont(13));
    edit_->setPlaceholderText(prompt);
    edit_->setAccessibleName(title);
    column->addWidget(surface_);
}

void NameField::showValue(const QString& value) {
    if (edit_->text() != value) edit_->setText(value);
}

}  // namespace quenvale
