#include "Quenvale/platform/qt/QtPanels.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>

namespace quenvale {

namespace {

QString qtText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Relative paths are taken from the current directory, and "." and ".." are folded by text alone,
// without following symlinks: /a/b/../c.wav becomes /a/c.wav.
std::filesystem::path localPath(const QString& path) {
    return std::filesystem::absolute(std::filesystem::path(path.toStdString())).lexically_normal();
}

QStringList nameFilters(const std::vector<FileTypeFilter>& filters) {
    QStringList out;
    const QMimeDatabase mimes;
    for (const FileTypeFilter& f : filters) {
        QStringList patterns;
        for (const std::string& e : f.extensions) patterns << "*." + qtText(e);
        // A type the MIME database does not know adds no patterns. A known one may repeat a
        // pattern already made from the extensions, hence the removal of duplicates.
        for (const std::string& m : f.mimeTypes) patterns << mimes.mimeTypeForName(qtText(m)).globPatterns();
        patterns.removeDuplicates();
        // QFileDialog takes the patterns from the parentheses: the name Audio with wav and aif
        // gives "Audio (*.wav *.aif)".
        out << qtText(f.name) + " (" + patterns.join(' ') + ")";
    }
    return out;
}

// Qt sizes the panel's columns for a few Latin words ("128.88 GB", "mp3Folder"), which cuts what
// they show in Chinese ("13.…MiB") and long file names. Whenever a folder has been read, the size,
// type and date columns take the width of what they show and the names as much of the rest as they
// need; the panel opens wide enough for all of them.
void fitColumns(QFileDialog& dialog) {
    constexpr QSize roomy(860, 520);
    dialog.resize(dialog.sizeHint().expandedTo(roomy));
    auto* view = dialog.findChild<QTreeView*>(QLatin1String("treeView"));
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!view || !files) return;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] {
        QHeaderView* header = view->header();
        int others = 0;
        for (int column = 1; column < header->count(); ++column) {
            view->resizeColumnToContents(column);
            others += header->sectionSize(column);
        }
        const int names = std::min(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0), view->viewport()->width() - others);
        if (header->sectionSize(0) < names) header->resizeSection(0, names);
    });
}

void prepare(QFileDialog& dialog, const std::string& title, const std::optional<std::filesystem::path>& folder) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(qtText(title));
    fitColumns(dialog);
    if (folder) dialog.setDirectory(QString::fromStdString(folder->string()));
}

// Making folders needs the panel's file model to be writable, and a writable model lets the panel
// rename, delete and (by dragging) move whatever it shows, the loaded recordings among them. A panel
// that makes folders does nothing else to files: its rename and delete commands leave its menu, its
// Delete key does nothing, and its items are neither edited in place nor dragged. A new folder is
// still named in place: the panel opens that editor itself.
void onlyMakeFolders(QFileDialog& dialog) {
    for (const char* name : {"qt_rename_action", "qt_delete_action"}) {
        if (auto* action = dialog.findChild<QAction*>(QLatin1String(name))) {
            action->setVisible(false);
            action->setEnabled(false);
        }
    }
    for (const char* name : {"listView", "treeView"}) {
        auto* view = dialog.findChild<QAbstractItemView*>(QLatin1String(name));
        if (!view) continue;
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragDropMode(QAbstractItemView::NoDragDrop);
        // The views' one shortcut of their own is the Delete key.
        for (QShortcut* shortcut : view->findChildren<QShortcut*>()) shortcut->setEnabled(false);
    }
}

// The save panel: the extension rule and the replace question are ours, asked without a nested
// event loop.
class SavePanelDialog : public QFileDialog {
public:
    SavePanelDialog(QWidget* parent, std::string extension) : QFileDialog(parent), extension_(std::move(extension)) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // Qt's own question would concern the name as typed, not the one with the extension added.
        setOption(QFileDialog::DontConfirmOverwrite);
    }

    const std::optional<std::filesystem::path>& chosen() const { return chosen_; }

    // Either closes the panel with a final path, enters a folder, or leaves the panel open. The
    // checks run on the typed name first and then on the completed one, because adding the
    // extension can turn a free name into one that exists: with "wav", "take1" has to be checked
    // as "take1.wav".
    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return;
        if (QFileInfo(files.first()).isDir()) {
            QFileDialog::accept();  // opens the folder typed
            return;
        }
        const std::filesystem::path path = withForcedExtension(localPath(files.first()), extension_);
        const QString qpath = QString::fromStdString(path.string());
        const QFileInfo info(qpath);
        // The completed name can itself be a folder; it is entered instead of being offered for
        // replacement.
        if (info.isDir()) {
            setDirectory(qpath);
            return;
        }
        if (!info.exists()) {
            choose(path);
            return;
        }
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    "「" + info.fileName() + "」已存在。要替换它吗？", QMessageBox::NoButton, this);
        box->setTextFormat(Qt::PlainText);
        QPushButton* replace = box->addButton(QStringLiteral("替换"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        // The path is captured by value because accept() has returned long before the answer
        // comes. Any ending other than the replace button leaves the panel open, so another name
        // can be tried.
        QObject::connect(box, &QDialog::finished, this, [this, box, replace, path] {
            const bool replaces = box->clickedButton() == replace;
            box->deleteLater();
            if (replaces) choose(path);
        });
        box->open();
    }

private:
    // Calls QDialog::accept() directly, since QFileDialog::accept() would judge the name in the
    // panel again, which may still lack the extension.
    void choose(const std::filesystem::path& path) {
        chosen_ = path;
        QDialog::accept();
    }

    std::string extension_;
    std::optional<std::filesystem::path> chosen_;
};

