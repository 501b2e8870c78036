#pragma once

#include <QWidget>

namespace quenvale {

// The hairline between panes and bars: 1 wide and as high as offered when vertical, else 1 high and
// as wide as offered, in the theme's rule colour. Not announced to accessibility.
class Rule : public QWidget {
    Q_OBJECT
public:
    explicit Rule(bool vertical = false, QWidget* parent = nullptr);

    bool vertical() const { return vertical_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool vertical_;
};

// Installs the accessibility of the shared look (rules stay silent). Once per process, before the
// first window shows.
void installLookAccessibility();

}  // namespace quenvale
