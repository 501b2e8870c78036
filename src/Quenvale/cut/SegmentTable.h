#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Quenvale/cut/CutPaneView.h"
#include "Quenvale/cut/SegmentRows.h"

class QAbstractItemView;

namespace quenvale {

class TableHeading;

// The output list at the foot of the cut pane: the heading over one row per segment (number,
// start, end, duration, output name, a play button). A click on a row makes its segment the
// current one and parks the cursor at its first frame; the play button auditions that one segment.
// When the current segment changes by any means, the list scrolls just far enough to show its row.
//
// Rows are of one height and made only as they come into view, their output names resolved then:
// a list of 100,000 segments costs what its visible rows cost. The list is rebuilt only when the
// segments themselves change; a change of names or times redraws the rows where they are. Once Tab
// has reached the rows, the arrow keys make the segment they move to the current one, as a click.
class SegmentTable : public CutPaneView {
    Q_OBJECT
public:
    explicit SegmentTable(WorkspaceModel& model, QWidget* parent = nullptr);
    ~SegmentTable() override;

    void sync(const CutPaneUpdate& update) override;

    TableHeading* heading() const { return heading_; }
    QAbstractItemView* rows() const;
    // Rows whose texts were made since the table was built: each resolved one output name.
    std::size_t rowsMade() const;
    // How often the list was rebuilt since the table was built.
    int resets() const;
    // The row of a segment position as the view shows it now, in the list's viewport.
    QRect rowRect(int position) const;
    // The texts the row at `position` shows (made now if they were not yet).
    const SegmentRowTexts& rowTexts(int position) const;

private:
    class RowModel;
    class RowDelegate;
    class RowView;

    void select(int position);
    void audition(int position);
    void showNumberWidth(std::size_t count);

    TableHeading* heading_;
    RowModel* list_;
    RowDelegate* delegate_;
    RowView* view_;

    std::optional<WaveFile> wave_;
    std::optional<std::uint64_t> shownActive_;  // the current row's id at the last sync
    bool synced_ = false;
    std::optional<Ink> ink_;
};

}  // namespace quenvale
