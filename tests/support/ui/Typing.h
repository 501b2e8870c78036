#pragma once

#include <QChar>
#include <QString>

class QWidget;

namespace quenvale::test {

// Types `text` into the focused-or-not `field` as a user would: ASCII key by key, any other text
// (Chinese) committed by an input method, one character at a time.
void typeText(QWidget* field, const QString& text);

// An input method's composition in progress in `field`: the pre-edit text with the cursor at its end.
void preedit(QWidget* field, const QString& text);
// The input method commits `text`, ending any composition.
void commit(QWidget* field, const QString& text);

// Posts one character to the field's event queue, to be handled in a later turn, as a user's keys
// come while the program works: ASCII as a key press and release, any other (Chinese) committed by
// an input method.
void typeLater(QWidget* field, QChar c);

}  // namespace quenvale::test
