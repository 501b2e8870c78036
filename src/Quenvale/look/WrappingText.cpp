/*
 * Shows plain text in a QTextEdit stripped of frame and scroll bars, and reports a height that
 * fits the wrapped text. A second document, measure_, holds the same text, font and wrap mode, so
 * heights for other widths can be computed without touching the visible one. A change of text or
 * font, or a width whose height no longer fits, ends in updateGeometry, which makes the layout ask
 * for the height again.
 */
#include "Quenvale/look/WrappingText.h"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

WrappingText::WrappingText(double size, const InkColor& colour, QWidget* parent) : QTextEdit(parent), colour_(colour) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFont(uiFont(size));
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Margin, font and wrap mode must match the shown document, or the measured height would cut
    // lines off or leave a gap.
    measure_.setDocumentMargin(0);
    measure_.setDefaultFont(font());
    QTextOption option = measure_.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure_.setDefaultTextOption(option);
    recolour();
}

void WrappingText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setPlainText(text);
    measure_.setPlainText(text);
    updateGeometry();
}

int WrappingText::lineCount() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (const QTextLayout* layout = block.layout()) lines += layout->lineCount();
    }
    return lines;
}

int WrappingText::heightForWidth(int width) const {
    // A text width of -1 turns wrapping off in QTextDocument, so the width is kept at 1 or more.
    measure_.setTextWidth(std::max(1, width));
    const double height = measure_.documentLayout()->documentSize().height();
    return std::max(1, int(std::ceil(height)));
}

QSize WrappingText::sizeHint() const {
    // Never wider than what the layout offers: the width is the pane's, the height follows it.
    const int width = std::max(1, this->width());
    return {0, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void WrappingText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // Asks for a new layout only when the height is off, so the resize that corrects it ends the
    // cycle.
    if (heightForWidth(width()) != height()) updateGeometry();
}

void WrappingText::recolour() {
    const Ink ink = inkOf(this);
    QPalette p = palette();
    const QColor colour = inkColor(ink, colour_);
    bool differs = false;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        differs = differs || p.color(g, QPalette::Text) != colour || p.color(g, QPalette::Base) != QColor(Qt::transparent);
        p.setColor(g, QPalette::Text, colour);
        p.setColor(g, QPalette::Base, Qt::transparent);
    }
    // setPalette sends a PaletteChange that leads back here through changeEvent; the second pass
    // finds no difference and ends the loop.
    if (differs) setPalette(p);
}

void WrappingText::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    // A new parent can bring another theme, and applyInk reaches this widget as a palette change.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) recolour();
    if (event->type() == QEvent::FontChange) {
        measure_.setDefaultFont(font());
        updateGeometry();
    }
}

}  // namespace quenvale
