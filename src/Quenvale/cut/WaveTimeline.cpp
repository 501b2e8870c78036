/*
 * Draws the waveform lanes with their ruler and marks, and turns left-button presses into seeks on
 * the edited timeline. sync stores what an update hands over and raises content_ when the stored
 * data changed, which makes the next paintEvent render the track pixmap again. Cursor and hover
 * label are painted over that pixmap, and player frames and pointer moves reach them through
 * refreshOverlays. Every position goes through a TimelineGeometry built from the stored data and
 * the current size, so painting and hit testing share one mapping. A press starts a drag that
 * lives in drag_ until the release, or until abandonDrag drops it.
 */
#include "Quenvale/cut/WaveTimeline.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "QuenvaleCore/recording/RecordingClock.h"

namespace quenvale {

namespace {

// The colours of this view alone.
constexpr InkColor waveformColour{0x373C36, 0x37485E, 0x39403C};
constexpr InkColor cutColour{0x5D635A, 0x626D7F, 0x646865};

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// Takes the colour by value and replaces its alpha rather than multiplying it, so the caller's
// colour stays as it was.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

// `text` centred on (x, y) in the painter's font.
void drawCentred(QPainter& painter, const QString& text, QPointF centre) {
    // Measures with the font the painter has now, so the font must be set before the call. The two
    // extra pixels of width keep rounding from clipping the text.
    const QFontMetricsF metrics(painter.font());
    const double w = metrics.horizontalAdvance(text) + 2;
    const double h = metrics.height();
    painter.drawText(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), Qt::AlignCenter | Qt::TextSingleLine, text);
}

QPolygonF polygon(const std::vector<TimelinePoint>& points) {
    QPolygonF out;
    out.reserve(qsizetype(points.size()));
    for (const TimelinePoint& p : points) out << QPointF(p.x, p.y);
    return out;
}

// A function-local static, so the reference stays valid for a geometry that is built before the
// first sync.
const AuditionPlan& emptyPlan() {
    static const AuditionPlan plan;
    return plan;
}

const std::vector<Segment>& noSegments() {
    static const std::vector<Segment> none;
    return none;
}

}  // namespace

