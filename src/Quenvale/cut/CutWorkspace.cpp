/*
 * Builds the centre pane once, then brings it in line with the selected recording on each sync.
 * Clicks and typing go straight to the model; the widgets take their state back from the next
 * PaneUpdate. A sync runs header, parameter bar, then views, and that order matters because the
 * header step may create the start-time row which the views step fills. The free functions derive
 * texts and sizes from plain values, so they need no widget. The map between source frames and the
 * edited timeline is kept between syncs and shared with the views.
 */
#include "Quenvale/cut/CutWorkspace.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Quenvale/cut/ClipTools.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/PanelHeader.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/SegmentedSwitch.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Qt's default text format guesses at rich text, so a message containing markup could be rendered
// as such; plain text shows each character as it is.
QLabel* plainLabel(const QString& content, QWidget* parent, const QFont& font) {
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// A vertical rule 15 high with `space` on each side.
QWidget* spacedRule(int space, QWidget* parent) {
    // The rule sits in a holder because its margins are part of the layout: a space of 4 adds 8 to
    // the rule's own width. The fixed size policy keeps the holder from taking spare room in the
    // bar.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(space, 0, space, 0);
    row->setSpacing(0);
    auto* rule = new Rule(true, holder);
    rule->setFixedHeight(15);
    row->addWidget(rule, 0, Qt::AlignVCenter);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return holder;
}

QHBoxLayout* barRow(QWidget* holder) {
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return row;
}

}  // namespace

// ----- Derived values

const Segment* activeSegment(const std::vector<Segment>& segments, std::optional<std::int64_t> segmentIndex) {
    // The empty case must leave here: the last index would be -1, and std::clamp is undefined when
    // its upper bound is below its lower one. With three segments, index 7 gives the third and
    // index -1 the first. The result points into the caller's vector, so it lasts only as long as
    // that vector stays unchanged.
    if (!segmentIndex || segments.empty()) return nullptr;
    const auto last = std::int64_t(segments.size()) - 1;
    return &segments[std::size_t(std::clamp<std::int64_t>(*segmentIndex, 0, last))];
}

double waveformHeight(double paneHeight, std::int64_t channels) {
    const double k = channels <= 2 ? 0.33 : channels <= 4 ? 0.39 : 0.46;
    // For two channels, a pane 600 high gives 198, while one 400 high gives 132 and is raised to
    // 169. With six channels, a pane 1000 high gives 460 and is cut to 340.
    return std::clamp(paneHeight * k, 169.0, 340.0);
}

std::string kilohertzText(std::uint32_t sampleRate) {
    char digits[32];
    // std::to_chars ignores the locale, so the decimal sign is a point everywhere. Six significant
    // digits fit easily in the buffer, even with an exponent, so the error code is not read. 11025
    // gives "11.025" and 48000 gives "48".
    const auto end = std::to_chars(digits, digits + sizeof digits, double(sampleRate) / 1000.0,
                                   std::chars_format::general, 6).ptr;
    return std::string(digits, end) + " kHz";
}

FormatFacts formatFacts(const WaveFile& wave) {
    FormatFacts facts;
    const std::vector<std::string> tags = wave.metadataTags();
    facts.container = std::string(displayName(wave.container));
    if (std::find(tags.begin(), tags.end(), "bext") != tags.end()) facts.container += " / BWF";
    facts.channels = std::to_string(wave.format.channels) + " 声道";
    facts.sampleRate = kilohertzText(wave.format.sampleRate);
    facts.sampleFormat = std::to_string(wave.format.validBits) + "-bit " +
                         (wave.format.encoding == WaveFormat::Encoding::pcm ? "PCM" : "浮点");
    facts.bFormat = wave.format.isAmbisonicBFormat;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i > 0) facts.tags += " · ";
        facts.tags += tags[i];
    }
    return facts;
}

ParameterForm parameterForm(const Recording& recording) {
    // The mode is tested first, so a manual list that is still on the recording does not count
    // while it is copied whole. The last test is on the pointer and not on the size: a list that
    // exists but holds no segment still selects the manual form.
    if (recording.mode == RecordingMode::renameOnly) return ParameterForm::wholeFile;
    return recording.edits.manualSegments() ? ParameterForm::manual : ParameterForm::automatic;
}

bool editedTimeline(const Recording& recording) { return parameterForm(recording) == ParameterForm::manual; }

std::string wholeFileNotice(const Recording& recording, bool hasCover) {
    if (recording.edits.startOverride()) return "保留整条音频，写入新时间码";
    if (hasCover) return "保留整条音频，嵌入批次封面";
    return "按新文件名复制原录音";
}

