/*
 * Shows the output name one segment will get and lets the user replace it with a custom one, or
 * shows a placeholder with a reason instead. Sync copies the recording's naming fields, custom
 * names and segment into the preview, and the draft, the shown name and the buttons work from
 * those copies. Saving and restoring hand the change to the model, and the name view is rewritten
 * by the next sync. Two flags, one for an open editor and one for a name that could be built,
 * decide which widgets are visible. The editor field sets its own height from the lines its
 * document lays out.
 */
#include "Quenvale/naming/SegmentNamePreview.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/TextButton.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/look/WrappingText.h"
#include "Quenvale/naming/NamingNames.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Plain format is set explicitly because labels otherwise guess the format, and a name or error
// text that looks like markup would be rendered as rich text.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The editor's text as typed. The document keeps a typed line break as a paragraph or line
// separator, which the file-name rule would not see as one: it becomes "\n" again, which it refuses.
std::string typedText(const QPlainTextEdit* editor) {
    // The raw text keeps no-break spaces, which toPlainText() would turn into ordinary ones, so
    // the model gets the characters that were typed.
    QString text = editor->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

}  // namespace

// Building a name can throw, for instance while fields are incomplete, so the fallback gives the
// editor a usable start. With source "take.wav" the draft is "take" for a count of 1, and "take_"
// plus the segment's number for a larger count.
std::string segmentNameDraft(const SegmentNames& names, const Segment& part, std::int64_t count,
                             const std::filesystem::path& source, const UCSNaming& naming, const UCSCatalogue& catalogue) {
    try {
        return text::splitFileName(names.resolved(part, count, source, naming, catalogue)).stem;
    } catch (const std::exception&) {
        const std::string stem = text::splitFileName(source.filename().string()).stem;
        return count == 1 ? stem : stem + "_" + UCSNaming::number(part.index, count);
    }
}

// The total is written as the number of the last segment, index count - 1, so both halves pass
// through the same formatting and the last segment shows the same number twice.
std::string segmentCounter(std::int64_t index, std::int64_t count) {
    return UCSNaming::number(index, count) + " / " + UCSNaming::number(count - 1, count);
}

GrowingTextField::GrowingTextField(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without a document margin, the summed line heights are the full height of the text, which
    // fitHeight() relies on.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    showSurfaceThrough(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Covers changes of the text; a changed width, which wraps the same text differently, is
    // covered by resizeEvent().
    connect(document(), &QTextDocument::contentsChanged, this, &GrowingTextField::fitHeight);
    fitHeight();
}

// Returns one entry per visual line, not per paragraph: a paragraph wrapped onto three lines
// followed by a short one gives four entries.
std::vector<double> GrowingTextField::lineHeights() const {
    // The lines as the document itself lays them out: its wrap width, and the height of each line
    // from the fonts that draw it (a line of Chinese is as high as the CJK face makes it).
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    std::vector<double> heights;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);  // lays the block out if it is not yet
        const QTextLayout* lines = block.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) heights.push_back(lines->lineAt(i).height());
    }
    return heights;
}

int GrowingTextField::lineCount() const { return std::max<int>(1, int(lineHeights().size())); }

// Fixes the height to that of the first lines, at least two and at most six. Missing lines are
// padded with the height of the last line, or the font's height if nothing is laid out; lines past
// the sixth are cut from the sum and reached by scrolling.
void GrowingTextField::fitHeight() {
    std::vector<double> heights = lineHeights();
    const double lineHeight = heights.empty() ? QFontMetricsF(font()).height() : heights.back();
    heights.resize(std::size_t(std::clamp(int(heights.size()), minimumLines, maximumLines)), lineHeight);
    double text = 0;
    for (double h : heights) text += h;
    // QPlainTextEdit counts a line as shown only when one pixel of the viewport is left below it.
    const QMargins margins = contentsMargins();
    // The sum is rounded up so that no line loses a fraction of a pixel: two lines of 17.4 give
    // 34.8, hence 35, and 36 with the spare pixel, before margins and frame.
    const int height = int(std::ceil(text)) + 1 + margins.top() + margins.bottom() + 2 * frameWidth();
    // Setting the height causes another resize event, which calls this method again; the
    // comparison ends that loop. The minimum is compared too, since the height may match by chance
    // before it has been fixed.
    if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
}

