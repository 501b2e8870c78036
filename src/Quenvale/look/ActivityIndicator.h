#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace quenvale {

// An indeterminate progress indicator: spokes turning while the indicator is shown, in the colour
// of its text role. It animates only while visible.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    // `size` is the square's edge: 16 for the small control size, 12 for the mini one.
    explicit ActivityIndicator(int size = 16, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }
    bool animating() const { return timer_.isActive(); }
    // While frozen every indicator keeps drawing its first picture, so that tests and screenshots
    // see the same pixels every time; they still count as animating.
    static void setFrozen(bool frozen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    int step_ = 0;
    QTimer timer_;
};

}  // namespace quenvale
