/*
 * Keeps byte and text settings in an INI file and consults further files for keys it lacks. Reads
 * share one lookup and then check the stored type; writes share one path that syncs at once and
 * undoes a failed change. A failed write also replaces the QSettings object, so no pointer to it
 * may be kept across a write.
 */
#include "Quenvale/platform/qt/QtStandardDefaults.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

QString qtText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::unique_ptr<QSettings> openIni(const std::filesystem::path& file) {
    return std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
}

std::string fileOf(std::string_view name) { return std::string(name) + ".conf"; }

}  // namespace

std::filesystem::path QtStandardDefaults::configurationFolder() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(config.toStdString()) / "quenvale";
}

QtStandardDefaults::QtStandardDefaults(std::string_view identifier)
    : QtStandardDefaults(configurationFolder(), identifier) {}

// The initialisers depend on the declaration order of the members: file_ is built from folder_,
// and own_ from file_.
QtStandardDefaults::QtStandardDefaults(std::filesystem::path folder, std::string_view identifier)
    : folder_(std::move(folder)), file_(folder_ / fileOf(identifier)), own_(openIni(file_)) {}

QtStandardDefaults::~QtStandardDefaults() = default;

std::optional<QVariant> QtStandardDefaults::lookup(std::string_view key) const {
    const QString k = qtText(key);
    if (own_->contains(k)) return own_->value(k);
    for (const auto& suite : suites_) {
        if (suite->contains(k)) return suite->value(k);
    }
    return std::nullopt;
}

std::optional<Bytes> QtStandardDefaults::data(std::string_view key) const {
    const std::optional<QVariant> value = lookup(key);
    // The INI format marks byte arrays, so their type survives a reload. A value of the other kind
    // gives nothing, and the suites are not asked again.
    if (!value || value->typeId() != QMetaType::QByteArray) return std::nullopt;
    const QByteArray bytes = value->toByteArray();
    return Bytes(bytes.begin(), bytes.end());
}

std::optional<std::string> QtStandardDefaults::text(std::string_view key) const {
    const std::optional<QVariant> value = lookup(key);
    if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
    return value->toString().toStdString();
}

void QtStandardDefaults::setData(std::string_view key, ByteView value) {
    write(key, QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
}

void QtStandardDefaults::setText(std::string_view key, std::string_view value) { write(key, qtText(value)); }

void QtStandardDefaults::write(std::string_view key, const QVariant& value) {
    const QString k = qtText(key);
    // Read before the change, and from the store alone: restoring a suite's value here would copy
    // it into the store.
    const std::optional<QVariant> previous = own_->contains(k) ? std::optional(own_->value(k)) : std::nullopt;
    own_->setValue(k, value);
    own_->sync();
    if (own_->status() == QSettings::NoError) return;
    // QSettings keeps an unwritten change and would show it to later reads and write it at some
    // later sync: put the store back to what the file holds, and start over with a fresh status.
    if (previous) {
        own_->setValue(k, *previous);
    } else {
        own_->remove(k);
    }
    // The undo has to come first. QSettings objects on the same file within a process share their
    // pending changes, so a new object alone would still show the failed value.
    own_ = openIni(file_);
    throw QuenvaleError("无法写入设置文件「" + file_.string() + "」。");
}

// The suite's file need not exist; it then simply holds no keys.
void QtStandardDefaults::addSuite(std::string_view name) { suites_.push_back(openIni(folder_ / fileOf(name))); }

}  // namespace quenvale