void GrowingTextField::resizeEvent(QResizeEvent* event) {
    // The base class must go first: it lays the text out again for the new width, and the
    // measurement needs those new lines.
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

// Builds every widget once, for both the reading and the editing state; later calls just change
// texts, colours and visibility. showState() comes last because it touches widgets from all parts
// of the layout.
SegmentNamePreview::SegmentNamePreview(WorkspaceModel& model, const UCSCatalogue& catalogue, QWidget* parent)
    : QWidget(parent), model_(model), catalogue_(catalogue) {
    setAccessibleName(QString::fromUtf8(names::segmentNamePreview));
    setMinimumHeight(68);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 12, 13, 12);
    column->setSpacing(7);
    column->setAlignment(Qt::AlignTop);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    header->addWidget(plainLabel(QStringLiteral("文件名预览"), uiFont(13, FontWeight::semibold), this));
    counter_ = plainLabel(QString(), uiFont(10, FontWeight::regular, FontDesign::monospaced), this);
    counter_->setAccessibleName(QString::fromUtf8(names::segmentCounter));
    header->addWidget(counter_);
    header->addStretch(1);
    edit_ = new TextButton(QStringLiteral("编辑本段"), 12, FontWeight::medium, palette::text, this);
    header->addWidget(edit_);
    column->addLayout(header);

    name_ = new WrappingText(13, palette::text, this);
    name_->setAccessibleName(QString::fromUtf8(names::outputName));
    column->addWidget(name_);
    nameProblem_ = plainLabel(QString(), uiFont(12), this);
    nameProblem_->setWordWrap(true);
    column->addWidget(nameProblem_);
    restore_ = new TextButton(QStringLiteral("恢复自动命名"), 11, FontWeight::regular, palette::secondaryText, this);
    column->addWidget(restore_, 0, Qt::AlignLeft);

    editorSurface_ = new QuenvaleSurface(this);
    auto* inside = new QHBoxLayout(editorSurface_);
    inside->setContentsMargins(6, 6, 6, 6);
    editor_ = new GrowingTextField(editorSurface_);
    editor_->setFont(uiFont(13));
    editor_->setPlaceholderText(QStringLiteral("本段文件名"));
    editor_->setAccessibleName(QString::fromUtf8(names::segmentNameEditor));
    inside->addWidget(editor_);
    editorSurface_->showFocusOf(editor_);
    column->addWidget(editorSurface_);
    editorProblem_ = plainLabel(QString(), uiFont(11), this);
    editorProblem_->setWordWrap(true);
    column->addWidget(editorProblem_);
    editorBox_ = new QWidget(this);
    auto* row = new QHBoxLayout(editorBox_);
    row->setContentsMargins(0, 0, 0, 0);
    extension_ = plainLabel(QString(), uiFont(12, FontWeight::regular, FontDesign::monospaced), editorBox_);
    row->addWidget(extension_);
    row->addStretch(1);
    cancel_ = new QuenvaleButton(QStringLiteral("取消"), editorBox_);
    row->addWidget(cancel_);
    save_ = new QuenvaleButton(QStringLiteral("保存本段"), editorBox_);
    row->addWidget(save_);
    column->addWidget(editorBox_);

    connect(edit_, &QAbstractButton::clicked, this, &SegmentNamePreview::openEditor);
    // Cancelling leaves the typed text in the hidden field, which is harmless to the next edit
    // because openEditor() writes a fresh draft.
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        editing_ = false;
        showState();
    });
    connect(save_, &QAbstractButton::clicked, this, &SegmentNamePreview::saveName);
    connect(restore_, &QAbstractButton::clicked, this, &SegmentNamePreview::restoreName);
    editorProblem_->hide();
    showState();
}

