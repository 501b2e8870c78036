#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QPixmap>

#include "Quenvale/cut/CutPaneView.h"
#include "Quenvale/cut/TimelineGeometry.h"

class QAccessibleInterface;
class QLabel;

namespace quenvale {

class ActivityIndicator;
class QuenvaleSurface;

// The waveform of the cut pane: a ruler over one lane per channel (at most 8) on the edited
// timeline, the current segment highlighted, cut and crossfade marks, the play cursor, a hover
// label naming the snapped position, and a box while the overview loads or after it failed. A
// press, moves while pressed and the release position the cursor, snapping to cuts; only the
// release seeks. It takes no keyboard focus: the model's seek ends any text editing.
//
// The ruler and the tracks are drawn once into a pixmap and drawn again only when something they
// show changes; the cursor and the hover label are drawn over it, so a cursor step of a running
// audition repaints a narrow strip and no waveform. The player's cursor reaches it through its own
// subscription, never through the window's sync.
class WaveTimeline : public CutPaneView {
    Q_OBJECT
public:
    explicit WaveTimeline(WorkspaceModel& model, QWidget* parent = nullptr);
    ~WaveTimeline() override;

    void sync(const CutPaneUpdate& update) override;

    // The geometry of the view as it is now (valid until the next sync).
    TimelineGeometry geometry() const;
    std::optional<double> pointer() const { return pointer_; }
    std::optional<double> drag() const { return drag_; }
    // The hover label's text, empty while none shows.
    QString hoverText() const;
    // How often the ruler and tracks were drawn: a cursor step or a hover draws them no more.
    int trackRenders() const { return renders_; }
    // The status box's spinner and text, and the notice of a list whose every segment was deleted.
    ActivityIndicator* statusSpinner() const { return spinner_; }
    QLabel* statusText() const { return statusText_; }
    QLabel* removedNotice() const { return removed_; }

    inline static const QString loadingText = QStringLiteral("正在读取波形…");
    inline static const QString allRemovedText = QStringLiteral("片段已全部移除 · Ctrl+Z 撤回");
    inline static const QString hint = QStringLiteral("点按波形定位，靠近切点时吸附。剪辑后的时间从零开始。");
    inline static const QString channelCaption = QStringLiteral("声道");

    static constexpr TimelineInsets insets{36, 8, 26};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Accessible;
    static QAccessibleInterface* makeAccessible(const QString& key, QObject* object);
    struct PixmapKey {
        QSize size;
        qreal ratio = 0;
        Ink ink = Ink::live;
        std::uint64_t content = 0;

        bool operator==(const PixmapKey&) const = default;
    };

    void renderTracks(QPainter& painter, Ink ink) const;
    void paintRuler(QPainter& painter, Ink ink, const TimelineGeometry& g) const;
    void paintLanes(QPainter& painter, Ink ink, const TimelineGeometry& g) const;
    static void paintCrossfadeShading(QPainter& painter, const QColor& accent, const std::vector<CrossfadeMark>& marks,
                                      double w, double h);
    void paintCursor(QPainter& painter, Ink ink, const TimelineGeometry& g) const;
    void paintHoverLabel(QPainter& painter, Ink ink, const TimelineGeometry& g) const;
    QRectF hoverRect(const TimelineGeometry& g) const;
    QRect cursorStrip(double x) const;
    // Repaints where the cursor and the hover label were and are now.
    void refreshOverlays();
    void frameMoved();
    // Ends a drag without seeking (the grab was lost, or the view went away).
    void abandonDrag();
    void placeStatus();
    std::optional<double> labelPosition() const;

    // What the last sync handed over, kept for the hover and the cursor between syncs.
    std::optional<WaveFile> wave_;
    WorkspaceModel::SegmentList segments_;
    std::shared_ptr<const AuditionPlan> timeline_;
    std::optional<Segment> active_;
    std::vector<std::vector<WavePeak>> peaks_;
    bool edited_ = false;
    std::int64_t channels_ = 1;
    std::uint32_t rate_ = 0;

    std::optional<double> pointer_;
    std::optional<double> drag_;
    bool pressed_ = false;

    // Where the overlays were last drawn, to repaint exactly that when they move.
    QRect drawnCursor_;
    QRect drawnLabel_;

    QPixmap tracks_;
    PixmapKey tracksKey_;
    std::uint64_t content_ = 1;
    int renders_ = 0;

    QuenvaleSurface* status_;
    ActivityIndicator* spinner_;
    QLabel* statusText_;
    QLabel* removed_;

    ChangeHub::Subscription frameSubscription_;
};

}  // namespace quenvale
