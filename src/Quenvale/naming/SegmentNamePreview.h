#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QWidget>

#include "Quenvale/workspace/WorkspaceModel.h"

class QLabel;

namespace quenvale {

class QuenvaleButton;
class QuenvaleSurface;
class TextButton;
class WrappingText;

// The text the name editor starts from: the segment's present name without its extension, or, when
// no name can be built, the recording's own stem with the segment number after "_" (without it for
// a one-segment plan).
std::string segmentNameDraft(const SegmentNames& names, const Segment& part, std::int64_t count,
                             const std::filesystem::path& source, const UCSNaming& naming, const UCSCatalogue& catalogue);

// The segment counter of the preview's header: position over total, both zero-padded alike.
std::string segmentCounter(std::int64_t index, std::int64_t count);

// A frameless plain-text field that grows with its text from 2 to 6 lines and then scrolls. Tab
// moves the focus on instead of typing a tab.
class GrowingTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit GrowingTextField(QWidget* parent = nullptr);

    // The lines the text takes at the present width.
    int lineCount() const;
    // The height of each of those lines.
    std::vector<double> lineHeights() const;

    static constexpr int minimumLines = 2;
    static constexpr int maximumLines = 6;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

// The box at the foot of the naming inspector that shows the output file name of the current
// segment, as the export would write it, and edits a custom name for this one segment. It is built
// for one segment of one recording: another segment or recording gets a new preview, so an open
// editor and its text go with the old one.
class SegmentNamePreview : public QWidget {
    Q_OBJECT
public:
    SegmentNamePreview(WorkspaceModel& model, const UCSCatalogue& catalogue, QWidget* parent = nullptr);

    // Shows the recording's present fields and custom names for the segment `part` of `count`.
    void sync(const Recording& recording, const Segment& part, std::int64_t count, Ink ink);

    // What the preview was built for: the segment's frames and the recording's file.
    const FrameRange& frames() const { return part_.frames; }
    const std::filesystem::path& recordingID() const { return url_; }

    bool editing() const { return editing_; }
    WrappingText* nameView() const { return name_; }
    QLabel* nameProblem() const { return nameProblem_; }
    QLabel* counter() const { return counter_; }
    TextButton* editButton() const { return edit_; }
    TextButton* restoreButton() const { return restore_; }
    GrowingTextField* editor() const { return editor_; }
    QLabel* editorProblem() const { return editorProblem_; }
    QLabel* extension() const { return extension_; }
    QuenvaleButton* cancelButton() const { return cancel_; }
    QuenvaleButton* saveButton() const { return save_; }

    inline static const QString tooLong = QStringLiteral("文件名超过 255 字节，请缩短命名字段。");
    inline static const QString chooseCategory = QStringLiteral("请选择音效分类");

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openEditor();
    void saveName();
    void restoreName();
    void showState();

    WorkspaceModel& model_;
    const UCSCatalogue& catalogue_;
    std::filesystem::path url_;
    UCSNaming naming_;
    SegmentNames segmentNames_;
    Segment part_;
    std::int64_t count_ = 0;
    bool editing_ = false;
    bool resolved_ = false;  // the name view shows a name, not a reason

    QLabel* counter_;
    TextButton* edit_;
    WrappingText* name_;
    QLabel* nameProblem_;
    TextButton* restore_;
    QWidget* editorBox_;
    QuenvaleSurface* editorSurface_;
    GrowingTextField* editor_;
    QLabel* editorProblem_;
    QLabel* extension_;
    QuenvaleButton* cancel_;
    QuenvaleButton* save_;
};

// The foot of the inspector when there is no segment to preview: the heading and the reason.
class NamePreviewPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit NamePreviewPlaceholder(QWidget* parent = nullptr);

    void setReason(const QString& reason, Ink ink);
    QString reason() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* reason_;
};

// Why the placeholder stands in the preview's place.
QString placeholderReason(const Recording* recording);

}  // namespace quenvale