// ----- Number field

class NumberField::Surface : public QuenvaleSurface {
public:
    using QuenvaleSurface::QuenvaleSurface;
};

NumberField::NumberField(const QString& title, QWidget* parent)
    : QWidget(parent), surface_(new Surface(this)), edit_(new QLineEdit(surface_)) {
    // The size is fixed, so surface and field are placed by hand over the same rectangle and need
    // no layout. The field is a child of the surface and therefore paints on top of it.
    setFixedSize(fieldWidth, fieldHeight);
    surface_->setGeometry(0, 0, fieldWidth, fieldHeight);
    edit_->setGeometry(0, 0, fieldWidth, fieldHeight);
    edit_->setFrame(false);
    edit_->setAlignment(Qt::AlignCenter);
    edit_->setTextMargins(2, 0, 2, 0);
    edit_->setFont(uiFont(12));
    edit_->setAccessibleName(title);
    // The surface shows through: the field draws no fill of its own.
    QPalette clear = edit_->palette();
    // Each colour group has its own Base colour. Leaving one out would bring back an opaque fill
    // when the window is inactive or the field disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        clear.setColor(g, QPalette::Base, Qt::transparent);
    edit_->setPalette(clear);
    edit_->setAutoFillBackground(false);
    edit_->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so text coming from the model
    // through setModelText is not sent back to it.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& typed) { Q_EMIT edited(typed.toStdString()); });
}

bool NumberField::focused() const { return surface_->focused(); }

void NumberField::setModelText(const std::string& modelText) {
    const QString shown = QString::fromStdString(modelText);
    // setText also drops the selection and the undo history, which is one more reason not to set
    // text that is already there.
    if (edit_->text() != shown) edit_->setText(shown);
}

// The focus events belong to the inner line edit, not to this widget, so they are watched from
// here to switch the surface's border. The event is passed to the base class and not consumed;
// otherwise the line edit would never see its own focus change.
bool NumberField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::FocusIn) surface_->setFocused(true);
        if (event->type() == QEvent::FocusOut) surface_->setFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

// ----- The pane

CutWorkspace::CutWorkspace(WorkspaceModel& model, QWidget* parent) : Pane(model, accessible::cutWorkspace, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildHeader(column);
    column->addWidget(new Rule(false, this));
    buildParameterBar(column);
    column->addWidget(new Rule(false, this));

    // Starts empty and hidden; syncParameters shows it when a plan has failed.
    problem_ = plainLabel(QString(), this, uiFont(12));
    problem_->setAccessibleName(QString::fromUtf8(accessible::planProblem));
    problem_->setWordWrap(true);
    problem_->setContentsMargins(13, 4, 13, 4);
    problem_->hide();
    column->addWidget(problem_);

    wave_ = makeWaveTimeline(model_, this);
    // The vertical policy is fixed because sizeWaveform sets the height from the pane's height and
    // the channel count.
    wave_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(wave_);
    column->addWidget(new Rule(false, this));
    transport_ = makeTransport(model_, this);
    column->addWidget(transport_);
    column->addWidget(new Rule(false, this));

    // Holds the place of the edit tools between transport and output list. syncViews puts the
    // tools in and takes them out, and an empty layout takes no height.
    toolsSlot_ = new QVBoxLayout;
    toolsSlot_->setContentsMargins(0, 0, 0, 0);
    toolsSlot_->setSpacing(0);
    column->addLayout(toolsSlot_);

    auto* trailing = new QWidget(this);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    outputCount_ = new QLabel(trailing);
    outputCount_->setTextFormat(Qt::PlainText);
    outputCount_->setAccessibleName(QString::fromUtf8(accessible::outputCount));
    caption_ = new QLabel(trailing);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setAccessibleName(QString::fromUtf8(accessible::timingCaption));
    trailingRow->addWidget(outputCount_);
    trailingRow->addWidget(caption_);
    column->addWidget(new PanelHeader(QStringLiteral("输出清单"), trailing, this));

    table_ = makeSegmentTable(model_, this);
    // The only stretch in the column: the table takes the height that the other rows leave.
    column->addWidget(table_, 1);
}

CutWorkspace::~CutWorkspace() = default;

