#include "Quenvale/naming/CategoryPopup.h"

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "Quenvale/look/Theme.h"

namespace quenvale {

CategoryPopup::CategoryPopup(const UCSCatalogue& catalogue, QString selected, CategoryChooser::Choose choose,
                             QWidget* anchor)
    : QFrame(anchor, Qt::Popup), anchor_(anchor) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* column = new QVBoxLayout(this);
    // One pixel of border around the chooser's own 335 × 344.
    column->setContentsMargins(1, 1, 1, 1);
    chooser_ = new CategoryChooser(catalogue, std::move(selected), std::move(choose), this);
    column->addWidget(chooser_);
    setFixedSize(chooser_->size() + QSize(2, 2));
}

QPoint CategoryPopup::placement(const QRect& anchor, QSize size, const QRect& available) {
    // Leading side first; the trailing side when the screen has no room on the leading one.
    int x = anchor.left() - gap - size.width();
    if (x < available.left() && anchor.right() + 1 + gap + size.width() <= available.right() + 1)
        x = anchor.right() + 1 + gap;
    const int y = anchor.center().y() - size.height() / 2;
    const int maxX = std::max(available.left(), available.right() + 1 - size.width());
    const int maxY = std::max(available.top(), available.bottom() + 1 - size.height());
    return {std::clamp(x, available.left(), maxX), std::clamp(y, available.top(), maxY)};
}

void CategoryPopup::showBesideAnchor() {
    QRect available;
    if (anchor_) {
        const QRect global(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
        const QScreen* screen = anchor_->screen();
        available = screen ? screen->availableGeometry() : QRect(global.topLeft() - QPoint(2000, 2000), QSize(4000, 4000));
        move(placement(global, size(), available));
    }
    show();
}

void CategoryPopup::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    chooser_->searchField()->setFocus(Qt::PopupFocusReason);
}

void CategoryPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (ended_) return;
    ended_ = true;
    Q_EMIT closed();
    // Not now: the popup may end inside its chooser's click or Return.
    deleteLater();
}

void CategoryPopup::mousePressEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) {
        QFrame::mousePressEvent(event);
        return;
    }
    // A press outside ends the popup. Some window systems hand it on to what lies under it by
    // themselves and X11 does not: the popup hands it on itself, and never lets the toolkit do it
    // as well.
    event->accept();
    setAttribute(Qt::WA_NoMouseReplay);
    const QPoint global = event->globalPosition().toPoint();
    const bool onAnchor = anchor_ && QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size()).contains(global);
    close();
    // On the control that opened it, the press must not reach the control as well, or its toggle
    // would open a new popup at once.
    if (!onAnchor) passOn(*event);
}

void CategoryPopup::passOn(const QMouseEvent& press) {
    const QPoint global = press.globalPosition().toPoint();
    QWidget* under = QApplication::widgetAt(global);
    if (!under || under->window() == this) return;
    // A dialog of the application has the keyboard and the mouse: the press ends here.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && under->window() != modal) return;
    QWindow* window = under->window()->windowHandle();
    if (!window) return;
    // To the window, as the window system would have sent it: the window finds the widget under
    // the point, which then also receives the release that follows.
    const QPointF local = window->mapFromGlobal(press.globalPosition());
    QMouseEvent handed(QEvent::MouseButtonPress, local, local, press.globalPosition(), press.button(), press.buttons(),
                       press.modifiers(), press.pointingDevice());
    QCoreApplication::sendEvent(window, &handed);
}

void CategoryPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(inkColor(inkOf(this), palette::border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace quenvale
