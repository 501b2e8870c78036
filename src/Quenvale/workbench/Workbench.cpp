/*
 * Builds the window's content and keeps it in step with the model. Model changes, a show event and
 * a callback from the rename workspace mark the ModelSync dirty, and its callback runs sync().
 * That pass first makes the widget tree match the workflow and the selection, then hands one
 * shared PaneUpdate to the header and to the panes that exist, and finally brings the alert box in
 * line. Pane pointers of the workflow not on screen are null, so code that uses them checks first.
 * Dropped files take the opposite way, from the drop event into the model's import.
 */
#include "Quenvale/workbench/Workbench.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Quenvale/cut/CutWorkspace.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/Pane.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/FileRenameWorkspace.h"
#include "Quenvale/naming/NamingInspector.h"
#include "Quenvale/workbench/AlertText.h"
#include "Quenvale/workbench/EmptyWorkspace.h"
#include "Quenvale/workbench/RecordingList.h"
#include "Quenvale/workbench/WorkbenchFooter.h"
#include "Quenvale/workbench/WorkbenchHeader.h"
#include "Quenvale/workbench/WorkbenchKey.h"

namespace quenvale {

namespace {

std::filesystem::path localPath(const QUrl& url) {
    // The path is normalised as text, without looking at the disk: /a/./b/../c.wav becomes
    // /a/c.wav, and symbolic links stay unresolved.
    return std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString()).lexically_normal();
}

}  // namespace

// The drop highlight: the content's outline in the accent colour, 3 wide, inside its edge. It lets
// every click and drag through.
class Workbench::DropHighlight : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen pen(inkColor(inkOf(this), palette::accent), 3);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // A pen 3 wide is centred on the line it draws, so an inset of half that, 1.5, puts the
        // stroke's outer side exactly on the widget's edge. Without it half the stroke would be
        // clipped.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

// Creates the header, the empty slot for the work area and the highlight, but no panes: renaming_
// is still empty, so the first sync() builds the work area for whichever workflow the model shows.
// header_ and highlight_ must exist before that sync, which uses both.
Workbench::Workbench(WorkspaceModel& model, QWidget* parent, const UCSCatalogue& catalogue)
    : QWidget(parent), model_(model), catalogue_(catalogue) {
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setMinimumSize(minimumContentWidth, minimumContentHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new WorkbenchHeader(model_, this);
    column->addWidget(header_);
    workLayout_ = new QVBoxLayout;
    workLayout_->setContentsMargins(0, 0, 0, 0);
    workLayout_->setSpacing(0);
    column->addLayout(workLayout_, 1);

    highlight_ = new DropHighlight(this);
    new WorkbenchShortcuts(model_, this);
    sync_ = new ModelSync(model_, [this](const ModelChanges& changes) { sync(changes); }, this);
    sync_->markDirty();
}

Workbench::~Workbench() = default;

void Workbench::buildWorkArea(bool renaming) {
    discardLater(workArea_);
    // These panes live under the discarded work area, so the pointers are cleared before anything
    // can sync or resize them again.
    recordingList_ = centre_ = inspector_ = renameWorkspace_ = nullptr;
    footer_ = nullptr;
    centreSlot_ = nullptr;
    // Emptied so that the next buildCentre() builds into the new slot even if the kind of centre
    // is the same as before.
    centreIsCut_.reset();
    renaming_ = renaming;

    workArea_ = new QWidget(this);
    auto* column = new QVBoxLayout(workArea_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (renaming) {
        renameWorkspace_ = new FileRenameWorkspace(model_, catalogue_, [this] { sync_->markDirty({}); }, workArea_);
        column->addWidget(renameWorkspace_, 1);
    } else {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        recordingList_ = new RecordingList(model_, workArea_);
        row->addWidget(recordingList_);
        row->addWidget(new Rule(true, workArea_));
        centreSlot_ = new QVBoxLayout;
        centreSlot_->setContentsMargins(0, 0, 0, 0);
        row->addLayout(centreSlot_, 1);
        row->addWidget(new Rule(true, workArea_));
        inspector_ = new NamingInspector(model_, catalogue_, workArea_);
        row->addWidget(inspector_);
        column->addLayout(row, 1);
        column->addWidget(new Rule(false, workArea_));
        footer_ = new WorkbenchFooter(model_, workArea_);
        column->addWidget(footer_);
        // The window need not be resized after a rebuild, so the side panes get their widths here
        // as well as in resizeEvent().
        sizePanes();
    }
    workLayout_->addWidget(workArea_);
    // A newly created child is stacked above its older siblings, so the new work area would
    // otherwise cover the highlight.
    highlight_->raise();
}

bool Workbench::buildCentre(bool cut) {
    // An empty optional equals neither true nor false, so the first call after buildWorkArea()
    // gets past this check whatever it asks for.
    if (centreIsCut_ == cut) return false;
    discardLater(centre_);
    centreIsCut_ = cut;
    centre_ = cut ? static_cast<Pane*>(new CutWorkspace(model_, workArea_))
                  : static_cast<Pane*>(new EmptyWorkspace(model_, workArea_));
    centreSlot_->addWidget(centre_);
    return true;
}

void Workbench::settle() {
    // A pane built while the window is on screen would show by itself only a turn later, and paint
    // once at Qt's default size before its layout caught up (a squeezed waveform for one frame): it
    // shows now, and every layout from the window down is done before anything paints. Parents
    // come before their children, so each layout works with its final size.
    if (!isVisible()) return;
    // centre_ is null in the rename workflow, where only the work area needs showing.
    for (QWidget* pane : {workArea_, static_cast<QWidget*>(centre_)}) {
        if (pane && pane->isHidden()) pane->show();
    }
    if (layout()) layout()->activate();
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->isVisible() && child->layout()) child->layout()->activate();
    }
}

