/*
 * Shortens text to the room a widget has: one label elides a single line, the other wraps up to a
 * set number of lines and elides the rest. Both keep the full text and work out the shown form
 * when asked, so resizing loses nothing. In the wrapped label, painting and the height for a width
 * share the same line breaking, so the height requested fits the lines drawn at that width.
 */
#include "Quenvale/look/ElidedLabel.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace quenvale {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A zero width lets a layout squeeze the label below its text's width; QLabel's own hint would
// keep it wide enough that eliding rarely happened.
QSize ElidedLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return {0, hint.height()};
}

QString ElidedLabel::shownText() const {
    const QRect area = contentsRect();
    return fontMetrics().elidedText(text(), mode_, area.width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shownText(),
                          foregroundRole());
}

namespace {

// The lines of `text` laid out at `width`; stops counting after `limit` + 1 lines.
QStringList layoutLines(const QString& text, const QFont& font, double width, int limit) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // The one extra line is how callers detect overflow: with a limit of 2, three lines mean the
    // text is too long, however many would follow.
    while (lines.size() <= limit) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// Empty text or no width gives no lines, and text that fits is returned as wrapped. Otherwise a
// binary search over the number of kept characters finds the shortened form, laying out each
// candidate in full because word wrapping makes its height hard to predict.
QStringList elidedLines(const QString& text, const QFont& font, double width, int maxLines, Qt::TextElideMode mode) {
    if (text.isEmpty() || width <= 0) return {};
    QStringList whole = layoutLines(text, font, width, maxLines);
    if (whole.size() <= maxLines || mode == Qt::ElideNone) return whole.mid(0, maxLines);
    const QString ellipsis = QStringLiteral("…");
    // The most characters kept (around the ellipsis as the mode places it) that still fit.
    // Never half of a surrogate pair on either side of the ellipsis.
    auto head = [&](qsizetype n) {
        if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
        return text.left(n);
    };
    auto tail = [&](qsizetype n) {
        if (n > 0 && text.at(text.size() - n).isLowSurrogate()) --n;
        return text.right(n);
    };
    auto shortened = [&](qsizetype kept) {
        switch (mode) {
            case Qt::ElideLeft: return ellipsis + tail(kept);
            case Qt::ElideRight: return head(kept) + ellipsis;
            // An odd character goes to the head: 7 kept means 4 before the ellipsis and 3 after.
            default: return head(kept - kept / 2) + ellipsis + tail(kept / 2);
        }
    };
    qsizetype low = 0;
    // The whole text is already known not to fit, so at least one character must go.
    qsizetype high = text.size() - 1;
    while (low < high) {
        // Rounds up so the range always shrinks: with low 4 and high 5, rounding down would pick 4
        // again and loop forever.
        const qsizetype middle = (low + high + 1) / 2;
        if (layoutLines(shortened(middle), font, width, maxLines).size() <= maxLines) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // If even one character was too many, low is 0 and the ellipsis stands alone without having
    // been tested, so the line cap is applied once more.
    return layoutLines(shortened(low), font, width, maxLines).mid(0, maxLines);
}

WrappedElidedLabel::WrappedElidedLabel(int maxLines, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), maxLines_(maxLines), mode_(mode) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask for heightForWidth, and the height would not follow
    // the wrapping.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedElidedLabel::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    // Assistive tools get the full text, even when the painted lines are cut.
    setAccessibleName(text);
    // New text can need another number of lines, so the layout is told as well as the painter.
    updateGeometry();
    update();
}

QStringList WrappedElidedLabel::shownLines() const { return elidedLines(text_, font(), contentsRect().width(), maxLines_, mode_); }

int WrappedElidedLabel::heightForWidth(int width) const {
    // Empty text still takes one line, so the label does not collapse when cleared.
    const auto lines = std::max<qsizetype>(1, elidedLines(text_, font(), width, maxLines_, mode_).size());
    return int(std::ceil(lines * QFontMetricsF(font()).lineSpacing()));
}

QSize WrappedElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Prefers the width of the text on a single line; wrapping begins only when the layout grants
    // less.
    const int width = int(std::ceil(metrics.horizontalAdvance(text_)));
    return {width, heightForWidth(width)};
}

QSize WrappedElidedLabel::minimumSizeHint() const { return {0, int(std::ceil(QFontMetricsF(font()).lineSpacing()))}; }

void WrappedElidedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another font changes both line height and wrapping, so earlier size hints no longer hold.
    if (event->type() == QEvent::FontChange) updateGeometry();
}

void WrappedElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QStringList lines = shownLines();
    const double spacing = QFontMetricsF(font()).lineSpacing();
    const QRect area = contentsRect();
    // Centred vertically as a whole, like a label.
    double y = area.top() + (area.height() - spacing * double(lines.size())) / 2;
    for (const QString& line : lines) {
        // Each line was already fitted to the width, so it is drawn as a single line and not
        // wrapped again.
        painter.drawText(QRectF(area.left(), y, area.width(), spacing), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += spacing;
    }
}

}  // namespace quenvale