void CutWorkspace::buildHeader(QVBoxLayout* column) {
    // The start-time row is not built here, since it belongs to one file. headerColumn_ is kept so
    // that syncHeader can append the row below the facts.
    auto* header = new QWidget(this);
    headerColumn_ = new QVBoxLayout(header);
    headerColumn_->setContentsMargins(13, 9, 13, 9);
    headerColumn_->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(12);
    title_ = new ElidedLabel(Qt::ElideMiddle, header);
    title_->setFont(uiFont(19, FontWeight::semibold));
    title_->setAccessibleName(QString::fromUtf8(accessible::recordingTitle));
    titleRow->addWidget(title_, 1);
    // Segment 0 is splitting and segment 1 the renamed copy. The tooltips, the click handlers and
    // the select call in syncHeader all rely on this order.
    mode_ = SegmentedSwitch::fixed({QStringLiteral("分段"), QStringLiteral("改名副本")}, QSize(53, 24), header);
    mode_->setAccessibleName(QString::fromUtf8(accessible::modeSwitch));
    mode_->segment(0)->setToolTip(splitHelp);
    mode_->segment(1)->setToolTip(renameOnlyHelp);
    connect(mode_->segment(0), &QAbstractButton::clicked, this, [this] { model_.setMode(RecordingMode::split); });
    connect(mode_->segment(1), &QAbstractButton::clicked, this, [this] { model_.setMode(RecordingMode::renameOnly); });
    titleRow->addWidget(mode_);
    headerColumn_->addLayout(titleRow);

    facts_ = new QWidget(header);
    facts_->setAccessibleName(QString::fromUtf8(accessible::formatFacts));
    auto* factsRow = barRow(facts_);
    const QFont factsFont = uiFont(11);
    container_ = plainLabel(QString(), facts_, factsFont);
    channels_ = plainLabel(QString(), facts_, factsFont);
    rate_ = plainLabel(QString(), facts_, factsFont);
    sampleFormat_ = plainLabel(QString(), facts_, factsFont);
    bFormat_ = plainLabel(QStringLiteral("B-format"), facts_, factsFont);
    for (QLabel* label : {container_, channels_, rate_, sampleFormat_, bFormat_}) factsRow->addWidget(label);
    factsRow->addStretch(1);
    headerColumn_->addWidget(facts_);
    column->addWidget(header);
}

void CutWorkspace::buildParameterBar(QVBoxLayout* column) {
    // The three forms share one row, each with the same stretch. syncParameters shows one at a
    // time, and that one fills the bar.
    parameters_ = new QWidget(this);
    parameters_->setAccessibleName(QString::fromUtf8(accessible::parameterBar));
    parameters_->setFixedHeight(37);
    parameters_->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(parameters_);
    bar->setContentsMargins(13, 0, 13, 0);
    bar->setSpacing(0);
    const QFont font = uiFont(12);
    const QFont bold = uiFont(12, FontWeight::semibold);

    // Form A: a manual list.
    manual_ = new QWidget(parameters_);
    auto* a = barRow(manual_);
    manualTitle_ = plainLabel(QStringLiteral("手动剪辑"), manual_, bold);
    manualCount_ = plainLabel(QString(), manual_, font);
    a->addWidget(manualTitle_);
    a->addWidget(manualCount_);
    a->addStretch(1);
    reset_ = new QuenvaleButton(resetTitle, manual_);
    reset_->setToolTip(resetHelp);
    connect(reset_, &QAbstractButton::clicked, this, [this] { model_.resetCuts(); });
    a->addWidget(reset_);
    bar->addWidget(manual_, 1);

    // Form B: the automatic settings.
    automatic_ = new QWidget(parameters_);
    auto* b = barRow(automatic_);
    b->addWidget(plainLabel(QStringLiteral("每段"), automatic_, font));
    target_ = new NumberField(QString::fromUtf8(accessible::targetField), automatic_);
    connect(target_, &NumberField::edited, this, [this](const std::string& typed) { model_.setTarget(typed); });
    b->addWidget(target_);
    unit_ = new QComboBox(automatic_);
    unit_->setAccessibleName(QString::fromUtf8(accessible::unitMenu));
    unit_->setFont(uiFont(11));
    unit_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // No focus from a click: keys keep reaching the window.
    unit_->setFocusPolicy(Qt::TabFocus);
    openOnReturn(unit_);
    // Items are added in the order of allDurationUnits, so an item's index is also its index in
    // that array. The handler below and syncParameters both depend on this.
    for (DurationUnit unit : allDurationUnits) unit_->addItem(text(std::string(rawValue(unit))));
    // activated reports a choice made by the user and is not emitted by setCurrentIndex, so a sync
    // cannot call setTargetUnit through it. The range check guards the array access.
    connect(unit_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(allDurationUnits.size())) model_.setTargetUnit(allDurationUnits[std::size_t(index)]);
    });
    b->addWidget(unit_);
    b->addWidget(spacedRule(4, automatic_));
    b->addWidget(plainLabel(QStringLiteral("尾段短于"), automatic_, font));
    tail_ = new NumberField(QString::fromUtf8(accessible::tailField), automatic_);
    connect(tail_, &NumberField::edited, this, [this](const std::string& typed) { model_.setTail(typed); });
    b->addWidget(tail_);
    tailEnd_ = plainLabel(QStringLiteral("秒并入前段"), automatic_, font);
    tailEnd_->setToolTip(tailHelp);
    b->addWidget(tailEnd_);
    b->addStretch(1);
    bar->addWidget(automatic_, 1);

    // Form C: a whole-file copy.
    wholeFile_ = new QWidget(parameters_);
    auto* c = barRow(wholeFile_);
    wholeFileTitle_ = plainLabel(QStringLiteral("整条输出"), wholeFile_, bold);
    c->addWidget(wholeFileTitle_);
    c->addWidget(spacedRule(3, wholeFile_));
    notice_ = plainLabel(QString(), wholeFile_, font);
    c->addWidget(notice_);
    c->addStretch(1);
    bar->addWidget(wholeFile_, 1);

    // Leaves the automatic form as the one visible until the first sync chooses.
    manual_->hide();
    wholeFile_->hide();
    column->addWidget(parameters_);
}

