#pragma once

#include <QWidget>

class QHBoxLayout;

namespace quenvale {

class ElidedLabel;

// The heading row of a pane, 36 high, inset 13 on each side: the title at 14 semibold in the
// inherited text colour, 6 + at least 2 + 6 of space, then the trailing content at 11 medium in the muted
// text colour. A title and trailing text too long for the row are shortened, never the space.
class PanelHeader : public QWidget {
    Q_OBJECT
public:
    explicit PanelHeader(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    ElidedLabel* title() const { return title_; }
    QWidget* trailing() const { return trailing_; }

    static constexpr int rowHeight = 36;
    static constexpr int sideInset = 13;
    static constexpr int spacing = 6;
    static constexpr int minimumGap = 2;

protected:
    void changeEvent(QEvent* event) override;

private:
    void colourTrailing();

    ElidedLabel* title_;
    QWidget* trailing_;
};

}  // namespace quenvale
