#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QAbstractButton>

#include "Quenvale/cut/CutPaneView.h"
#include "Quenvale/cut/TransportTexts.h"

class QComboBox;
class QLabel;

namespace quenvale {

class ActivityIndicator;
class ElidedLabel;
class QuenvaleButton;

// The audition bar under the waveform, 38 high on the bar colour: the play/pause button, the
// cursor's position on the edited timeline, "听本段" and "听切点", the player's last problem, and
// the monitor picker. It keeps nothing of its own: it shows the player and the model, and sends
// every action to them. The cursor's position follows the player through its own subscription.
class Transport : public CutPaneView {
    Q_OBJECT
public:
    explicit Transport(WorkspaceModel& model, QWidget* parent = nullptr);

    void sync(const CutPaneUpdate& update) override;

    QAbstractButton* playButton() const;
    QLabel* position() const { return position_; }
    QuenvaleButton* hearSegment() const { return hearSegment_; }
    QuenvaleButton* hearCut() const { return hearCut_; }
    ElidedLabel* problem() const { return problem_; }
    QComboBox* monitorPicker() const { return monitor_; }

    static constexpr int barHeight = 38;
    inline static const QString hearSegmentTitle = QStringLiteral("听本段");
    inline static const QString hearCutTitle = QStringLiteral("听切点");
    inline static const QString hearCutHelp = QStringLiteral("试听切点前后各 3 秒");
    inline static const QString monitorCaption = QStringLiteral("监听");

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class PlayButton;

    void showPosition();
    void fillMonitors(std::int64_t channels);

    PlayButton* play_;
    QLabel* position_;
    QuenvaleButton* hearSegment_;
    QuenvaleButton* hearCut_;
    ElidedLabel* problem_;
    QLabel* caption_;
    QComboBox* monitor_;

    // What the last sync handed over, for the actions and the position between syncs.
    std::optional<WaveFile> wave_;
    std::shared_ptr<const AuditionPlan> timeline_;
    std::optional<Segment> active_;
    WorkspaceModel::SegmentList segments_;
    std::optional<std::int64_t> monitorChannels_;
    std::vector<MonitorChoice> choices_;

    ChangeHub::Subscription frameSubscription_;
};

}  // namespace quenvale