void CutWorkspace::recolour(Ink ink) {
    // Colours depend on the ink alone, so an unchanged ink ends here. The optional starts empty,
    // which makes the first sync colour the widgets.
    if (colouredFor_ == ink) return;
    colouredFor_ = ink;
    const QColor secondary = inkColor(ink, palette::secondaryText);
    for (QLabel* label : {container_, channels_, rate_, sampleFormat_, bFormat_, manualCount_, tailEnd_, notice_, outputCount_})
        sync::foreground(label, secondary);
    sync::foreground(problem_, inkColor(ink, palette::problem));
    sync::background(parameters_, inkColor(ink, palette::bar));
}

void CutWorkspace::syncHeader(const Recording& recording) {
    const WaveFile& wave = recording.wave;
    sync::text(title_, text(wave.url.filename().string()));
    sync::toolTip(title_, text(wave.url.string()));
    mode_->select(recording.mode == RecordingMode::split ? 0 : 1);

    const FormatFacts facts = formatFacts(wave);
    sync::text(container_, text(facts.container));
    sync::text(channels_, text(facts.channels));
    sync::text(rate_, text(facts.sampleRate));
    sync::text(sampleFormat_, text(facts.sampleFormat));
    sync::visible(bFormat_, facts.bFormat);
    sync::toolTip(facts_, text(facts.tags));

    // The start-time row starts afresh for another recording: its editor belongs to one file.
    if (clockFor_ != wave.url) {
        // An empty clockFor_ differs from every path, so the first sync gets here with no old row
        // to remove. A file whose path changed also gets a new row. The old one leaves the layout
        // before the new one is appended, so the column never lays out both.
        if (clock_) {
            headerColumn_->removeWidget(clock_);
            discardLater(clock_);
        }
        // The layout's parent widget is the header made in buildHeader, which becomes the owner of
        // the new row.
        clock_ = makeClockRow(model_, headerColumn_->parentWidget());
        headerColumn_->addWidget(clock_);
        clockFor_ = wave.url;
    }
}

void CutWorkspace::syncParameters(const PaneUpdate& update, const Recording& recording) {
    const WorkspaceModel& model = update.model;
    const ParameterForm form = parameterForm(recording);
    sync::visible(manual_, form == ParameterForm::manual);
    sync::visible(automatic_, form == ParameterForm::automatic);
    sync::visible(wholeFile_, form == ParameterForm::wholeFile);
    switch (form) {
        case ParameterForm::manual:
            // The pointer needs no check: parameterForm gives the manual form only when the list
            // exists.
            sync::text(manualCount_, QString::number(recording.edits.manualSegments()->size()) + QStringLiteral(" 段"));
            break;
        case ParameterForm::automatic: {
            // The fields are refreshed only while their form shows. Under another form they keep
            // their old text, and the sync that brings the form back updates them.
            target_->setModelText(model.target());
            tail_->setModelText(model.tail());
            const int unit = int(std::find(allDurationUnits.begin(), allDurationUnits.end(), model.targetUnit()) -
                                 allDurationUnits.begin());
            if (unit_->currentIndex() != unit) {
                // Keeps a change that came from the model from being announced as
                // currentIndexChanged.
                const QSignalBlocker block(unit_);
                unit_->setCurrentIndex(unit);
            }
            break;
        }
        case ParameterForm::wholeFile:
            sync::text(notice_, text(wholeFileNotice(recording, model.batchArtwork().has_value())));
            break;
    }

    const std::optional<SegmentPlan>& plan = update.selection.plan;
    // No plan at all is not a failure: the label stays hidden. The failure text is read only once
    // ok() has returned false.
    const bool failed = plan && !plan->ok();
    sync::visible(problem_, failed);
    if (failed) sync::text(problem_, text(*plan->failure));
}