// Without an owner the dialog is a window of its own; that is also the result when the main window
// does not exist.
QWidget* ownerFor(bool attached, const QtWindowHost& windows) { return attached ? windows.mainWindow() : nullptr; }

}  // namespace

// With "wav", "TAKE1.WAV" stays as it is, "take1" becomes "take1.wav" and "take1.mp3" becomes
// "take1.mp3.wav": another extension is kept, not exchanged. A bare ".wav" counts as a name
// without extension and becomes ".wav.wav".
std::filesystem::path withForcedExtension(const std::filesystem::path& chosen, std::string_view extension) {
    const std::string current = chosen.extension().string();  // with its dot, or empty
    if (current.size() > 1 &&
        QString::fromStdString(current.substr(1)).compare(qtText(extension), Qt::CaseInsensitive) == 0) {
        return chosen;
    }
    std::filesystem::path out = chosen;
    out += "." + std::string(extension);
    return out;
}

void QtPanels::open(const OpenPanelRequest& request,
                    std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) {
    auto* dialog = new QFileDialog(ownerFor(request.attachedToMainWindow, windows_));
    prepare(*dialog, request.title, request.startFolder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.choosesFolders) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, !request.choosesFiles);
    } else {
        dialog->setFileMode(request.allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog->setOption(QFileDialog::ReadOnly, !request.createsFolders);
    if (request.createsFolders) onlyMakeFolders(*dialog);
    dialog->setLabelText(QFileDialog::Accept, request.confirmButton ? qtText(*request.confirmButton) : QStringLiteral("打开"));
    if (!request.filters.empty()) dialog->setNameFilters(nameFilters(request.filters));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        std::optional<std::vector<std::filesystem::path>> chosen;
        if (result == QDialog::Accepted) {
            chosen.emplace();
            for (const QString& f : dialog->selectedFiles()) chosen->push_back(localPath(f));
        }
        dialog->deleteLater();
        completion(std::move(chosen));
    });
    dialog->open();
}

void QtPanels::save(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) {
    auto* dialog = new SavePanelDialog(ownerFor(request.attachedToMainWindow, windows_), request.extension);
    prepare(*dialog, request.title, request.startFolder);
    // A save panel makes folders too.
    onlyMakeFolders(*dialog);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog->setNameFilter("*." + qtText(request.extension));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    if (!request.defaultName.empty()) dialog->selectFile(qtText(request.defaultName));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        std::optional<std::filesystem::path> chosen;
        if (result == QDialog::Accepted) chosen = dialog->chosen();
        dialog->deleteLater();
        completion(std::move(chosen));
    });
    dialog->open();
}

void QtDialogs::confirm(const ConfirmationRequest& request, std::function<void(std::size_t)> completion) {
    auto* box = new QMessageBox(ownerFor(request.attachedToMainWindow, windows_));
    box->setWindowTitle(QStringLiteral("Quenvale"));
    box->setTextFormat(Qt::PlainText);
    box->setIcon(request.destructiveButton ? QMessageBox::Warning : QMessageBox::Question);
    box->setText(qtText(request.message));
    if (!request.informative.empty()) {
        box->setInformativeText(qtText(request.informative));
        // QMessageBox guesses the informative text's format; ours is always plain.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            // A wrapping label may break Chinese after any character, so the box would be laid out
            // as narrow as its title and buttons, the sentence in a column of a few characters. It
            // keeps one line up to the width of a readable box, and wraps beyond that.
            constexpr int readableWidth = 420;
            label->setWordWrap(false);
            const int oneLine = label->sizeHint().width();
            label->setWordWrap(true);
            label->setMinimumWidth(std::min(oneLine, readableWidth));
        }
    }
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        const QMessageBox::ButtonRole role = i == request.cancelButton        ? QMessageBox::RejectRole
                                             : request.destructiveButton == i ? QMessageBox::DestructiveRole
                                                                              : QMessageBox::AcceptRole;
        QPushButton* b = box->addButton(qtText(request.buttons[i]), role);
        if (i == 0) box->setDefaultButton(b);
        buttons.push_back(b);
    }
    // QMessageBox answers Escape and the window's close button with its escape button alone.
    QAbstractButton* cancel = request.cancelButton < buttons.size() ? buttons[request.cancelButton] : nullptr;
    box->setEscapeButton(cancel);
    QObject::connect(box, &QDialog::finished, box,
                     [box, buttons, cancel = request.cancelButton, completion = std::move(completion)] {
                         std::size_t answer = cancel;
                         for (std::size_t i = 0; i < buttons.size(); ++i) {
                             if (box->clickedButton() == buttons[i]) answer = i;
                         }
                         box->deleteLater();
                         completion(answer);
                     });
    box->open();
}

}  // namespace quenvale
