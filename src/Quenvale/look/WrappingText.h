#pragma once

#include <QTextDocument>
#include <QTextEdit>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/InkPalette.h"

namespace quenvale {

// Read-only, selectable plain text that wraps at word boundaries and, where a word is wider than
// the line, anywhere inside it: a long file name without spaces takes more lines instead of
// widening its pane (a label wraps at words only). Its height follows its width; it never scrolls.
class WrappingText : public QTextEdit {
    Q_OBJECT
public:
    WrappingText(double size, const InkColor& colour, QWidget* parent = nullptr);

    // The shown text, verbatim (never read as markup). Setting an equal text changes nothing, so a
    // selection survives a sync.
    QString text() const { return text_; }
    void setText(const QString& text);
    // The number of lines the text takes at the present width.
    int lineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void recolour();

    InkColor colour_;
    QString text_;
    // Measures heights for widths other than the present one without disturbing the shown layout.
    mutable QTextDocument measure_;
};

}  // namespace quenvale
