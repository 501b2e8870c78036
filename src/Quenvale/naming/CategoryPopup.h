#pragma once

#include <QFrame>
#include <QPointer>

#include "Quenvale/naming/CategoryChooser.h"

namespace quenvale {

// A category chooser in a popup beside the control that opened it: at the control's leading side,
// vertically centred on it, kept on the screen. Escape, a click outside and the owner's close()
// end it; it reports its end through closed() and deletes itself afterwards, never inside the
// chooser's own signal. A press outside that ends it goes on to what lies under it (choosing
// another recording takes one click, not two), on every platform alike; except on the control
// that opened it, so that a control that toggles the popup closes it instead of opening it again.
//
// Its search field takes the keyboard focus once the popup shows.
class CategoryPopup : public QFrame {
    Q_OBJECT
public:
    // Parented under the opening control, so that it draws in the control's theme.
    CategoryPopup(const UCSCatalogue& catalogue, QString selected, CategoryChooser::Choose choose, QWidget* anchor);

    CategoryChooser* chooser() const { return chooser_; }
    // Shows the popup beside the control it was opened from.
    void showBesideAnchor();

    // Space between the control and the popup.
    static constexpr int gap = 6;
    // Where a popup of `size` goes beside `anchor` (global coordinates) on a screen of `available`.
    static QPoint placement(const QRect& anchor, QSize size, const QRect& available);

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void passOn(const QMouseEvent& press);

    QPointer<QWidget> anchor_;
    CategoryChooser* chooser_;
    bool ended_ = false;
};

}  // namespace quenvale
