#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quenvale/cut/CutPaneView.h"
#include "Quenvale/look/Pane.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quenvale {

class ClipTools;
class ElidedLabel;
class QuenvaleButton;
class Rule;
class SegmentedSwitch;

// ----- What the cut pane derives, without a display

// The current segment: the element at the segment index, clamped to the last; none without an
// index or without segments.
const Segment* activeSegment(const std::vector<Segment>& segments, std::optional<std::int64_t> segmentIndex);
// Height of the waveform in a pane `paneHeight` high: H × 0.33 for one or two channels, 0.39 for
// three or four, 0.46 for more, kept within 169 … 340.
double waveformHeight(double paneHeight, std::int64_t channels);
// The sample rate in kilohertz as "%g" writes it (six significant digits, no trailing zeros), in
// every locale: 44100 reads "44.1".
std::string kilohertzText(std::uint32_t sampleRate);

// The texts of the format facts row.
struct FormatFacts {
    std::string container;     // "WAV", with " / BWF" when a chunk is exactly "bext"
    std::string channels;      // "2 声道"
    std::string sampleRate;    // "48 kHz"
    std::string sampleFormat;  // "24-bit PCM", "32-bit 浮点"
    bool bFormat = false;      // "B-format" shows
    std::string tags;          // every chunk but fmt and data, " · " between them: the row's tooltip

    bool operator==(const FormatFacts&) const = default;
};
FormatFacts formatFacts(const WaveFile& wave);

// The parameter bar's forms: the manual list's count and reset, the automatic settings, or the
// notice of a whole-file copy.
enum class ParameterForm { manual, automatic, wholeFile };
ParameterForm parameterForm(const Recording& recording);
// Times count on the edited timeline: split with a manual list.
bool editedTimeline(const Recording& recording);
// The whole-file copy's notice: a new start first, then the batch cover, else a plain copy.
std::string wholeFileNotice(const Recording& recording, bool hasCover);

// A number field of the parameter bar: a frameless one-line field, text centred, 42 × 23 on a
// surface that shows the focus border while the field has the keyboard focus. Every keystroke
// goes to the model as it stands; the model's text comes back only where it differs, so that the
// cursor and an input method's pre-edit text stay where they are.
class NumberField : public QWidget {
    Q_OBJECT
public:
    NumberField(const QString& title, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    bool focused() const;
    void setModelText(const std::string& text);

    static constexpr int fieldWidth = 42;
    static constexpr int fieldHeight = 23;

Q_SIGNALS:
    void edited(const std::string& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Surface;
    Surface* surface_;
    QLineEdit* edit_;
};

// The centre pane of the cut workflow for the selected recording: the header with the file name,
// the export-mode switch, the format facts and the start-time row; the parameter bar; the planning
// error; the waveform timeline; the transport; the edit tools (split only); the output list.
class CutWorkspace : public Pane {
    Q_OBJECT
public:
    explicit CutWorkspace(WorkspaceModel& model, QWidget* parent = nullptr);
    ~CutWorkspace() override;

    void sync(const PaneUpdate& update) override;

    NumberField* targetField() const { return target_; }
    NumberField* tailField() const { return tail_; }
    QComboBox* unitMenu() const { return unit_; }
    ClipTools* clipTools() const { return tools_; }
    CutPaneView* waveTimeline() const { return wave_; }
    // What the last sync derived.
    const Segment* active() const { return active_ ? &*active_ : nullptr; }
    const AuditionPlan& timeline() const { return *timeline_; }

    inline static const QString resetTitle = QStringLiteral("恢复自动分段");
    inline static const QString resetHelp = QStringLiteral("重新按时长分段。可按 Ctrl+Z 撤回。");
    inline static const QString splitHelp = QStringLiteral("按设定时长输出当前录音");
    inline static const QString renameOnlyHelp = QStringLiteral("按新文件名复制整条录音");
    inline static const QString tailHelp = QStringLiteral("刚好等于阈值的尾段单独输出。填 0 保留所有尾段。");
    inline static const QString editedCaption = QStringLiteral("·  剪辑后时间");
    inline static const QString sourceCaption = QStringLiteral("·  相对原录音起点");

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildParameterBar(QVBoxLayout* column);
    void recolour(Ink ink);
    void syncHeader(const Recording& recording);
    void syncParameters(const PaneUpdate& update, const Recording& recording);
    void syncViews(const PaneUpdate& update, const Recording& recording);
    void sizeWaveform();

    // Header.
    QVBoxLayout* headerColumn_;
    ElidedLabel* title_;
    SegmentedSwitch* mode_;
    QWidget* facts_;
    QLabel* container_;
    QLabel* channels_;
    QLabel* rate_;
    QLabel* sampleFormat_;
    QLabel* bFormat_;
    CutPaneView* clock_ = nullptr;
    std::optional<std::filesystem::path> clockFor_;

    // Parameter bar.
    QWidget* parameters_;
    QWidget* manual_;
    QLabel* manualTitle_;
    QLabel* manualCount_;
    QuenvaleButton* reset_;
    QWidget* automatic_;
    NumberField* target_;
    QComboBox* unit_;
    NumberField* tail_;
    QLabel* tailEnd_;
    QWidget* wholeFile_;
    QLabel* wholeFileTitle_;
    QLabel* notice_;

    QLabel* problem_;
    CutPaneView* wave_;
    CutPaneView* transport_;
    ClipTools* tools_ = nullptr;
    Rule* toolsRule_ = nullptr;
    QVBoxLayout* toolsSlot_;
    QLabel* outputCount_;
    QLabel* caption_;
    CutPaneView* table_;

    std::optional<Ink> colouredFor_;
    std::int64_t waveChannels_ = 2;
    // Kept between syncs: the map is rebuilt only for another manual list or another file length.
    std::shared_ptr<const AuditionPlan> timeline_;
    // What timeline_ was made from: the manual list it maps (null: the whole file) and the file's length.
    SegmentList timelineList_;
    std::uint64_t timelineFrames_ = 0;
    std::optional<Segment> active_;
};

}  // namespace quenvale
