/*
 * Draws the strip of cut tools and the undo button and ties them to the model. The table from
 * clipTools() drives everything: the constructor makes one button per entry, and tools_ uses the
 * same index, which sync and tool() rely on. A click only sends a command to the model; whether
 * buttons can be used is refreshed when sync brings the recording's new state.
 */
#include "Quenvale/cut/ClipTools.h"

#include <cmath>

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

QString ClipTool::toolTip() const { return withKeyText(help, key); }

QString ClipTool::accessibleName() const { return withKeyText(title, key); }

// Without a current segment every tool is off. With one, all work except the crossfade, which
// needs a neighbour: a single segment leaves that tool disabled and the other four enabled.
bool ClipTool::enabled(const std::vector<Segment>& segments, const Segment* active) const {
    if (!active) return false;
    return command != ClipCommand::crossfade || segments.size() >= 2;
}

// Built on the first call and kept for the life of the program, so references to entries stay
// valid. The order here is the order of the buttons; an added entry also needs the array sizes
// changed, here and in tools_.
const std::array<ClipTool, 5>& clipTools() {
    static const std::array<ClipTool, 5> tools{{
        {QStringLiteral("A"), QStringLiteral("前切"), ClipCommand::trimStart, QStringLiteral("移除当前段从起点到光标的内容")},
        {QStringLiteral("B"), QStringLiteral("分割"), ClipCommand::split, QStringLiteral("在光标处分成两段")},
        {QStringLiteral("S"), QStringLiteral("后切"), ClipCommand::trimEnd, QStringLiteral("移除当前段从光标到末尾的内容")},
        {QStringLiteral("F"), QStringLiteral("交叉淡化"), ClipCommand::crossfade,
         QStringLiteral("在最近的相邻切点重叠混合 10 毫秒，短段自动缩短")},
        {QStringLiteral("⌫"), QStringLiteral("删除"), ClipCommand::delete_, QStringLiteral("从输出清单移除选中片段")},
    }};
    return tools;
}

// A tool: its key in bold monospaced secondary text, then its title, inset 5, 22 high, on a
// surface.
class ClipTools::ToolButton : public KeyboardButton {
public:
    ToolButton(const ClipTool& tool, QWidget* parent) : KeyboardButton(parent), key_(tool.key) {
        setText(tool.title);
        setToolTip(tool.toolTip());
        setAccessibleName(tool.accessibleName());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFont(uiFont(11));
    }

    // Adds up the same advances and gaps that paintEvent steps through, so the two must change
    // together. A key of 6.6 and a title of 22 give 6.6 + 4 + 22 + 10 = 42.6, rounded up to 43.
    QSize sizeHint() const override {
        const double width = QFontMetricsF(keyFont()).horizontalAdvance(key_) + spacing +
                             QFontMetricsF(font()).horizontalAdvance(text()) + 2 * inset;
        return {int(std::ceil(width)), height};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double inset = 5;
    static constexpr double spacing = 4;
    static constexpr int height = 22;

protected:
    void paintEvent(QPaintEvent*) override {
        const Ink ink = inkOf(this);
        DisabledFade fade(this);
        QPainter painter(fade.device());
        const QRectF area(rect());
        paintSurfaceFill(painter, area, ink, std::nullopt);
        const QFontMetricsF keyMetrics(keyFont());
        double x = inset;
        painter.setFont(keyFont());
        painter.setPen(inkColor(ink, palette::secondaryText));
        // One extra unit of width keeps rounding from clipping the key; the title's position below
        // does not count it.
        painter.drawText(QRectF(x, 0, keyMetrics.horizontalAdvance(key_) + 1, area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, key_);
        x += keyMetrics.horizontalAdvance(key_) + spacing;
        painter.setFont(font());
        painter.setPen(inkColor(ink, palette::text));
        painter.drawText(QRectF(x, 0, area.width() - x, area.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         text());
        // Drawn last, so the border lies over the fill and the text.
        paintSurfaceBorder(painter, area, ink, false);
    }

private:
    static QFont keyFont() { return uiFont(11, FontWeight::bold, FontDesign::monospaced); }

    QString key_;
};

// A plain text button in the secondary text colour.
class ClipTools::TextButton : public KeyboardButton {
public:
    TextButton(const QString& text, QWidget* parent) : KeyboardButton(parent, FocusBorderShape::around) {
        setText(text);
        setFont(uiFont(11));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // Takes the tool buttons' height, so the undo button lines up with them in the row.
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2, ToolButton::height};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        DisabledFade fade(this);
        QPainter painter(fade.device());
        painter.setFont(font());
        painter.setPen(inkColor(inkOf(this), palette::secondaryText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

ClipTools::ClipTools(WorkspaceModel& model, QWidget* parent) : CutPaneView(model, accessible::editTools, parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(6);
    for (std::size_t i = 0; i < clipTools().size(); ++i) {
        const ClipTool& tool = clipTools()[i];
        // The rule goes in just before the delete tool, setting it apart from the others. It is
        // not in tools_, so the indices still match the table.
        if (tool.command == ClipCommand::delete_) {
            auto* rule = new Rule(true, this);
            rule->setFixedHeight(14);
            row->addWidget(rule, 0, Qt::AlignVCenter);
        }
        tools_[i] = new ToolButton(tool, this);
        // The command is captured by value, so the handler does not depend on the loop's local
        // reference. No segment is passed along: the model works out what the command applies to.
        connect(tools_[i], &QAbstractButton::clicked, this, [this, command = tool.command] { model_.edit(command); });
        row->addWidget(tools_[i]);
    }
    // The stretch takes up the spare width, keeping the tools at the left and undo at the right.
    row->addStretch(1);
    undo_ = new TextButton(undoTitle, this);
    undo_->setToolTip(undoHelp);
    connect(undo_, &QAbstractButton::clicked, this, [this] { model_.undoEdit(); });
    row->addWidget(undo_);
}

// Gives null for a command that has no entry in the table, so callers using other commands must
// check.
QAbstractButton* ClipTools::tool(ClipCommand command) const {
    for (std::size_t i = 0; i < clipTools().size(); ++i) {
        if (clipTools()[i].command == command) return tools_[i];
    }
    return nullptr;
}

QAbstractButton* ClipTools::undo() const { return undo_; }

void ClipTools::sync(const CutPaneUpdate& update) {
    for (std::size_t i = 0; i < clipTools().size(); ++i) {
        sync::enabled(tools_[i], clipTools()[i].enabled(update.segments, update.active));
    }
    // Undo depends on the recording's edit history alone, so it can be enabled while no segment is
    // current and all the tools are off.
    sync::enabled(undo_, update.recording.edits.canUndo());
}

// Fills the whole strip, margins included; the child buttons are painted afterwards, on top of it.
void ClipTools::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::bar));
}

}  // namespace quenvale
