#pragma once

#include <QKeySequence>
#include <QString>

namespace quenvale {

// A control's help text with the key that also reaches it: "导入录音（Ctrl+O）".
QString withKey(const QString& help, const QKeySequence& key);
// The same with a key shown as its own text ("A", "⌫").
QString withKeyText(const QString& help, const QString& keyText);

// A text shown as a menu or action title: "&" stands for itself, not for a mnemonic.
QString menuTitle(const QString& text);
// A menu or action title with its access key, as Chinese menus on Linux show it: the letter in
// brackets after the text, before a closing "…" ("导入录音(&I)…"); "&" in the text stands for itself.
QString menuTitle(const QString& text, QChar key);

}  // namespace quenvale
