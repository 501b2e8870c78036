#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <QFrame>
#include <QPointer>

#include "Quenvale/cut/ClockRowTexts.h"
#include "Quenvale/cut/CutPaneView.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace quenvale {

class QuenvaleButton;
class QuenvaleSurface;

// The start-time editor: a popup under the row's time button, 263 wide, with the title, the time
// field (focused once shown; Return applies), one status line and the buttons "恢复原始" (only
// while a start is set by hand), "取消" and "应用". Escape and a click outside close it, as any
// popup closes. It only reports what the user does; the row decides.
class ClockEditor : public QFrame {
    Q_OBJECT
public:
    explicit ClockEditor(QWidget* parent);

    QLineEdit* field() const { return field_; }
    QLabel* status() const { return status_; }
    QAbstractButton* restoreButton() const;
    QuenvaleButton* cancelButton() const { return cancel_; }
    QuenvaleButton* applyButton() const { return apply_; }

    void showDraft(const QString& draft);
    void showStatus(const ClockStatusLine& line);
    void showRestore(bool shown);
    // The theme's background and text colour.
    void recolour();

    static constexpr int editorWidth = 263;
    inline static const QString title = QStringLiteral("绝对起始时间码");
    inline static const QString placeholder = QStringLiteral("时:分:秒.毫秒");

Q_SIGNALS:
    void edited(const QString& draft);
    void applyAsked();
    void restoreAsked();
    void cancelAsked();
    void hidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TextButton;
    QuenvaleSurface* surface_;
    QLineEdit* field_;
    QLabel* status_;
    TextButton* restore_;
    QuenvaleButton* cancel_;
    QuenvaleButton* apply_;
};

// The start-time row of the recording header: "绝对起始" (or "原录音绝对起始" once cut by hand),
// the start on a button that opens the editor, the end, and "已修改" while a start is set by hand.
// The editor belongs to one recording: when the selected recording's file changes, also by the
// model while the editor is open, the row closes it and drops what was typed and the last problem.
class AbsoluteClockRow : public CutPaneView {
    Q_OBJECT
public:
    explicit AbsoluteClockRow(WorkspaceModel& model, QWidget* parent = nullptr);
    ~AbsoluteClockRow() override;

    void sync(const CutPaneUpdate& update) override;

    QAbstractButton* timeButton() const;
    // The open editor; null while it is closed.
    ClockEditor* editor() const { return editor_.data(); }
    bool editing() const { return editing_; }
    const std::string& draft() const { return draft_; }
    const std::optional<std::string>& problem() const { return problem_; }

    inline static const QString buttonHelp = QStringLiteral("修改录音的绝对起始时间码");
    inline static const QString endCaption = QStringLiteral("结束");
    inline static const QString changedBadge = QStringLiteral("已修改");

protected:
    void hideEvent(QHideEvent* event) override;

private:
    class TimeButton;

    ClockSource source() const;
    void openEditor();
    void closeEditor();
    void editorHidden();
    void apply();
    void restore();
    void showStatus();
    void place(ClockEditor* editor);

    QLabel* label_;
    TimeButton* button_;
    QLabel* endCaption_;
    QLabel* end_;
    QLabel* badge_;

    // What the last sync handed over.
    std::optional<WaveFile> wave_;
    std::optional<std::uint64_t> startOverride_;
    bool cutByHand_ = false;

    bool editing_ = false;
    std::string draft_;
    std::optional<std::string> problem_;
    QPointer<ClockEditor> editor_;
};

}  // namespace quenvale
