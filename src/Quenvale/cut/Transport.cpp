/*
 * Runs the audition bar as a two-way link between its controls and the model. State comes in
 * through sync, which stores the file, timeline, segment list and active segment and then brings
 * each control up to date. Clicks go out through lambdas that read this stored state and call the
 * model or its player, so they do nothing until a first sync has supplied it. Between syncs, a
 * subscription to the player's frame refreshes the position alone.
 */
#include "Quenvale/cut/Transport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Symbols.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

namespace {

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The play/pause button: a 32 × 24 field of the emphasis colour with the theme's corners, its
// glyph in white, a small white spinner in its place while the audition prepares.
class Transport::PlayButton : public KeyboardButton {
public:
    explicit PlayButton(QWidget* parent)
        : KeyboardButton(parent, FocusBorderShape::darkSurface), spinner_(new ActivityIndicator(12, this)) {
        setFixedSize(32, 24);
        QPalette white = spinner_->palette();
        // Every colour group is set, so the spinner stays white when the button is disabled or its
        // window is inactive.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            white.setColor(g, QPalette::WindowText, Qt::white);
        spinner_->setPalette(white);
        // No layout manages the spinner, so it is centred by hand, after setFixedSize has given
        // the button its final size: a spinner 12 by 12 lands at x 10, y 6.
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
        spinner_->hide();
    }

