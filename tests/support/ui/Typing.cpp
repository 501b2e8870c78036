/*
 * Turns text into Qt events for a widget, split at 0x80 between key events and input method
 * commits; typeLater alone queues its events for the event loop, the others deliver before they
 * return.
 */
#include "support/ui/Typing.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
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
    // A cursor at text.size() stands after the last character; the length of 1 keeps it visible,
    // as 0 would hide it.
    const QList<QInputMethodEvent::Attribute> attributes{
        QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1, QVariant())};
    QInputMethodEvent event(text, attributes);
    QCoreApplication::sendEvent(field, &event);
}

void commit(QWidget* field, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(field, &event);
}

void typeLater(QWidget* field, QChar c) {
    if (c.unicode() < 0x80) {
        // Qt numbers letter keys by their capitals: 'a' is sent as key 0x41 with the text "a".
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        // Posted events must come from the heap, since the queue deletes them after delivery.
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
    } else {
        auto* event = new QInputMethodEvent;
        event->setCommitString(QString(c));
        QCoreApplication::postEvent(field, event);
    }
}

}  // namespace quenvale::test