// One element for assistive technology: the name, the channel and segment counts as its value,
// and how to use it as its description; the status box inside is not an element of its own.
class WaveTimeline::Accessible : public QAccessibleWidget {
public:
    explicit Accessible(WaveTimeline* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

    QString text(QAccessible::Text kind) const override {
        // The constructor accepts nothing but a WaveTimeline, so the cast down holds. The answers
        // are read from the view at each query; before the first sync the value is made from one
        // channel and no segments.
        const auto* view = static_cast<const WaveTimeline*>(widget());
        switch (kind) {
            case QAccessible::Name: return view->accessibleName();
            case QAccessible::Value:
                return fromStd(timelineAccessibleValue(view->channels_, view->segments_ ? view->segments_->size() : 0));
            case QAccessible::Description: return hint;
            default: return QAccessibleWidget::text(kind);
        }
    }
    // These four overrides have to agree with one another: QAccessibleWidget would otherwise
    // report the labels and the status box as children.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// Qt asks each installed factory with a class name. Returning null for other names leaves those
// objects to the remaining factories.
QAccessibleInterface* WaveTimeline::makeAccessible(const QString& key, QObject* object) {
    if (key != QLatin1String(staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<WaveTimeline*>(object);
    return view ? new Accessible(view) : nullptr;
}

WaveTimeline::WaveTimeline(WorkspaceModel& model, QWidget* parent) : CutPaneView(model, accessible::waveTimeline, parent) {
    // The initializer of a function-local static runs once, so the factory is installed with the
    // first timeline and not again with later ones.
    static const bool factory = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    (void)factory;
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends moves only while a button is held, and the hover label would not
    // follow a free pointer.
    setMouseTracking(true);
    // paintEvent covers the whole widget with the track pixmap, so Qt need not clear the
    // background first. A paint path that left pixels untouched would show stale content.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(hint);

    // The status box: a spinner while loading, then the text; clicks go through to the waveform.
    status_ = new QuenvaleSurface(this);
    status_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(status_);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(7);
    spinner_ = new ActivityIndicator(16, status_);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    statusText_ = new QLabel(status_);
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setFont(uiFont(12));
    row->addWidget(statusText_, 0, Qt::AlignVCenter);
    status_->hide();

    removed_ = new QLabel(allRemovedText, this);
    removed_->setTextFormat(Qt::PlainText);
    removed_->setFont(uiFont(12));
    removed_->setAttribute(Qt::WA_TransparentForMouseEvents);
    removed_->hide();

    // Frames arrive between syncs. The callback moves only the overlays and leaves content_ alone,
    // so playback does not cause the tracks to be rendered again.
    frameSubscription_ = model_.player().changes().subscribe(PropertySet{PreviewPlayer::Property::frame},
                                                             [this](const PropertySet&) { frameMoved(); });
}

WaveTimeline::~WaveTimeline() = default;

// Built anew on each call, so it follows a resize without a sync. Missing data is replaced by an
// empty plan and an empty list, which lets callers use it before the first sync.
TimelineGeometry WaveTimeline::geometry() const {
    return TimelineGeometry(timeline_ ? *timeline_ : emptyPlan(), segments_ ? *segments_ : noSegments(), width(), height(),
                            insets);
}

void WaveTimeline::sync(const CutPaneUpdate& update) {
    using P = WorkspaceModel::Property;
    static const PropertySet shown{P::recordings, P::selectedID,  P::segmentIndex, P::target,    P::targetUnit,
                                   P::tail,       P::peaks,       P::waveLoading,  P::waveProblem, P::appearance};
    // While timeline_ is null every sync goes through, whatever the update lists as changed. Later
    // ones stop here unless a property in the set above changed, so a newly drawn property has to
    // be added there too.
    if (timeline_ && update.changes.model.intersection(shown).empty()) return;

    bool changed = false;
    if (!wave_ || !sameOpenedFile(*wave_, update.recording.wave)) {
        wave_ = update.recording.wave;
        changed = true;
    }
    // Lists and maps are never changed where they are: the same one is what is drawn already, and
    // another one is drawn without comparing it whole with the old.
    if (segments_ != update.sharedSegments || timeline_ != update.sharedTimeline) {
        segments_ = update.sharedSegments;
        timeline_ = update.sharedTimeline;
        changed = true;
    }
    // The update's pointer is turned into a value, so the comparison is by content and nothing
    // here depends on the pointer after sync returns.
    const std::optional<Segment> active = update.active ? std::optional<Segment>(*update.active) : std::nullopt;
    if (active_ != active) {
        active_ = active;
        changed = true;
    }
    // Compared by content, unlike the shared lists above, so equal peaks do not cause a new
    // rendering.
    if (!(peaks_ == update.model.peaks())) {
        peaks_ = update.model.peaks();
        changed = true;
    }
    const std::int64_t channels = update.recording.wave.format.channels;
    const std::uint32_t rate = update.recording.wave.format.sampleRate;
    if (edited_ != update.edited || channels_ != channels || rate_ != rate) {
        edited_ = update.edited;
        channels_ = channels;
        rate_ = rate;
        changed = true;
    }

    // The status box over whatever lanes there are.
    const bool loading = update.model.waveLoading();
    const std::optional<std::string>& problem = update.model.waveProblem();
    const TimelineOverlay overlay =
        TimelineGeometry::overlay(loading, problem.has_value(), edited_, !segments_ || segments_->empty());
    sync::visible(spinner_, loading);
    sync::text(statusText_, problem ? fromStd(*problem) : loadingText);
    sync::foreground(statusText_, inkColor(update.ink, problem ? palette::problem : palette::secondaryText));
    sync::foreground(removed_, inkColor(update.ink, palette::secondaryText));
    sync::visible(status_, overlay == TimelineOverlay::status);
    sync::visible(removed_, overlay == TimelineOverlay::allRemoved);
    // Has to follow the text and visibility changes above: a box is sized from its content, and a
    // hidden one is skipped.
    placeStatus();

    if (changed) {
        // content_ is part of the pixmap key, so raising it makes the next paint render the tracks
        // again; the full update covers the overlays as well.
        ++content_;
        QWidget::update();
    } else {
        refreshOverlays();
    }
}

void WaveTimeline::placeStatus() {
    for (QWidget* box : {static_cast<QWidget*>(status_), static_cast<QWidget*>(removed_)}) {
        // isVisibleTo ignores whether the view itself is on screen, so a box is placed correctly
        // even while the pane is hidden. In a view 401 wide, a box 120 wide starts at (401 - 120)
        // / 2 = 140.
        if (!box->isVisibleTo(this)) continue;
        box->adjustSize();
        const QSize size = box->sizeHint();
        box->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

void WaveTimeline::resizeEvent(QResizeEvent* event) {
    CutPaneView::resizeEvent(event);
    placeStatus();
}

// None before a timeline arrives or when it has no frames. A drag comes before the pointer, so the
// label stays with the dragged cursor even when the mouse has left the view and pointer_ is empty.
std::optional<double> WaveTimeline::labelPosition() const {
    if (!timeline_ || timeline_->frameCount == 0) return std::nullopt;
    return drag_ ? drag_ : pointer_;
}

QString WaveTimeline::hoverText() const {
    const std::optional<double> at = labelPosition();
    if (!at) return {};
    // The time is that of the offset nearestOffset picks, the same lookup a press and a drag use.
    return fromStd(clockTime(geometry().nearestOffset(*at), rate_, true));
}

QRectF WaveTimeline::hoverRect(const TimelineGeometry& g) const {
    const std::optional<double> at = labelPosition();
    if (!at) return {};
    // This font must match the one paintHoverLabel sets, or the measured box would not fit the
    // text. A text 60 wide centred at (200, 30) gives a box from (165, 20), 70 wide and 20 high.
    const QFontMetricsF metrics(uiFont(11, FontWeight::medium));
    const double w = metrics.horizontalAdvance(hoverText()) + 10;
    const TimelinePoint centre = g.hoverCentre(*at);
    return QRectF(centre.x - w / 2, centre.y - 10, w, 20);
}

// Wide enough for the cursor's flag, which reaches 4 pixels to each side, plus its antialiased
// edges. At x = 100.6 the strip covers columns 94 to 106 and the flag spans 96.6 to 104.6.
QRect WaveTimeline::cursorStrip(double x) const { return QRect(int(std::floor(x)) - 6, 0, 13, height()); }

void WaveTimeline::refreshOverlays() {
    const TimelineGeometry g = geometry();
    const QRect cursor = timeline_ ? cursorStrip(g.cursorX(model_.player().frame(), drag_)) : QRect();
    // Rounded outward to whole pixels and widened by two on each side, so a border on the label's
    // edge is repainted with it: a left edge at 165.5 becomes 165, then 163.
    const QRect label = hoverRect(g).toAlignedRect().adjusted(-2, -2, 2, 2);
    // The former strip is repainted to remove the cursor there and the new one to draw it. Qt
    // gathers these requests into one later paint.
    if (cursor != drawnCursor_) {
        update(drawnCursor_);
        update(cursor);
        drawnCursor_ = cursor;
    }
    if (label != drawnLabel_) {
        update(drawnLabel_);
        update(label);
        drawnLabel_ = label;
    } else if (!label.isEmpty()) {
        // The same place, perhaps another time under it.
        update(label);
    }
}

void WaveTimeline::frameMoved() {
    if (timeline_) refreshOverlays();
}

// ----- Drawing

void WaveTimeline::paintEvent(QPaintEvent*) {
    const Ink ink = inkOf(this);
    // The key names all that the pixmap depends on. Anything new that renderTracks draws must
    // either join the key or raise content_ when it changes, or the old picture stays.
    const PixmapKey key{size(), devicePixelRatioF(), ink, content_};
    if (tracks_.isNull() || !(key == tracksKey_)) {
        // The pixmap is sized in device pixels and then given the ratio, so drawing keeps to
        // widget coordinates: 800 x 200 at a ratio of 1.5 makes 1200 x 300 pixels, still addressed
        // as 800 x 200. A new pixmap has undefined content, hence the fill before painting.
        tracks_ = QPixmap(size() * key.ratio);
        tracks_.setDevicePixelRatio(key.ratio);
        tracks_.fill(inkColor(ink, palette::inset));
        QPainter canvas(&tracks_);
        renderTracks(canvas, ink);
        tracksKey_ = key;
        ++renders_;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, tracks_);
    const TimelineGeometry g = geometry();
    if (timeline_) paintCursor(painter, ink, g);
    // Drawn last, so the label lies over the cursor where the two meet.
    paintHoverLabel(painter, ink, g);
}

void WaveTimeline::renderTracks(QPainter& painter, Ink ink) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const TimelineGeometry g = geometry();
    paintRuler(painter, ink, g);
    painter.save();
    // paintLanes counts y from the top of the tracks, below the ruler; restoring afterwards undoes
    // the shift.
    painter.translate(0, insets.rulerHeight);
    paintLanes(painter, ink, g);
    painter.restore();
}

void WaveTimeline::paintRuler(QPainter& painter, Ink ink, const TimelineGeometry& g) const {
    const double w = width();
    const double h = insets.rulerHeight;
    painter.fillRect(QRectF(0, 0, w, h), inkColor(ink, palette::bar));
    painter.fillRect(QRectF(0, 0, insets.channelGutter, h), inkColor(ink, palette::panel));

    painter.setFont(uiFont(10, FontWeight::medium));
    painter.setPen(inkColor(ink, palette::mutedText));
    drawCentred(painter, channelCaption, QPointF(insets.channelGutter * 0.5, 12));

    painter.setPen(QPen(inkColor(ink, palette::border), 0.8));
    for (const RulerTick& tick : g.ticks()) painter.drawLine(QPointF(tick.x, h - (tick.tall ? 6 : 3)), QPointF(tick.x, h));

    painter.setPen(inkColor(ink, palette::secondaryText));
    const QFontMetricsF metrics(painter.font());
    for (const RulerLabel& label : g.labels(rate_, edited_)) {
        const QString shown = fromStd(label.text);
        const double lw = metrics.horizontalAdvance(shown) + 1;
        // Centred on its tick unless the anchor says otherwise. For x = 200 and a width of 40 the
        // left edge is 180, with a leading anchor 203 and with a trailing one 160.
        double left = label.x - lw / 2;
        if (label.anchor == LabelAnchor::leading) left = label.x + 3;
        if (label.anchor == LabelAnchor::trailing) left = label.x - lw;
        const double lh = metrics.height();
        painter.drawText(QRectF(left, 10 - lh / 2, lw, lh), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

    painter.setPen(QPen(inkColor(ink, palette::rule), 1));
    // The half pixel puts a line of width 1 exactly on one pixel row; with h = 30 it fills y from
    // 29 to 30 instead of blurring over two rows.
    painter.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
}

// Paints from back to front: highlight, grid, gutter, lanes, cuts, crossfades. Changing the order
// changes what covers what.
void WaveTimeline::paintLanes(QPainter& painter, Ink ink, const TimelineGeometry& g) const {
    const double w = width();
    const double h = g.tracksHeight();
    const double gutter = insets.channelGutter;

    if (active_) {
        const double left = g.xOfFrame(active_->frames.lower);
        const double right = g.xOfFrame(active_->frames.upper);
        painter.fillRect(QRectF(left, 0, right - left, h), inkColor(ink, palette::selection));
    }
    const QColor rule = inkColor(ink, palette::rule);
    for (const GridLine& line : g.grid()) {
        painter.setPen(QPen(withOpacity(rule, line.opacity), 0.75));
        painter.drawLine(QPointF(line.x, 0), QPointF(line.x, h));
    }
    // Filled after the highlight and the grid, so whatever of them reaches into the gutter is
    // covered before the channel numbers are drawn.
    painter.fillRect(QRectF(0, 0, gutter, h), inkColor(ink, palette::bar));
    painter.setPen(QPen(rule, 1));
    painter.drawLine(QPointF(gutter - 0.5, 0), QPointF(gutter - 0.5, h));

    const int lanes = TimelineGeometry::laneCount(channels_);
    const double laneHeight = g.laneHeight(lanes);
    // One scale computed from the peaks of all lanes, so the heights of different channels can be
    // compared.
    const double scale = g.scale(peaks_, lanes);
    const QColor border = inkColor(ink, palette::border);
    const QColor secondary = inkColor(ink, palette::secondaryText);
    const QColor waveform = inkColor(ink, waveformColour);
    const QFont number = uiFont(11, FontWeight::medium);
    for (int k = 0; k < lanes; ++k) {
        const double y = g.laneCentre(k, lanes);
        // Separators lie between lanes only: two lanes of 100 pixels get a single line, at y =
        // 100.
        if (k >= 1) {
            painter.setPen(QPen(withOpacity(rule, 0.8), 0.8));
            painter.drawLine(QPointF(0, k * laneHeight), QPointF(w, k * laneHeight));
        }
        painter.setPen(QPen(withOpacity(border, 0.55), 0.7));
        painter.drawLine(QPointF(gutter, y), QPointF(w - insets.rightGutter, y));
        painter.setFont(number);
        painter.setPen(secondary);
        // Padded to two digits: k = 0 gives "01" and k = 7 gives "08".
        drawCentred(painter, QStringLiteral("%1").arg(k + 1, 2, 10, QLatin1Char('0')), QPointF(gutter * 0.5, y));
        // The peaks may hold fewer lanes than are drawn, or an empty one. Such a lane keeps its
        // number and centre line and gets no waveform.
        if (std::size_t(k) < peaks_.size() && !peaks_[std::size_t(k)].empty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(waveform);
            painter.drawPolygon(polygon(g.lanePolygon(peaks_[std::size_t(k)], y, scale)));
            painter.setBrush(Qt::NoBrush);
        }
    }

    const TimelineMarks marks = g.marks();
    const QColor cut = inkColor(ink, cutColour);
    QPen dashed(cut, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setMiterLimit(10);
    // Dash lengths count in pen widths, so at width 1 this is 3 pixels on and 3 off; a wider pen
    // would stretch the dashes as well.
    dashed.setDashPattern({3, 3});
    dashed.setDashOffset(0);
    for (double x : marks.cuts) {
        // Set again for each cut, because the filled triangle below switches the pen off so as to
        // have no outline.
        painter.setPen(dashed);
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
        painter.setPen(Qt::NoPen);
        painter.setBrush(cut);
        painter.drawPolygon(QPolygonF({QPointF(x - 4, 0), QPointF(x + 4, 0), QPointF(x, 6)}));
        painter.setBrush(Qt::NoBrush);
    }
    const QColor accent = inkColor(ink, palette::accent);
    // Shaded before the crossing lines are drawn, so those keep their full strength.
    paintCrossfadeShading(painter, accent, marks.crossfades, w, h);
    painter.setPen(QPen(accent, 1.3));
    for (const CrossfadeMark& mark : marks.crossfades) {
        for (int i = 0; i < 2; ++i)
            painter.drawLine(QPointF(mark.crossFrom[i].x, mark.crossFrom[i].y), QPointF(mark.crossTo[i].x, mark.crossTo[i].y));
    }
}

void WaveTimeline::paintCrossfadeShading(QPainter& painter, const QColor& accent, const std::vector<CrossfadeMark>& marks,
                                         double w, double h) {
    if (marks.empty()) return;
    // Every shaded span runs the tracks' full height, so one row holds them all: drawn opaque into
    // it (edges keep their coverage) and laid over the tracks once at 0.15. A translucent fill is
    // costly for the raster engine whatever its size, and a recording may hold thousands of
    // crossfades; spans never overlap, since each lies inside its own segment.
    const qreal ratio = painter.device()->devicePixelRatioF();
    // One pixel per device column, rounded up so that the last partial column is kept: 801 wide at
    // 1.25 is 1001.25, so 1002. The minimum of 1 avoids a null image, which cannot be painted on.
    QImage row(QSize(std::max(1, int(std::ceil(w * ratio))), 1), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    {
        // The scope ends this painter before the row is used as a source. Only x is scaled, as the
        // row stays one pixel high: at a ratio of 2 a span from 100 to 140 fills columns 200 to
        // 279.
        QPainter spans(&row);
        spans.setRenderHint(QPainter::Antialiasing);
        spans.scale(ratio, 1);
        for (const CrossfadeMark& mark : marks) spans.fillRect(QRectF(mark.x, 0, mark.width, 1), accent);
    }
    painter.save();
    painter.setOpacity(0.15);
    painter.drawImage(QRectF(0, 0, w, h), row);
    painter.restore();
}

void WaveTimeline::paintCursor(QPainter& painter, Ink ink, const TimelineGeometry& g) const {
    // The same call as in refreshOverlays, so the cursor is drawn inside the strip computed there
    // for the same frame and drag.
    const double x = g.cursorX(model_.player().frame(), drag_);
    const double r = insets.rulerHeight;
    const QColor accent = inkColor(ink, palette::accent);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen line(accent, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    line.setMiterLimit(10);
    painter.setPen(line);
    // Starts above the ruler's lower edge, inside the pointed end of the flag drawn below, so no
    // gap shows between them.
    painter.drawLine(QPointF(x, r - 4), QPointF(x, height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawPolygon(QPolygonF({QPointF(x - 4, r - 10), QPointF(x + 4, r - 10), QPointF(x + 4, r - 5), QPointF(x, r),
                                   QPointF(x - 4, r - 5)}));
    painter.restore();
}

void WaveTimeline::paintHoverLabel(QPainter& painter, Ink ink, const TimelineGeometry& g) const {
    const QRectF box = hoverRect(g);
    // hoverRect gives an empty box when there is no position to name, so no text and no surface is
    // drawn then.
    if (box.isEmpty()) return;
    paintSurfaceFill(painter, box, ink, std::nullopt);
    painter.setFont(uiFont(11, FontWeight::medium));
    painter.setPen(inkColor(ink, palette::text));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, hoverText());
    paintSurfaceBorder(painter, box, ink, false);
}

// ----- Pointer

void WaveTimeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !timeline_) {
        CutPaneView::mousePressEvent(event);
        return;
    }
    const TimelineGeometry g = geometry();
    const double x = event->position().x();
    pressed_ = true;
    // Stores the x of the snapped offset, not the pointer's own x, so the cursor jumps to a cut as
    // soon as the pointer is near it.
    drag_ = g.xOfOffset(g.nearestOffset(x));
    pointer_ = x >= insets.channelGutter ? std::optional<double>(x) : std::nullopt;
    refreshOverlays();
}

void WaveTimeline::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    // While a button is held Qt also delivers moves from outside the widget, hence the check
    // against the whole rectangle and not just the gutter.
    pointer_ = x >= insets.channelGutter && rect().contains(event->position().toPoint()) ? std::optional<double>(x) : std::nullopt;
    // Both conditions are needed: after abandonDrag the button may still be down, and without
    // pressed_ the next move would start the drag again.
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        const TimelineGeometry g = geometry();
        drag_ = g.xOfOffset(g.nearestOffset(x));
    }
    refreshOverlays();
}

void WaveTimeline::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        CutPaneView::mouseReleaseEvent(event);
        return;
    }
    // The drag is cleared before the seek, so whatever the model's change sets off finds the view
    // without one. seekFrame may also return nothing, and then the model is not called.
    pressed_ = false;
    drag_.reset();
    refreshOverlays();
    if (!wave_ || !segments_) return;
    if (const std::optional<std::uint64_t> frame = geometry().seekFrame(event->position().x()))
        model_.seek(*frame, *wave_, *segments_);
}

void WaveTimeline::leaveEvent(QEvent* event) {
    CutPaneView::leaveEvent(event);
    // Only the hover position goes; a drag ends through the release or abandonDrag.
    pointer_.reset();
    refreshOverlays();
}

void WaveTimeline::abandonDrag() {
    // Window deactivation comes mostly without a drag, and then there is nothing to repaint.
    if (!pressed_ && !drag_) return;
    pressed_ = false;
    drag_.reset();
    refreshOverlays();
}

void WaveTimeline::hideEvent(QHideEvent* event) {
    CutPaneView::hideEvent(event);
    // Cleared before abandonDrag, so that its refresh no longer counts on a hover position.
    pointer_.reset();
    abandonDrag();
}

bool WaveTimeline::event(QEvent* event) {
    // A press whose release will never come: an alert took the window, or the grab went elsewhere.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate) abandonDrag();
    // The event is watched, not consumed: the base class still gets it and dispatches it to the
    // handlers above.
    return CutPaneView::event(event);
}

}  // namespace quenvale