void CutWorkspace::syncViews(const PaneUpdate& update, const Recording& recording) {
    const std::vector<Segment>& segments = update.selection.list();
    // The map depends on the list and the file's length only. A manual list never changes where it
    // is (an edit puts a new one in its place), so its address tells whether the map still holds:
    // other changes of the recording (a name typed, a start set) do not walk the list again.
    const SegmentList mapped = recording.mode == RecordingMode::split ? recording.edits.manualSegments() : nullptr;
    const std::uint64_t frames = recording.wave.frameCount;
    if (!timeline_ || timelineList_ != mapped || timelineFrames_ != frames) {
        // Without a mapped list, which includes a whole-file copy that still has manual cuts, the
        // map covers the file's full length. A new object is made instead of changing the old one,
        // because views may still hold the previous map from an earlier sync.
        timeline_ = mapped ? std::make_shared<const AuditionPlan>(*mapped, 0, frames)
                           : std::make_shared<const AuditionPlan>(frames, std::nullopt);
        // Storing the list itself, and not a bare address, keeps it alive. A new list therefore
        // cannot take the old one's address and pass for it in the comparison above.
        timelineList_ = mapped;
        timelineFrames_ = frames;
    }
    const Segment* active = activeSegment(segments, update.model.segmentIndex());
    // Copied because the pointer leads into the model's list, which may be replaced before
    // active() is next called.
    active_ = active ? std::optional<Segment>(*active) : std::nullopt;
    const bool edited = editedTimeline(recording);

    // The edit tools exist for a recording cut into segments only.
    const bool split = recording.mode == RecordingMode::split;
    // Created before the loop below, so new tools are synced in the same pass that adds them.
    if (split && !tools_) {
        tools_ = new ClipTools(model_, this);
        toolsRule_ = new Rule(false, this);
        toolsSlot_->addWidget(tools_);
        toolsSlot_->addWidget(toolsRule_);
    } else if (!split && tools_) {
        discardLater(tools_);
        discardLater(toolsRule_);
        // Cleared so that the loop below skips the tools, clipTools() returns null and the next
        // split recording gets new ones.
        tools_ = nullptr;
        toolsRule_ = nullptr;
    }

    sync::text(outputCount_, QString::number(segments.size()) + QStringLiteral(" 个文件"));
    sync::text(caption_, edited ? editedCaption : sourceCaption);

    // Most fields refer to this call's values, so a view must not keep the struct. The last two
    // are the shared forms of the list and the map, for views that need them later.
    const CutPaneUpdate cut{update.model, update.changes, update.ink, recording, segments, active, *timeline_, edited,
                            update.selection.segments, timeline_};
    // The cast gives the braced list a single element type, as tools_ has its own class. tools_ is
    // null for a whole-file copy, hence the check in the loop.
    for (CutPaneView* view : {clock_, wave_, transport_, static_cast<CutPaneView*>(tools_), table_}) {
        if (view) view->sync(cut);
    }
}

void CutWorkspace::sync(const PaneUpdate& update) {
    const Recording* recording = update.selection.recording;
    // With no recording selected the widgets keep their last state. timeline_ is first set further
    // on, so timeline() may be called only after a sync that had a recording.
    if (!recording) return;
    recolour(update.ink);
    // The waveform's height depends on two things: a new channel count is handled here, a new pane
    // height in resizeEvent. A resize before the first sync uses the initial two channels.
    if (waveChannels_ != recording->wave.format.channels) {
        waveChannels_ = recording->wave.format.channels;
        sizeWaveform();
    }
    syncHeader(*recording);
    syncParameters(update, *recording);
    syncViews(update, *recording);
}

// Rounded to the nearest whole pixel: a stereo file in a pane 500 high gives 165, raised to 169,
// and one 800 high gives 264.
void CutWorkspace::sizeWaveform() { sync::fixedHeight(wave_, int(std::lround(waveformHeight(height(), waveChannels_)))); }

void CutWorkspace::resizeEvent(QResizeEvent* event) {
    Pane::resizeEvent(event);
    sizeWaveform();
}

}  // namespace quenvale
