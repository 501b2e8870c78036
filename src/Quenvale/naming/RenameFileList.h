#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QTableView>
#include <QWidget>

#include "Quenvale/naming/FileRenameWorkspace.h"

class QLabel;
class QLineEdit;

namespace quenvale {

class ElidedLabel;
class QuenvaleButton;
class WrappingText;

// The rows of the file table: a copy of what each row shows, taken at a sync, so that a paint
// between a model change and the next sync never reads a recording that has gone.
class RenameTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        std::string id;        // the file's path, as text: rows are compared on every keystroke
        std::string name;      // the present file name
        std::string proposed;  // the name the pending edits give
        bool pending = false;  // counted by the model as a pending rename

        bool operator==(const Row&) const = default;
    };

    enum Column { nameColumn = 0, proposedColumn = 1 };
    // What the "改名预览" column shows for a file whose name stays as it is.
    inline static const QString unchanged = QStringLiteral("—");

    using QAbstractTableModel::QAbstractTableModel;

    // Takes the rows of a sync. Rows that only show other names are announced as changed data, so
    // that the view keeps its selection and its scroll position; rows that left or joined are
    // removed or inserted as such; any other change of the list is a reset.
    void sync(std::vector<Row> rows, Ink ink);

    const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void changedRuns(const std::vector<Row>& next);

    std::vector<Row> rows_;
    Ink ink_ = defaultInk;
};

// The table itself: whole rows, extended selection. It remembers whether the user's latest gesture
// replaced the selection (a plain click, an arrow key, select all) or added to it and took from it
// (Ctrl-click, Shift-click), so that files the filter hides stay chosen through the latter.
class RenameFileTable : public QTableView {
    Q_OBJECT
public:
    explicit RenameFileTable(QWidget* parent = nullptr);

    bool gestureReplacedSelection() const { return lastCommand_.testFlag(QItemSelectionModel::Clear); }

Q_SIGNALS:
    // A gesture that replaced the selection has ended, whether or not the rows shown selected changed:
    // a plain click on the one selected row still drops the files the filter hides.
    void selectionReplaced();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    mutable QItemSelectionModel::SelectionFlags lastCommand_ = QItemSelectionModel::NoUpdate;
};

// The file list pane: the heading with the count, the filter, "全选" and "移出列表"; the table of the
// files with their proposed names, or the invitation to drop files when there are none; and the
// comparison of the first selected file's present and new names.
class RenameFileList : public QWidget {
    Q_OBJECT
public:
    RenameFileList(WorkspaceModel& model, FileRenameState& state, std::function<void()> requestSync,
                   QWidget* parent = nullptr);

    void sync(const RenameSnapshot& snapshot);

    QLabel* count() const { return count_; }
    QLineEdit* filter() const { return filter_; }
    QuenvaleButton* selectAllButton() const { return selectAll_; }
    QuenvaleButton* removeButton() const { return remove_; }
    RenameFileTable* table() const { return table_; }
    RenameTableModel* rows() const { return rows_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* detail() const { return detail_; }
    QLabel* detailTitle() const { return detailTitle_; }
    ElidedLabel* detailFolder() const { return folder_; }
    WrappingText* originalName() const { return original_; }
    WrappingText* proposedName() const { return proposed_; }
    QLabel* detailHint() const { return hint_; }

    static constexpr int headerHeight = 39;
    static constexpr int filterWidth = 146;
    static constexpr int filterHeight = 24;
    static constexpr int detailMinimumHeight = 70;

    inline static const QString noSelectionHint = QStringLiteral("选择文件可查看完整名称");
    inline static const QString oneSelectedTitle = QStringLiteral("文件名对照");
    inline static const QString severalSelectedTitle = QStringLiteral("所选文件示例");

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Heading;
    class Detail;

    void filterEdited(const QString& text);
    void selectVisible();
    void removeSelected();
    void tableSelectionChanged();
    void syncTable(const RenameSnapshot& snapshot);
    void syncDetail(const RenameSnapshot& snapshot);

    WorkspaceModel& model_;
    FileRenameState& state_;
    std::function<void()> requestSync_;
    // True while the table is being brought to the model's state: what the table reports then is
    // the sync's doing, never the user's.
    bool syncing_ = false;
    std::optional<Ink> paletteFor_;

    QLabel* count_;
    QLineEdit* filter_;
    QuenvaleButton* selectAll_;
    QuenvaleButton* remove_;
    RenameFileTable* table_;
    RenameTableModel* rows_;
    QWidget* empty_;
    QWidget* detail_;
    QLabel* hint_;
    QWidget* detailNames_;
    QLabel* detailTitle_;
    ElidedLabel* folder_;
    WrappingText* original_;
    WrappingText* proposed_;
    std::vector<QLabel*> lineLabels_;  // "原名" and "新名"
};

}  // namespace quenvale