    void setFace(const PlayButtonFace& face) {
        sync::visible(spinner_, face.glyph == PlayGlyph::spinner);
        sync::accessibleName(this, fromStd(face.accessibleName));
        sync::toolTip(this, withKeyText(fromStd(face.help), fromStd(playKeyText)));
        // Only the glyph affects what paintEvent draws, so a sync that brings the same glyph asks
        // for no repaint here.
        if (glyph_ != face.glyph) {
            glyph_ = face.glyph;
            update();
        }
    }
    PlayGlyph glyph() const { return glyph_; }
    ActivityIndicator* spinner() const { return spinner_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const Ink ink = inkOf(this);
        // The fade is declared before the painter that draws on its device, so the painter is
        // destroyed first and has finished drawing when the fade's destructor runs.
        DisabledFade fade(this);
        QPainter painter(fade.device());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(inkColor(ink, palette::emphasis));
        painter.drawRoundedRect(QRectF(rect()), radius(ink), radius(ink));
        // The spinner is a child widget that draws itself over the field, so a symbol painted here
        // would show beneath it.
        if (glyph_ == PlayGlyph::spinner) return;
        paintSymbol(painter, glyph_ == PlayGlyph::pause ? Symbol::pause : Symbol::play, QRectF(rect()), 11, true, Qt::white);
    }

private:
    ActivityIndicator* spinner_;
    PlayGlyph glyph_ = PlayGlyph::play;
};

Transport::Transport(WorkspaceModel& model, QWidget* parent) : CutPaneView(model, accessible::transport, parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(uiFont(12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(8);

    play_ = new PlayButton(this);
    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (wave_) model_.togglePlayback(*wave_);
    });
    row->addWidget(play_);

    position_ = new QLabel(this);
    position_->setTextFormat(Qt::PlainText);
    position_->setAccessibleName(QString::fromUtf8(accessible::playPosition));
    position_->setFont(uiFont(13, FontWeight::semibold, FontDesign::monospaced));
    position_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(position_);

    auto* divider = new QWidget(this);
    auto* dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(3, 0, 3, 0);
    auto* rule = new Rule(true, divider);
    rule->setFixedHeight(16);
    dividerRow->addWidget(rule, 0, Qt::AlignVCenter);
    divider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(divider);

    hearSegment_ = new QuenvaleButton(hearSegmentTitle, this);
    connect(hearSegment_, &QAbstractButton::clicked, this, [this] {
        if (!wave_ || !active_) return;
        // A copy, because active_ is replaced by every sync, and one set off by setSegmentIndex
        // must not change what is played. The list passed to play holds this segment alone,
        // bounded by its own first and end frames.
        const Segment segment = *active_;
        model_.setSegmentIndex(segment.index);
        model_.player().play(*wave_, {segment}, segment.frames.lower, segment.frames.upper, model_.monitor());
    });
    row->addWidget(hearSegment_);

    hearCut_ = new QuenvaleButton(hearCutTitle, this);
    hearCut_->setToolTip(hearCutHelp);
    connect(hearCut_, &QAbstractButton::clicked, this, [this] {
        if (!wave_ || !segments_) return;
        // The active segment goes in as a pointer, null when there is none; hearCutFrame then
        // returns no frame and the click has no effect.
        if (const std::optional<std::uint64_t> cut = hearCutFrame(*segments_, active_ ? &*active_ : nullptr))
            model_.hearCut(*cut, *wave_);
    });
    row->addWidget(hearCut_);

    // Takes up the spare width, which keeps the playback controls at the left and the problem,
    // caption and monitor picker at the right.
    row->addSpacerItem(new QSpacerItem(3, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    problem_ = new ElidedLabel(Qt::ElideRight, this);
    problem_->setAccessibleName(QString::fromUtf8(accessible::playProblem));
    problem_->hide();
    row->addWidget(problem_);

    caption_ = new QLabel(monitorCaption, this);
    caption_->setTextFormat(Qt::PlainText);
    row->addWidget(caption_);

    monitor_ = new QComboBox(this);
    monitor_->setAccessibleName(QString::fromUtf8(accessible::monitorPicker));
    monitor_->setFont(uiFont(11));
    monitor_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // No focus from a click: the window's keys keep working after a choice.
    monitor_->setFocusPolicy(Qt::TabFocus);
    openOnReturn(monitor_);
    // Only the user's choice reaches the model: a sync that repopulates or reselects calls nothing,
    // so a running audition is never restarted by it.
    connect(monitor_, &QComboBox::activated, this, [this](int index) {
        // The index is tested for being negative before the cast, which would turn -1 into a huge
        // unsigned value. Items and choices_ share one order, so the index picks the matching
        // monitor.
        if (!wave_ || index < 0 || std::size_t(index) >= choices_.size()) return;
        model_.changeMonitor(choices_[std::size_t(index)].monitor, *wave_);
    });
    row->addWidget(monitor_);

    // The callback captures this, so the subscription is held as a member. It is declared last and
    // therefore destroyed first, ahead of the wave_ and timeline_ that showPosition reads.
    frameSubscription_ = model_.player().changes().subscribe(PropertySet{PreviewPlayer::Property::frame},
                                                             [this](const PropertySet&) { showPosition(); });
}

QAbstractButton* Transport::playButton() const { return play_; }

// Rebuilds the picker only when the channel count differs from the last one seen; monitorChannels_
// starts empty, so the first call always fills it. Adding items to the emptied box makes the first
// one current, and sync selects the model's monitor afterwards.
void Transport::fillMonitors(std::int64_t channels) {
    if (monitorChannels_ == channels) return;
    monitorChannels_ = channels;
    choices_ = monitorChoices(channels);
    const QSignalBlocker block(monitor_);
    monitor_->clear();
    for (const MonitorChoice& choice : choices_) monitor_->addItem(fromStd(choice.label));
    monitor_->setToolTip(fromStd(monitorHelp(channels)));
}

// Stores the new state before touching the controls, since fillMonitors and showPosition work from
// members rather than from the update. Both pointers in the update are handled as optional: no
// active segment clears active_ and disables the buttons that need one.
void Transport::sync(const CutPaneUpdate& update) {
    const Recording& recording = update.recording;
    if (!wave_ || !sameOpenedFile(*wave_, recording.wave)) wave_ = recording.wave;
    segments_ = update.sharedSegments;
    timeline_ = update.sharedTimeline;
    // Copied by value, so later clicks do not depend on the pointer in the update staying valid.
    active_ = update.active ? std::optional<Segment>(*update.active) : std::nullopt;

    const TransportEnablement enabled = transportEnablement(update.segments, update.active);
    sync::enabled(play_, enabled.play);
    sync::enabled(hearSegment_, enabled.hearSegment);
    sync::enabled(hearCut_, enabled.hearCut);

    const PreviewPlayer& player = update.model.player();
    play_->setFace(playButtonFace(player.playing(), player.loading()));

    const std::optional<std::string>& problem = player.problem();
    sync::visible(problem_, problem.has_value());
    // Without a problem the label is hidden and its old text is left alone; the next problem
    // overwrites it.
    if (problem) {
        sync::text(problem_, fromStd(*problem));
        sync::toolTip(problem_, fromStd(*problem));
    }
    sync::foreground(problem_, inkColor(update.ink, palette::problem));
    sync::foreground(caption_, inkColor(update.ink, palette::secondaryText));

    // Must come before monitorPosition, which searches the choices_ filled here; a position found
    // in the previous file's list could select the wrong item.
    fillMonitors(recording.wave.format.channels);
    const std::optional<std::size_t> shown = monitorPosition(choices_, update.model.monitor());
    // Index -1 leaves the picker with nothing selected when the model's monitor is not among the
    // choices for this channel count.
    const int index = shown ? int(*shown) : -1;
    if (monitor_->currentIndex() != index) {
        const QSignalBlocker block(monitor_);
        monitor_->setCurrentIndex(index);
    }
    showPosition();
}

// Runs both at the end of sync and on each frame change. The label shows the frame's place on the
// edited timeline and the tooltip its place in the source recording, so the two differ once
// earlier audio has been removed.
void Transport::showPosition() {
    if (!wave_ || !timeline_) return;
    const std::uint64_t frame = model_.player().frame();
    const std::uint32_t rate = wave_->format.sampleRate;
    sync::text(position_, fromStd(transportPosition(frame, *timeline_, rate)));
    sync::toolTip(position_, fromStd(transportPositionHelp(frame, rate)));
}

void Transport::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::bar));
}

}  // namespace quenvale
