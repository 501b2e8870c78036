/*
 * Shows which preset the current recording matches and lets the user apply, choose as default,
 * remove or save presets. State comes in through sync(), which sets the button's label and what is
 * enabled; changes go out to the workspace model from the menu's actions and the confirmation box.
 * The actions do not touch the label themselves, so it follows with the next sync(). Neither
 * dialog blocks: the preset to remove waits in deletingPreset_ until the message box closes. The
 * guarded pointers confirmation_ and editor_ allow one dialog of each kind at a time and turn null
 * when Qt deletes a closed one.
 */
#include "Quenvale/naming/NamingPresetBar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Symbols.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/NamingNames.h"
#include "Quenvale/naming/PresetEditor.h"

namespace quenvale {

namespace {

// The length is passed along, so text with a null byte inside is converted whole instead of ending
// there.
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

constexpr double chevronSize = 10;

// The check mark of the default's row: in the menu's text colour, white on the highlighted row.
QIcon checkmarkIcon(Ink ink) {
    auto mark = [](const QColor& colour) {
        QPixmap pixmap(16, 16);
        // A new pixmap holds undefined pixels; without the fill they would show around the mark.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, Symbol::checkmark, QRectF(pixmap.rect()), 12, true, colour);
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(mark(inkColor(ink, palette::text)), QIcon::Normal);
    icon.addPixmap(mark(Qt::white), QIcon::Active);
    return icon;
}

// The default's row shows its title with the check mark beside it, every other row its title
// alone: a checkable row would show an empty box where no check is.
void markDefault(QAction* row, bool isDefault, const QIcon& check) {
    if (isDefault) row->setIcon(check);
}

}  // namespace

std::optional<NamingPreset> matchingPreset(const NamingPresetLibrary& library, const Recording* recording) {
    if (!recording) return library.defaultPreset();
    for (const NamingPreset& preset : library.presets) {
        // The preset is laid over the recording's own fields and must leave them as they are, so a
        // value the preset takes from the recording can never cause a mismatch. When two presets
        // both fit, the earlier one in the library is returned, whichever was applied.
        if (preset.applying(recording->naming) == recording->naming) return preset;
    }
    return std::nullopt;
}

// With two presets and a recording that fits neither, the label is "选择预设". The same text appears
// without a recording when no default is found but presets exist.
std::string presetMenuLabel(const NamingPresetLibrary& library, const Recording* recording) {
    if (const auto match = matchingPreset(library, recording)) return match->name;
    return library.presets.empty() ? "暂无预设" : "选择预设";
}

PresetMenuButton::PresetMenuButton(QWidget* parent) : QToolButton(parent) {
    // A press opens the menu at once, as the button has no action of its own beside it.
    setPopupMode(QToolButton::InstantPopup);
    setFont(uiFont(12));
    // A mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    showFocusBorder(this, FocusBorderShape::surface);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(buttonHeight);
    setAccessibleName(QString::fromUtf8(names::presetMenu));
}

void PresetMenuButton::keyPressEvent(QKeyEvent* event) {
    // A key handled here must not reach the base class as well; all others, Space among them, keep
    // the tool button's own behaviour.
    if (pressOnReturn(*this, *event)) return;
    QToolButton::keyPressEvent(event);
}

void PresetMenuButton::setLabel(const QString& label) {
    if (label_ == label) return;
    label_ = label;
    // The accessible name stays the fixed one from the constructor, by which the control is found;
    // the changing label goes into the description.
    setAccessibleDescription(label);
    update();
}

QRectF PresetMenuButton::labelRect() const {
    const double chevron = symbolWidth(Symbol::chevronDown, chevronSize);
    // At a width of 120 with a chevron 10 wide, the label gets 120 - 16 - 10 - 4 = 90. The lower
    // bound of 0 keeps a very narrow button from giving a negative width.
    return QRectF(inset, 0, std::max(0.0, width() - 2.0 * inset - chevron - 4), height());
}

// Measured against labelRect(), the same rectangle paintEvent() draws in, and worked out at each
// call, so it follows a resize without stored state.
QString PresetMenuButton::shownLabel() const {
    return QFontMetricsF(font()).elidedText(label_, Qt::ElideMiddle, labelRect().width());
}

QSize PresetMenuButton::sizeHint() const { return {120, buttonHeight}; }

// 2 * 8 + 20 = 36 wide: a layout may squeeze the button far below its preferred 120, and the label
// is then elided.
QSize PresetMenuButton::minimumSizeHint() const { return {2 * inset + 20, buttonHeight}; }

void PresetMenuButton::paintEvent(QPaintEvent*) {
    const Ink ink = inkOf(this);
    // Declared before the painter, so that the painter, which draws on the fade's device, is
    // destroyed first.
    DisabledFade fade(this);
    QPainter painter(fade.device());
    const QRectF area(rect());
    paintSurfaceFill(painter, area, ink, std::nullopt);
    const QColor text = inkColor(ink, palette::text);
    painter.setFont(font());
    painter.setPen(text);
    painter.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownLabel());
    const double chevron = symbolWidth(Symbol::chevronDown, chevronSize);
    paintSymbol(painter, Symbol::chevronDown, QRectF(area.right() + 1 - inset - chevron, 0, chevron, area.height()),
                chevronSize, true, text);
    paintSurfaceBorder(painter, area, ink, false);
}

NamingPresetBar::NamingPresetBar(WorkspaceModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 8, 13, 8);
    column->setSpacing(5);
    auto* caption = new QLabel(QStringLiteral("命名预设"), this);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(uiFont(12, FontWeight::semibold));
    column->addWidget(caption);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    menuButton_ = new PresetMenuButton(this);
    menu_ = new QMenu(menuButton_);
    menu_->setFont(uiFont(12));
    menuButton_->setMenu(menu_);
    // Rebuilt each time it opens, from the library and the recordings as they are then.
    connect(menu_, &QMenu::aboutToShow, this, &NamingPresetBar::rebuildMenu);
    row->addWidget(menuButton_, 1);
    save_ = new QuenvaleButton(QStringLiteral("存为预设…"), this);
    connect(save_, &QAbstractButton::clicked, this, &NamingPresetBar::openEditor);
    row->addWidget(save_);
    column->addLayout(row);
}