void Workbench::sizePanes() {
    // Null in the rename workflow and before the first sync. The inspector is built and cleared
    // together with the list, so this one check covers both.
    if (!recordingList_) return;
    const double width = this->width();
    sync::fixedWidth(recordingList_, wholePixels(recordingListWidth(width)));
    sync::fixedWidth(inspector_, wholePixels(inspectorWidth(width)));
}

void Workbench::sync(const ModelChanges& changes) {
    const Ink ink = model_.appearance();
    applyInk(window(), ink);
    // While a workspace opens or a rename runs, nothing in the content can be used.
    sync::enabled(this, !model_.openingWorkspace() && !model_.renaming());

    const bool renaming = model_.showsFileRenamer();
    bool built = false;
    // True on the first sync too, since renaming_ then holds no value.
    if (renaming_ != renaming) {
        buildWorkArea(renaming);
        built = true;
    }

    const SelectionPlan selection = renaming ? SelectionPlan{} : planSelection(model_);
    // buildCentre() stands on the left of the || because it has to run even when the work area was
    // just built. The other way round, a true built would skip it and leave the centre slot empty.
    if (!renaming) built = buildCentre(selection.recording != nullptr) || built;

    const PaneUpdate update{model_, changes, ink, selection};
    header_->sync(update);
    for (Pane* pane : {recordingList_, centre_, inspector_, static_cast<Pane*>(footer_), renameWorkspace_}) {
        if (pane) pane->sync(update);
    }
    // Comes after the panes have synced, so that the layouts are worked out from their real
    // contents.
    if (built) settle();
    syncAlert();
    if (afterSync_) afterSync_(changes);
}

void Workbench::syncAlert() {
    const auto& alert = model_.alert();
    if (!alert) {
        // Closing runs the finished handler below, which forgets the box and sets the already
        // empty alert to empty again.
        if (alertBox_) alertBox_->close();
        return;
    }
    // An alert waits until the window is on screen, so that it opens on it.
    if (!window()->isVisible()) return;
    QMessageBox* box = alertBox_;
    // There is at most one tracked box: if the model's alert changes while it is open, its texts
    // are replaced in place and no second box is opened.
    const bool opening = !box;
    if (opening) box = new QMessageBox(window());
    // A file name cut to at most this width keeps each file's line of the alert within two lines.
    const QFontMetrics metrics(box->font());
    const AlertText shown = alertText(*alert, [&metrics](const std::string& name) {
        constexpr int widest = 360;
        const QString text = QString::fromStdString(name);
        // Width is measured in the box's own font. Shortening in the middle keeps both the start
        // of the name and its ending, such as the file extension, readable.
        return metrics.horizontalAdvance(text) <= widest ? name : metrics.elidedText(text, Qt::ElideMiddle, widest).toStdString();
    });
    const QString text = QString::fromStdString(shown.text);
    const QString details = shown.details ? QString::fromStdString(*shown.details) : QString();
    if (!opening) {
        if (box->text() != text) box->setText(text);
        if (box->detailedText() != details) box->setDetailedText(details);
        return;
    }
    box->setWindowTitle(QStringLiteral("Quenvale"));
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setDetailedText(details);
    box->setIcon(QMessageBox::NoIcon);
    QPushButton* ok = box->addButton(QStringLiteral("好"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [this, box] {
        // The box deletes itself some time after closing. Forgetting it now lets a new alert that
        // arrives in between open a box of its own instead of writing into the dying one.
        if (alertBox_ == box) alertBox_.clear();
        // Every way of dismissing the alert clears the model's message.
        model_.setAlert(std::nullopt);
    });
    alertBox_ = box;
    // open() returns at once, so the sync finishes and later ones can still update or close the
    // box. exec() would hold this call until the user answers.
    box->open();
}

void Workbench::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The highlight is in no layout, so its geometry has to follow the window by hand.
    highlight_->setGeometry(rect());
    sizePanes();
}

void Workbench::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync_->markDirty({});
}

void Workbench::setDropTarget(bool target) {
    if (dropTarget_ == target) return;
    dropTarget_ = target;
    highlight_->setGeometry(rect());
    highlight_->raise();
    highlight_->setVisible(target);
}

void Workbench::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is enough to accept the drag here; whether it names a local file is checked at the
    // drop.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    setDropTarget(true);
}

void Workbench::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Workbench::dragLeaveEvent(QDragLeaveEvent*) { setDropTarget(false); }

void Workbench::dropEvent(QDropEvent* event) {
    setDropTarget(false);
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Web links are left out: a drop of two files and one link imports the two files.
        if (url.isLocalFile()) files.push_back(localPath(url));
    }
    // The answer to the drag source says whether local files were dropped, not how their import
    // went.
    const bool accepted = !files.empty();
    // Also an empty list: the model decides what an import of nothing is.
    model_.importItems(files);
    if (accepted) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace quenvale
