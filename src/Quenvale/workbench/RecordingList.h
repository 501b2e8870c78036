#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "Quenvale/look/KeyboardList.h"
#include "Quenvale/look/Pane.h"

class QAbstractButton;
class QLabel;
class QListView;

namespace quenvale {

class ActivityIndicator;
class QuenvaleButton;
class Rule;
class WrappedElidedLabel;

// A recording's length on its row: whole seconds of its frames at its rate, truncated, as
// "hh:mm:ss" (hours unwrapped: 100:00:00).
std::string recordingDuration(std::uint64_t frameCount, std::uint32_t sampleRate);
// Whole seconds of every recording together: each length in fractional seconds summed, the sum
// truncated once. A sum beyond what 64 bits hold gives the largest count instead of a wrapped one.
std::uint64_t totalSeconds(const std::vector<Recording>& recordings);
// totalSeconds() as "hh:mm:ss".
std::string totalDuration(const std::vector<Recording>& recordings);

// Row height of the recording list per theme: 50 / 54 / 54.
int recordingRowHeight(Ink ink);
// The selected row's fill: the selection colour, in wechat the grey of 0.84.
QColor recordingSelectionFill(Ink ink);

// The rows of the recording list: a copy of what each row shows, taken at a sync, so that a paint
// between a model change and the next sync never reads a recording that has gone. The texts are
// made when a row is drawn.
class RecordingListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { selectedRole = Qt::UserRole + 1, channelsRole, durationRole, renameOnlyRole, urlRole };

    struct Row {
        std::filesystem::path url;
        std::int64_t channels = 0;
        std::uint64_t frameCount = 0;
        std::uint32_t sampleRate = 0;
        bool renameOnly = false;

        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    // Takes the model's recordings and selection: a reset when the list of files differs, else a
    // change of the rows whose content or selection differs, else nothing.
    void sync(const std::vector<Recording>& recordings, const std::optional<std::filesystem::path>& selectedID);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<Row>& rows() const { return rows_; }
    std::optional<int> selectedRow() const { return selected_; }

private:
    std::vector<Row> rows_;
    std::optional<int> selected_;
};

// Paints one recording row: the name line (the file name at 13, semibold when selected, shortened
// in the middle, and the tag "改名副本" of a whole-file copy at its full size on the right), the
// facts line (channels and length at 11 in the secondary text colour), the selection fill and bar,
// and a rule at 0.65 along the bottom.
class RecordingRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the pieces of a row of `width` go, and the name as it fits.
    struct Layout {
        QRectF name;
        QString shownName;
        QRectF tag;  // empty without the tag
        QRectF channels;
        QRectF duration;
    };
    static Layout layout(const QRectF& row, const QString& name, bool renameOnly, bool selected);

    static constexpr double sideInset = 13;
    static constexpr double lineSpacing = 5;
    static constexpr double nameSpacing = 4;
    inline static const QString renameOnlyTag = QStringLiteral("改名副本");

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The left pane of the cut workflow: the heading with the number of recordings, the rows, the
// batch cover block and the total duration. A click on a row, or the arrow keys once Tab has
// reached the rows, choose that recording.
class RecordingList : public Pane {
    Q_OBJECT
public:
    explicit RecordingList(WorkspaceModel& model, QWidget* parent = nullptr);

    void sync(const PaneUpdate& update) override;

    QListView* view() const;
    RecordingListModel* rows() const { return rows_; }

    inline static const QString removeTitle = QStringLiteral("从列表移除");
    inline static const QString addCover = QStringLiteral("添加图片…");
    inline static const QString changeCover = QStringLiteral("更换…");
    inline static const QString removeCover = QStringLiteral("移除批次封面");
    inline static const QString coverHelp =
        QStringLiteral("选择或拖入 HEIC、HEIF、JPEG 或 PNG。HEIC 和 HEIF 会转为 JPEG，嵌入本批导出的每个文件。");

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class CoverThumbnail;
    void choose(int row);
    void showRowMenu(const QPoint& at);
    void syncCover(const PaneUpdate& update);

    QLabel* count_;
    KeyboardList* view_;
    RecordingListModel* rows_;
    std::optional<Ink> laidOutFor_;

    QWidget* cover_;
    QLabel* coverTitle_;
    ActivityIndicator* coverProgress_;
    QuenvaleButton* coverButton_;
    QWidget* coverLine_;
    CoverThumbnail* thumbnail_;
    WrappedElidedLabel* coverName_;
    QAbstractButton* coverRemove_;

    Rule* totalsRule_;
    QWidget* totals_;
    QLabel* totalsTitle_;
    QLabel* total_;
};

}  // namespace quenvale
