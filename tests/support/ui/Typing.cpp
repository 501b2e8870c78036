/*
 * Sends text input straight to a widget, as key clicks for ASCII and as input method events for
 * the rest. Focus is not consulted, because the receiver is named in each call.
 */
#include "support/ui/Typing.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>

namespace quenvale::test {

void typeText(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
        } else {
            commit(field, QString(c));
        }
    }
}

void preedit(QWidget* field, const QString& text) {
    // The length of 1 makes the cursor visible; 0 would hide it.
    const QList<QInputMethodEvent::Attribute> attributes{
        QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1, QVariant())};
    QInputMethodEvent event(text, attributes);
    QCoreApplication::sendEvent(field, &event);
}

void commit(QWidget* field, const QString& text) {
    // The event's pre-edit text is empty, so it also clears a composition left by preedit().
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(field, &event);
}

}  // namespace quenvale::test
