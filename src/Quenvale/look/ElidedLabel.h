#pragma once

#include <QLabel>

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

}  // namespace quenvale
