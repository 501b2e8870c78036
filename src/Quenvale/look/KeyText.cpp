/*
 * Builds display strings that pair a text with a key: help texts get it in full-width brackets,
 * menu titles as an access key after their own ampersands are doubled.
 */
#include "Quenvale/look/KeyText.h"

namespace quenvale {

QString withKey(const QString& help, const QKeySequence& key) {
    // The portable form reads the same in every locale and on every desktop ("Ctrl+Shift+O").
    return withKeyText(help, key.toString(QKeySequence::PortableText));
}

QString withKeyText(const QString& help, const QString& keyText) {
    return help + QStringLiteral("（") + keyText + QStringLiteral("）");
}

QString menuTitle(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QString menuTitle(const QString& text, QChar key) {
    const QString ellipsis = QStringLiteral("…");
    const bool closing = text.endsWith(ellipsis);
    const QString title = menuTitle(closing ? text.chopped(ellipsis.size()) : text);
    return title + QStringLiteral("(&") + key + QLatin1Char(')') + (closing ? ellipsis : QString());
}

}  // namespace quenvale