QString NamingPresetBar::removalTitle(const std::string& name) {
    return QStringLiteral("移除「") + fromUtf8(name) + QStringLiteral("」？");
}

void NamingPresetBar::sync(const Recording* recording) {
    const NamingPresetLibrary& library = model_.presetLibrary();
    menuButton_->setLabel(fromUtf8(presetMenuLabel(library, recording)));
    // The menu stays usable without a recording, since choosing the default and removing presets
    // need none. Saving takes its fields from a recording and is disabled without one.
    sync::enabled(menuButton_, !library.presets.empty());
    sync::enabled(save_, recording != nullptr);
}

void NamingPresetBar::rebuildMenu() {
    // The submenus of the last opening go with their actions.
    for (QMenu* old : menu_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    menu_->clear();
    const NamingPresetLibrary& library = model_.presetLibrary();
    const bool hasRecording = model_.selected() != nullptr;

    menu_->addSection(QStringLiteral("套用到当前录音"));
    for (const NamingPreset& preset : library.presets) {
        QAction* apply = menu_->addAction(menuTitle(fromUtf8(preset.name)));
        apply->setEnabled(hasRecording);
        // Captured by value: the action keeps its own copy of the preset and does not depend on
        // the library's list staying unchanged while the menu is open.
        connect(apply, &QAction::triggered, this, [this, preset] { model_.apply(preset, false); });
    }
    // With a single recording this submenu would only repeat the entries above.
    if (model_.recordings().size() >= 2) {
        QMenu* all = menu_->addMenu(menuTitle(QStringLiteral("套用到全部录音"), QLatin1Char('A')));
        for (const NamingPreset& preset : library.presets) {
            QAction* apply = all->addAction(menuTitle(fromUtf8(preset.name)));
            connect(apply, &QAction::triggered, this, [this, preset] { model_.apply(preset, true); });
        }
    }
    menu_->addSeparator();
    QMenu* defaults = menu_->addMenu(menuTitle(QStringLiteral("新录音的默认预设"), QLatin1Char('D')));
    const QIcon check = checkmarkIcon(inkOf(this));
    QAction* none = defaults->addAction(QStringLiteral("无"));
    // "无" is checked only when no default is stored at all.
    markDefault(none, !library.defaultID.has_value(), check);
    connect(none, &QAction::triggered, this, [this] { model_.setDefaultPreset(std::nullopt); });
    for (const NamingPreset& preset : library.presets) {
        QAction* choice = defaults->addAction(menuTitle(fromUtf8(preset.name)));
        // A default naming no preset of the list checks nothing, not even "无".
        markDefault(choice, library.defaultID == preset.id, check);
        connect(choice, &QAction::triggered, this, [this, preset] { model_.setDefaultPreset(preset); });
    }
    QMenu* removal = menu_->addMenu(menuTitle(QStringLiteral("移除预设"), QLatin1Char('R')));
    for (const NamingPreset& preset : library.presets) {
        QAction* remove = removal->addAction(menuTitle(fromUtf8(preset.name)));
        connect(remove, &QAction::triggered, this, [this, preset] { confirmRemoval(preset); });
    }
}

void NamingPresetBar::confirmRemoval(const NamingPreset& preset) {
    // A second request is dropped while a box is on screen, so deletingPreset_ keeps naming the
    // preset that the box asks about.
    if (confirmation_) return;
    deletingPreset_ = preset;
    auto* box = new QMessageBox(this);
    box->setWindowTitle(QStringLiteral("Quenvale"));
    box->setTextFormat(Qt::PlainText);
    box->setText(removalTitle(preset.name));
    box->setIcon(QMessageBox::NoIcon);
    QPushButton* remove = box->addButton(QStringLiteral("移除预设"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Return does not remove: the safe answer is the default.
    box->setDefaultButton(cancel);
    // Escape, and closing the window, count as "取消".
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box reports the clicked button before it reports that it has finished, so the preset is
    // still held here; the handler below then clears it.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked == remove && deletingPreset_) model_.removePreset(*deletingPreset_);
    });
    // However it closes, nothing awaits removal any more.
    connect(box, &QDialog::finished, this, [this] { deletingPreset_.reset(); });
    confirmation_ = box;
    // Returns at once; the answer arrives through the two connections above, which must therefore
    // be made first.
    box->open();
}

void NamingPresetBar::openEditor() {
    // While an editor is open, another click changes nothing and what was typed in it is kept.
    if (editor_) return;
    // A fresh editor for every opening: its fields start anew.
    auto* editor = new PresetEditor(model_, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor_ = editor;
    editor->open();
}

void NamingPresetBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::bar));
}

}  // namespace quenvale
