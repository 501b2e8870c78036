#pragma once

#include <QLabel>
#include <QStringList>

namespace quenvale {

// A one-line plain-text label that shortens its text with an ellipsis when it gets less room than
// the text needs, instead of widening its pane. Its accessible name stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn at the present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
};

// Lays out `text` in lines of at most `width` in `font` (breaking between words, or anywhere in a
// word too long for a line) and, when it needs more than `maxLines`, shortens it with one ellipsis
// placed by `mode` until it fits. The lines as they are drawn.
QStringList elidedLines(const QString& text, const QFont& font, double width, int maxLines, Qt::TextElideMode mode);

// A plain-text label of up to `maxLines` lines that shortens its text with one ellipsis when it
// would need more. Its accessible name stays the whole text.
class WrappedElidedLabel : public QWidget {
    Q_OBJECT
public:
    WrappedElidedLabel(int maxLines, Qt::TextElideMode mode, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The lines as drawn at the present width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int maxLines_;
    Qt::TextElideMode mode_;
    QString text_;
};

}  // namespace quenvale