// Can run while the editor is open: it refreshes the copies and labels but leaves the typed text
// and the editing flag alone. The copies must be taken before the name is resolved, since that
// reads them.
void SegmentNamePreview::sync(const Recording& recording, const Segment& part, std::int64_t count, Ink ink) {
    url_ = recording.id();
    naming_ = recording.naming;
    segmentNames_ = recording.segmentNames;
    part_ = part;
    count_ = count;

    sync::visible(counter_, count >= 2);
    if (count >= 2) sync::text(counter_, fromUtf8(segmentCounter(part.index, count)));
    sync::foreground(counter_, inkColor(ink, palette::mutedText));
    try {
        // If resolving throws, the old text stays in the name view, and the cleared flag makes
        // showState() hide it in favour of the reason.
        name_->setText(fromUtf8(segmentNames_.resolved(part_, count_, url_, naming_, catalogue_)));
        resolved_ = true;
    } catch (const std::exception&) {
        // The name's own error is not shown here: only whether a category is missing.
        const bool category = naming_.hasCategory(catalogue_);
        sync::text(nameProblem_, category ? tooLong : chooseCategory);
        sync::foreground(nameProblem_, inkColor(ink, category ? palette::problem : palette::mutedText));
        resolved_ = false;
    }
    // Shown beside the editor because the draft leaves the extension out.
    sync::text(extension_, QStringLiteral(".") + fromUtf8(UCSNaming::fileExtension(url_)));
    sync::foreground(extension_, inkColor(ink, palette::mutedText));
    sync::foreground(editorProblem_, inkColor(ink, palette::problem));
    showState();
}

// Derives visibility from the editing flag, the resolved flag and the copied custom names, so call
// it after changing any of them. The name and its problem exclude each other, and both give way to
// the editor.
void SegmentNamePreview::showState() {
    sync::visible(edit_, !editing_);
    sync::visible(name_, !editing_ && resolved_);
    sync::visible(nameProblem_, !editing_ && !resolved_);
    sync::visible(restore_, !editing_ && segmentNames_.customName(part_).has_value());
    sync::visible(editorSurface_, editing_);
    sync::visible(editorBox_, editing_);
    // Hides the message but does not show it: while editing, a failed save's message has to
    // survive a sync.
    if (!editing_) sync::visible(editorProblem_, false);
}

// The draft comes from the copies of the last sync. Any message of an earlier attempt is cleared,
// and focus is given last, when the field is already visible.
void SegmentNamePreview::openEditor() {
    const std::string draft = segmentNameDraft(segmentNames_, part_, count_, url_, naming_, catalogue_);
    editor_->setPlainText(fromUtf8(draft));
    editor_->moveCursor(QTextCursor::End);
    editorProblem_->clear();
    sync::visible(editorProblem_, false);
    editing_ = true;
    showState();
    editor_->setFocus(Qt::OtherFocusReason);
}

// If the model throws, the method returns with the editor still open, so the user can correct the
// text under the message. The editor closes after a successful call.
void SegmentNamePreview::saveName() {
    try {
        // Exactly as typed: the model trims, adds the extension and checks the name.
        model_.setSegmentName(typedText(editor_), part_, url_);
    } catch (const std::exception& error) {
        editorProblem_->setText(QString::fromStdString(describe(error)));
        sync::visible(editorProblem_, true);
        return;
    }
    editing_ = false;
    showState();
}

// Passing no name removes the custom one. A failure goes to the model's alert, since the editor's
// own message is hidden while the restore button can be clicked.
void SegmentNamePreview::restoreName() {
    try {
        model_.setSegmentName(std::nullopt, part_, url_);
    } catch (const std::exception& error) {
        model_.setAlert(describe(error));
    }
}

void SegmentNamePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::inset));
}

// Uses the same minimum height, heading and background as the preview whose place it takes.
NamePreviewPlaceholder::NamePreviewPlaceholder(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(68);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 13, 13, 13);
    column->setSpacing(7);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(plainLabel(QStringLiteral("文件名预览"), uiFont(13, FontWeight::semibold), this));
    reason_ = plainLabel(QString(), uiFont(12), this);
    reason_->setWordWrap(true);
    column->addWidget(reason_);
}

void NamePreviewPlaceholder::setReason(const QString& reason, Ink ink) {
    sync::text(reason_, reason);
    sync::foreground(reason_, inkColor(ink, palette::mutedText));
}

QString NamePreviewPlaceholder::reason() const { return reason_->text(); }

void NamePreviewPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::inset));
}

// The order of the tests matters: a rename-only recording gets the segment-settings reason even if
// it has manual segments, and a null recording must be ruled out before its fields are read.
QString placeholderReason(const Recording* recording) {
    if (!recording) return QStringLiteral("导入录音后可预览");
    if (recording->mode == RecordingMode::renameOnly) return QStringLiteral("请检查分段参数");
    if (recording->edits.manualSegments()) return QStringLiteral("请选择保留的片段");
    return QStringLiteral("请检查分段参数");
}

}  // namespace quenvale
