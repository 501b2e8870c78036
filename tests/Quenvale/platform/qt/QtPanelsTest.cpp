/*
 * Drives the Qt file panels, confirmation boxes and window host as a user would, and checks both
 * what they show and what they answer. A request goes to the panels or dialogs object, the test
 * finds the widget that this opened, types or clicks in it, and waits for the completion to
 * deliver the answer. The widgets inside a panel are found by the object names that Qt's own file
 * dialog gives them. After an answer the tests flush Qt's deferred deletions, so that a finished
 * panel or box does not linger into the next case. Menus and questions that run an event loop of
 * their own are handled by timers started beforehand.
 */
#include "Quenvale/platform/qt/QtPanels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "support/TempDir.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;

constexpr int patienceMs = 10'000;

// Finds the panel or box that a call has just opened, since the calls under test don't return it.
// Hidden widgets are passed over, because a dismissed one may still await its deletion. With two
// visible ones of the type the first listed wins, so a test should have one open at a time.
template <class W>
W* openTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
    }
    return nullptr;
}

// The visible message box that belongs to `owner`, if any.
QMessageBox* questionOf(QWidget* owner) {
    // Searched among the children of `owner`, so a box belonging to another window is not taken
    // for this panel's question.
    for (QMessageBox* box : owner->findChildren<QMessageBox*>()) {
        if (box->isVisible()) return box;
    }
    return nullptr;
}

QAbstractButton* buttonLabelled(QWidget* in, const QString& text) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>()) {
        // The text is compared as it was set, so a label with a mnemonic has to be given with its
        // "&", as in "打开(&O)".
        if (b->text() == text && b->isVisible()) return b;
    }
    return nullptr;
}

// Types `name` into the panel's file name field, as the user would.
void type(QFileDialog* dialog, const QString& name) {
    // The object name comes from Qt's own dialog. A native panel would have no such child, and the
    // check below would fail.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

// Presses the panel's confirm button, as the user would.
void confirm(QFileDialog* dialog) {
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) {
        // Found by its role, because the label differs: a request sets its own, and Qt puts
        // another in its place when a folder is typed.
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
            ASSERT_TRUE(b->isEnabled());
            b->click();
            return;
        }
    }
    FAIL() << "the panel has no confirm button";
}

// The single byte lets a test see later that the panel left the file's content alone.
void touch(const fs::path& path) { test::writeFile(path, Bytes{1}); }

// Answers to a replace question besides its buttons' labels.
const QString escapeKey = QStringLiteral("(Escape)");
const QString closingIt = QStringLiteral("(closing it)");

// The panels the model asks for: the import panel and the output folder panel.
OpenPanelRequest importRequest(const fs::path& folder, FileTypeFilter filter) {
    OpenPanelRequest request;
    request.title = "导入录音";
    request.confirmButton = "导入";
    request.allowsMultiple = true;
    request.filters = {std::move(filter)};
    request.startFolder = folder;
    return request;
}

// Without a folder the request leaves it to the panel where to start.
OpenPanelRequest outputFolderRequest(const std::optional<fs::path>& folder) {
    OpenPanelRequest request;
    request.title = "选择输出目录";
    request.confirmButton = "选择";
    request.choosesFiles = false;
    request.choosesFolders = true;
    request.createsFolders = true;
    request.startFolder = folder;
    return request;
}

// Drives one save panel: types `typed`, accepts, answers a replace question with `answer` (none: no
// question is expected), and returns what the panel chose, or "(open)" while it is still open.
struct SaveRun {
    std::optional<std::string> question;  // the question's text, when one was asked
    // Two levels: the outer one is empty until the completion has run, the inner one is empty when
    // the panel was cancelled. One level could not tell "no answer yet" from "cancelled".
    std::optional<std::optional<fs::path>> chosen;
};

SaveRun saveAs(QtPanels& panels, const fs::path& folder, const std::string& typed, const std::optional<QString>& answer) {
    SaveRun run;
    SavePanelRequest request{"保存工作台", "quenvale", "录音工作台.quenvale", folder, false};
    // The completion writes into the local `run` by reference, so the function has to wait for it
    // before returning.
    panels.save(request, [&](std::optional<fs::path> p) { run.chosen = p; });
    QFileDialog* dialog = openTopLevel<QFileDialog>();
    if (!dialog) {
        ADD_FAILURE() << "no save panel is open";
        return run;
    }
    EXPECT_EQ(dialog->windowTitle(), "保存工作台");
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    type(dialog, QString::fromStdString(typed));
    confirm(dialog);
    // Confirming either closes the panel or opens the question without blocking, so the box can be
    // looked for as soon as confirm() returns.
    if (QMessageBox* box = questionOf(dialog)) {
        run.question = box->text().toStdString();
        // As plain text, a file name that contains markup is shown as it is and not formatted.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        if (answer == escapeKey) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (answer == closingIt) {
            box->close();
        } else if (answer) {
            QAbstractButton* b = buttonLabelled(box, *answer);
            EXPECT_NE(b, nullptr);
            if (b) b->click();
        }
    }
    QCoreApplication::processEvents();
    // A declined question leads back to the panel, not out of it. Rejecting the panel then makes
    // the completion report a cancellation, which is the empty `chosen` of those cases.
    if (dialog->isVisible()) dialog->reject();  // leaves the panel that stayed open
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.chosen.has_value(); }, patienceMs));
    // Widgets handed to deleteLater() wait for an event loop that a plain test does not run, and
    // processEvents() does not delete them. Sending these events directly destroys the finished
    // panel now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

TEST(QtPanels, TheSavePanelForcesTheWorkspaceExtensionAndAsksAboutTheFinalName) {
    struct Case {
        const char* typed;
        std::vector<const char*> existing;
        std::optional<QString> answer;
        std::optional<std::string> question;
        std::optional<std::string> chosen;  // a name in the folder; none: cancelled
    };
    // The ending is added unless the name already ends in it, in whatever case: "Work.QUENVALE"
    // stays, "notes.quenvale.txt" gets it. The question is about the name after that step. An
    // existing "take1.wav" therefore raises none, because "take1.wav.quenvale" is what would be
    // written, and the question names that file when it exists.
    const std::vector<Case> cases = {
        {"take1.wav", {"take1.wav"}, std::nullopt, std::nullopt, "take1.wav.quenvale"},
        {"work", {}, std::nullopt, std::nullopt, "work.quenvale"},
        {"Work.QUENVALE", {}, std::nullopt, std::nullopt, "Work.QUENVALE"},
        {"notes.quenvale.txt", {}, std::nullopt, std::nullopt, "notes.quenvale.txt.quenvale"},
        {"take1.wav", {"take1.wav", "take1.wav.quenvale"}, "替换", "「take1.wav.quenvale」已存在。要替换它吗？",
         "take1.wav.quenvale"},
        {"take1.wav", {"take1.wav.quenvale"}, "取消", "「take1.wav.quenvale」已存在。要替换它吗？", std::nullopt},
        {"take1.wav", {"take1.wav.quenvale"}, escapeKey, "「take1.wav.quenvale」已存在。要替换它吗？", std::nullopt},
        {"take1.wav", {"take1.wav.quenvale"}, closingIt, "「take1.wav.quenvale」已存在。要替换它吗？", std::nullopt},
        {"old.quenvale", {"old.quenvale"}, "替换", "「old.quenvale」已存在。要替换它吗？", "old.quenvale"},
    };
    // One host and one panels object serve all the cases, so a panel left open by one case would
    // be met by the next.
    QtWindowHost windows;
    QtPanels panels(windows);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.existing.empty() ? "" : " over existing"));
        // A new folder for each case, so that the files of one can't raise a question in another.
        test::TempDir dir;
        for (const char* name : c.existing) touch(dir / name);
        const SaveRun run = saveAs(panels, dir.path(), c.typed, c.answer);
        EXPECT_EQ(run.question, c.question);
        ASSERT_TRUE(run.chosen.has_value()) << "the completion ran";
        const std::optional<fs::path> expected =
            c.chosen ? std::optional(dir.path() / *c.chosen) : std::optional<fs::path>();
        EXPECT_EQ(*run.chosen, expected);
        for (const char* name : c.existing) EXPECT_EQ(test::readFile(dir / name), Bytes{1}) << "the panel writes nothing";
    }
}

TEST(QtPanels, TheSavePanelSuggestsTheNameInTheFolder) {
    QtWindowHost windows;
    QtPanels panels(windows);
    test::TempDir dir;
    std::optional<std::optional<fs::path>> chosen;
    panels.save({"保存工作台", "quenvale", "录音工作台.quenvale", dir.path(), false}, [&](auto p) { chosen = p; });
    QFileDialog* dialog = openTopLevel<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    // Compared as a path, so that the check concerns the folder and not its spelling as a string.
    EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), dir.path());
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "录音工作台.quenvale");
    // The suggestion is confirmed untouched: it already has the extension and must come back
    // without a second one.
    confirm(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }, patienceMs));
    EXPECT_EQ(*chosen, dir.path() / "录音工作台.quenvale");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(QtPanels, TheOpenPanelMatchesItsFiltersWithoutCase) {
    struct Case {
        const char* what;
        FileTypeFilter filter;
        std::set<std::string> shown;
    };
    // The folder below holds seven files for both cases. The first filter lists its extensions in
    // small letters and must still show "TAKE1.WAV" and "c.BWF"; the second names a MIME type and
    // no extension, and must find both PNG files.
    const std::vector<Case> cases = {
        {"extensions", FileTypeFilter{"录音", {"wav", "wave", "bwf", "rf64", "bw64"}, {}},
         {"TAKE1.WAV", "b.Wav", "c.BWF", "take2.wav"}},
        {"a MIME type", FileTypeFilter{"图片", {}, {"image/png"}}, {"cover.png", "SCAN.PNG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        for (const char* name : {"TAKE1.WAV", "take2.wav", "b.Wav", "c.BWF", "notes.txt", "cover.png", "SCAN.PNG"}) {
            touch(dir / name);
        }
        QtWindowHost windows;
        QtPanels panels(windows);
        std::optional<std::optional<std::vector<fs::path>>> chosen;
        panels.open(importRequest(dir.path(), c.filter), [&](auto paths) { chosen = paths; });

        QFileDialog* dialog = openTopLevel<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "导入录音");
        EXPECT_NE(buttonLabelled(dialog, "导入"), nullptr);
        EXPECT_NE(buttonLabelled(dialog, "取消"), nullptr);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << "opened with open()";
        auto* list = dialog->findChild<QListView*>("listView");
        ASSERT_NE(list, nullptr);
        std::set<std::string> shown;
        // The folder is read in the background, so the set is built anew at each poll. Counting
        // just enabled entries leaves out those that a filter greys instead of hiding.
        const auto collect = [&] {
            shown.clear();
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r) {
                const QModelIndex i = list->model()->index(r, 0, root);
                if (i.flags() & Qt::ItemIsEnabled) shown.insert(i.data().toString().toStdString());
            }
            // Enough entries end the wait. The comparison after it is exact, so one entry too many
            // still fails.
            return shown.size() >= c.shown.size();
        };
        EXPECT_TRUE(QTest::qWaitFor(collect, patienceMs));
        EXPECT_EQ(shown, c.shown);

        // A set of strings is sorted with capitals before small letters, so the pick is
        // "TAKE1.WAV" or "SCAN.PNG": a name that matches its filter only when case is ignored.
        const std::string pick = *c.shown.begin();
        type(dialog, QString::fromStdString(pick));
        confirm(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }, patienceMs));
        ASSERT_TRUE(chosen->has_value());
        EXPECT_EQ(**chosen, std::vector<fs::path>{dir / pick});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(QtPanels, ACancelledPanelAnswersNothing) {
    QtWindowHost windows;
    QtPanels panels(windows);
    const OpenPanelRequest request = outputFolderRequest(std::nullopt);
    int answers = 0;
    // Starts as an empty list and not as no value, so that the final check can't pass without the
    // completion having set it.
    std::optional<std::vector<fs::path>> chosen = std::vector<fs::path>{};
    panels.open(request, [&](auto paths) {
        ++answers;
        chosen = paths;
    });
    QFileDialog* dialog = openTopLevel<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly)) << "new folders can be made";
    dialog->reject();
    QCoreApplication::processEvents();
    // Counted, because a panel that answered on rejection and again on closing would pass a plain
    // flag.
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(chosen, std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The index of the entry `name` in the panel's view once the folder has been read; invalid when it
// never shows, which the caller checks.
QModelIndex entryIn(QAbstractItemView* view, const QString& name) {
    QModelIndex found;
    // The result of the wait is dropped on purpose: the index itself tells, being valid only when
    // the name was found.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // The root is asked for at each poll, since it belongs to a model that is still being
            // filled. Just the direct entries of the folder are searched.
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r) {
                const QModelIndex i = view->model()->index(r, 0, root);
                if (i.data().toString() == name) found = i;
            }
            return found.isValid();
        },
        patienceMs));
    return found;
}

// The import panel over `folder`, open until cancel().
struct OpenImportPanel {
    // Has to come before `panels`, which is built from it: members are set up in the order of
    // their declaration.
    QtWindowHost windows;
    QtPanels panels{windows};
    std::optional<std::optional<std::vector<fs::path>>> chosen;
    QFileDialog* dialog = nullptr;

    explicit OpenImportPanel(const fs::path& folder) {
        // The completion holds `this`, so the object has to stay where it is until the panel has
        // answered. cancel() waits for that.
        panels.open(importRequest(folder, FileTypeFilter{"录音", {"wav"}, {}}), [this](auto paths) { chosen = paths; });
        // Null when no panel came up; the tests check this before using it.
        dialog = openTopLevel<QFileDialog>();
    }

    // Ends the panel from the test's side and returns once the completion has run, so that it
    // can't write into a destroyed object.
    void cancel() {
        dialog->reject();
        EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }, patienceMs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Qt's own strings of the panel, as the toolkit's translation gives them, whatever the locale.
TEST(QtPanels, PanelsSpeakChinese) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "takes");
    touch(dir / "a.wav");
    OpenImportPanel panel(dir.path());
    QFileDialog* dialog = panel.dialog;
    ASSERT_NE(dialog, nullptr);
    // The first name is the widget's object name inside Qt's dialog, the second the text expected
    // on it. "(&N)" is the mnemonic, which belongs to the label's text.
    const std::vector<std::pair<const char*, QString>> labels = {
        {"lookInLabel", "查找范围："}, {"fileNameLabel", "文件名称(&N)："}, {"fileTypeLabel", "文件类型："}};
    for (const auto& [name, text] : labels) {
        auto* label = dialog->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
    }
    const std::vector<std::pair<const char*, QString>> tools = {
        {"backButton", "后退"}, {"forwardButton", "前进"}, {"toParentButton", "父目录"},
        {"newFolderButton", "新建文件夹"}, {"listModeButton", "列表视图"}, {"detailModeButton", "详情视图"}};
    for (const auto& [name, text] : tools) {
        auto* button = dialog->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->toolTip(), text) << name;
    }
    // The detail view exists and has its headings even while the panel shows the list, so the mode
    // need not be changed here.
    auto* details = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(details, nullptr);
    QStringList headings;
    for (int c = 0; c < 4; ++c) headings << details->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, QStringList({"名称", "体积", "类型", "修改日期"}));
    // The file type is described by the locale, not by Qt's catalogue.
    const QModelIndex take = entryIn(details, "a.wav");
    ASSERT_TRUE(take.isValid());
    EXPECT_EQ(take.siblingAtColumn(2).data().toString(), QStringLiteral("WAV 音频"));
    EXPECT_NE(buttonLabelled(dialog, "导入"), nullptr);
    EXPECT_NE(buttonLabelled(dialog, "取消"), nullptr);
    // A folder typed turns the confirm button into the toolkit's own one, which opens it.
    ASSERT_TRUE(entryIn(dialog->findChild<QListView*>("listView"), "takes").isValid());
    // Typed after the folder's entry has appeared in the list, so the panel has read what it needs
    // to recognise the name as a folder.
    type(dialog, "takes");
    EXPECT_NE(buttonLabelled(dialog, "打开(&O)"), nullptr);
    panel.cancel();
}

// Every column shows what it holds uncut: Qt's own widths fit "128.88 GB", "mp3Folder" and 26
// letters w in a Latin font, not a size, a type or a date in Chinese, nor a long UCS name.
TEST(QtPanels, ThePanelsColumnsShowTheirTextsUncut) {
    test::TempDir dir;
    const fs::path take = dir / "WINDGust_Strong Gusts_JD_Coast.wav";
    touch(take);
    // Only the size matters to the column, so the file is stretched without writing its content:
    // 14,400,078 / 1,048,576 is about 13.73.
    fs::resize_file(take, 14'400'078);  // "13.73 MiB"
    touch(dir / "AMBForst_Heavy Rain on Tin Roof at Night_JD_NorthPark_Take0017.wav");
    OpenImportPanel panel(dir.path());
    QFileDialog* dialog = panel.dialog;
    ASSERT_NE(dialog, nullptr);
    // Held as the base class because sizeHintForColumn() is public there and protected in
    // QTreeView; columnWidth() in turn needs the cast back below.
    QAbstractItemView* details = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(details, nullptr);
    dialog->setViewMode(QFileDialog::Detail);
    // The widths depend on the entries, so they are measured after the file has been read.
    ASSERT_TRUE(entryIn(details, QString::fromStdString(take.filename().string())).isValid());
    QCoreApplication::processEvents();
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(details->model()->headerData(column, Qt::Horizontal).toString().toStdString());
        // The hint is the width that the column's contents ask for; anything narrower would cut a
        // text.
        EXPECT_GE(static_cast<QTreeView*>(details)->columnWidth(column), details->sizeHintForColumn(column));
    }
    panel.cancel();
}

// Making folders needs a panel that may write: the output folder panel and the save panel make and
// name new folders, and rename, delete or move nothing else, in neither of their views.
class FolderMakingPanel : public ::testing::TestWithParam<bool> {};

// One body for both panels, chosen by the parameter: true opens the save panel, false the output
// folder panel. Each view is tried with the context menu, the Delete and F2 keys and its drag
// settings. After that a folder is made with the panel's button and named in its editor, to show
// that the barring of renames leaves this one open.
TEST_P(FolderMakingPanel, MakesFoldersButRenamesAndDeletesNothing) {
    const bool save = GetParam();
    test::TempDir dir;
    std::filesystem::create_directory(dir / "takes");
    touch(dir / "takes" / "a.wav");
    QWidget window;
    window.show();
    QtWindowHost windows;
    // The panel is attached to this window and becomes its child, which is how it is found below.
    windows.setMainWindow(&window);
    QtPanels panels(windows);
    bool answered = false;
    if (save) {
        panels.save({"保存工作台", "quenvale", "录音工作台.quenvale", dir.path(), true}, [&](auto) { answered = true; });
    } else {
        OpenPanelRequest request = outputFolderRequest(dir.path());
        request.attachedToMainWindow = true;
        panels.open(request, [&](auto) { answered = true; });
    }
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    // Keyboard focus needs an active window, and the key presses below are meant for the focused
    // view.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_EQ(dialog->findChild<QLabel*>("fileNameLabel")->text(), save ? "文件名称(&N)：" : "目录：");

    for (const char* name : {"listView", "treeView"}) {
        SCOPED_TRACE(name);
        auto* view = dialog->findChild<QAbstractItemView*>(name);
        ASSERT_NE(view, nullptr);
        // The matching mode is switched on first, because the entries of a hidden view can't be
        // clicked or focused.
        dialog->findChild<QToolButton*>(view == dialog->findChild<QListView*>("listView") ? "listModeButton" : "detailModeButton")
            ->click();
        const QModelIndex takes = entryIn(view, "takes");
        ASSERT_TRUE(takes.isValid());
        view->setCurrentIndex(takes);
        view->setFocus();

        // The item's menu runs its own event loop: it is read, and closed, from inside it.
        std::optional<QStringList> offered;
        // Queued before the menu is asked for: the request further down returns only once the menu
        // has closed, so code after it would come too late to read the menu.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Without a menu `offered` stays empty, and the comparison below fails instead of
            // passing on an empty list.
            if (!menu) return;
            offered.emplace();
            for (QAction* a : menu->actions()) {
                if (a->isVisible() && !a->isSeparator()) *offered << a->text();
            }
            // Ends the menu's loop and lets the test go on.
            menu->close();
        });
        Q_EMIT view->customContextMenuRequested(view->visualRect(takes).center());
        // The exact list: an entry for renaming or deleting would make it longer.
        EXPECT_EQ(offered, QStringList({"显示隐藏文件(&H)", "新建文件夹(&N)"}));

        // The menu was a window of its own, so the panel is made active again before keys are sent
        // to it.
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        view->setFocus();
        // Qt asks whether to delete in a loop of its own: a question is answered No from inside it.
        bool asked = false;
        QTimer answerer;
        // Polls, because it isn't known whether a question will come. If one did, the key press
        // would not return until the box was dismissed.
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                box->reject();
            }
        });
        answerer.start(10);
        // Delete and F2 are the usual keys for deleting and renaming an entry. Neither may do
        // anything to the selected folder.
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(view, Qt::Key_F2);
        QCoreApplication::processEvents();
        answerer.stop();
        EXPECT_FALSE(asked) << "no question whether to delete";
        EXPECT_TRUE(fs::is_directory(dir / "takes"));
        // Renaming in place would put a line edit into the view's viewport.
        EXPECT_TRUE(view->viewport()->findChildren<QLineEdit*>().isEmpty()) << "no name editor";
        EXPECT_FALSE(view->dragEnabled());
        EXPECT_FALSE(view->viewport()->acceptDrops()) << "nothing is moved by dropping it on a folder";
    }

    // The new folder is made and named in place.
    auto* newFolder = dialog->findChild<QToolButton*>("newFolderButton");
    ASSERT_TRUE(newFolder->isEnabled());
    newFolder->click();
    // The folder is on the disk under Qt's translated default name before the user has typed one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_directory(dir / "新建文件夹"); }, patienceMs));
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The detail view was the last one switched to, so that is where the name editor
            // opens.
            for (QLineEdit* e : dialog->findChild<QTreeView*>("treeView")->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
            return editor != nullptr;
        },
        patienceMs));
    editor->setText("导出");
    // Return commits the name. The folder is renamed and not made twice, so the default name has
    // to be gone from the disk.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::is_directory(dir / "导出"); }, patienceMs));
    EXPECT_FALSE(fs::exists(dir / "新建文件夹"));
    // The file inside the other folder was there from the start and has outlived the keys, the
    // menu and the renaming.
    EXPECT_TRUE(fs::exists(dir / "takes" / "a.wav"));
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, patienceMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Names the two instances after their panels, so that a failure reads as SavePanel or
// OutputFolderPanel and not as a number.
INSTANTIATE_TEST_SUITE_P(QtPanels, FolderMakingPanel, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SavePanel" : "OutputFolderPanel"; });

TEST(QtPanels, PanelsOfTheMainWindowAreWindowModalSheetsOnIt) {
    QWidget window;
    window.show();
    QtWindowHost windows;
    EXPECT_FALSE(windows.hasMainWindow());
    windows.setMainWindow(&window);
    EXPECT_TRUE(windows.hasMainWindow());
    // Having a main window is not yet having a sheet: that turns true while a panel is open on it
    // and false again once the panel is rejected.
    EXPECT_FALSE(windows.mainWindowHasSheet());
    QtPanels panels(windows);
    OpenPanelRequest request;
    request.title = "打开工作台";
    request.attachedToMainWindow = true;
    bool answered = false;
    panels.open(request, [&](auto) { answered = true; });
    // Found as a child of the window, which shows that the panel is attached to it and not a
    // window on its own.
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(windows.mainWindowHasSheet());
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(windows.mainWindowHasSheet());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(QtDialogs, AConfirmationAnswersWithTheButtonsPositionAndEveryOtherWayOutWithItsCancellingOne) {
    ConfirmationRequest saveFirst;
    saveFirst.message = "要替换当前工作台吗？";
    // The markup is deliberate: it has to appear letter for letter, which is checked on the label
    // further down.
    saveFirst.informative = "<b>未保存</b>的更改将丢失。";
    saveFirst.buttons = {"保存", "不保存", "取消"};
    // Both numbers are positions in `buttons`, counted from zero, as is the answer: here 1 is
    // "不保存" and 2 is "取消".
    saveFirst.destructiveButton = 1;
    saveFirst.cancelButton = 2;
    // The cancelling choice first and default: no position tells it apart from the one that acts.
    ConfirmationRequest cancelFirst;
    cancelFirst.message = "打开「b」？";
    cancelFirst.buttons = {"取消", "打开"};
    cancelFirst.cancelButton = 0;
    const auto escape = [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); };
    const auto close = [](QMessageBox* b) { b->close(); };
    // Makes an action for one label. The label has to be on a visible button, since the result of
    // the search is used directly.
    const auto click = [](const char* label) {
        return [label](QMessageBox* b) { buttonLabelled(b, label)->click(); };
    };
    struct Case {
        const char* what;
        const ConfirmationRequest* request;
        std::function<void(QMessageBox*)> act;
        std::size_t answer;
    };
    // Escape and closing answer with the request's own cancelling position, 2 in the first request
    // and 0 in the second. An answer taken from a fixed place, such as the last button, would fail
    // one of them.
    const std::vector<Case> cases = {
        {"the default button", &saveFirst, [](QMessageBox* b) { b->defaultButton()->click(); }, 0},
        {"the destructive button", &saveFirst, click("不保存"), 1},
        {"the cancelling button", &saveFirst, click("取消"), 2},
        {"Escape", &saveFirst, escape, 2},
        {"closing it", &saveFirst, close, 2},
        {"the acting button after the cancelling one", &cancelFirst, click("打开"), 1},
        {"Escape with the cancelling button first", &cancelFirst, escape, 0},
        {"closing it with the cancelling button first", &cancelFirst, close, 0},
    };
    QtWindowHost windows;
    QtDialogs dialogs(windows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConfirmationRequest& request = *c.request;
        // A list and not a single value, so that a second answer would be seen.
        std::vector<std::size_t> answers;
        dialogs.confirm(request, [&](std::size_t a) { answers.push_back(a); });
        QMessageBox* box = openTopLevel<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), request.message);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Quenvale"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // The first button is the default, whether it acts, as in the first request, or cancels,
        // as in the second.
        EXPECT_EQ(box->defaultButton()->text().toStdString(), request.buttons.front());
        QAbstractButton* cancel = buttonLabelled(box, QString::fromStdString(request.buttons[request.cancelButton]));
        // Escape and the window's close button both lead to this one, which is why the two ways
        // out give the same answer.
        EXPECT_EQ(box->escapeButton(), cancel);
        EXPECT_EQ(box->buttonRole(cancel), QMessageBox::RejectRole);
        if (request.destructiveButton) {
            QAbstractButton* destructive =
                buttonLabelled(box, QString::fromStdString(request.buttons[*request.destructiveButton]));
            EXPECT_EQ(box->buttonRole(destructive), QMessageBox::DestructiveRole);
        }
        if (!request.informative.empty()) {
            bool informativeShownVerbatim = false;
            for (QLabel* l : box->findChildren<QLabel*>()) {
                // Found by the full text, tags included. A label that held the same text but was
                // allowed to format it would leave this false.
                if (l->text().toStdString() == request.informative) informativeShownVerbatim = l->textFormat() == Qt::PlainText;
            }
            EXPECT_TRUE(informativeShownVerbatim);
        }
        c.act(box);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, patienceMs));
        EXPECT_FALSE(box->isVisible());
        // The deletion and what is still queued are run before the answers are counted, so that
        // one sent as the box goes away is counted too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, std::vector<std::size_t>{c.answer}) << "answered once";
    }
}

TEST(QtDialogs, AConfirmationsExplanationReadsOnOneLineUntilItIsLongerThanTheBoxIsWide) {
    struct Case {
        const char* what;
        std::string informative;
        bool oneLine;
    };
    const std::string open = "当前工作台将被替换。尚未保存的编辑可先用 Ctrl+S 保存。";
    // The same sentence once and three times, so that the length alone decides between one line
    // and several.
    const Case cases[] = {
        {"the open question's", open, true},
        {"three times as long", open + open + open, false},
    };
    QtWindowHost windows;
    QtDialogs dialogs(windows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfirmationRequest request;
        request.message = "打开「b」？";
        request.informative = c.informative;
        request.buttons = {"取消", "打开"};
        request.cancelButton = 0;
        std::vector<std::size_t> answers;
        dialogs.confirm(request, [&](std::size_t a) { answers.push_back(a); });
        QMessageBox* box = openTopLevel<QMessageBox>();
        ASSERT_NE(box, nullptr);
        // Qt's own object name for the label with the informative text; the message has a label of
        // its own.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        // Laid out wide enough for any sentence, the text takes one line.
        const int oneLine = label->heightForWidth(100'000);
        if (c.oneLine) {
            // The height at the present width equals the height on a single line, so nothing
            // wraps. In the other case it has to be greater.
            EXPECT_EQ(label->heightForWidth(label->width()), oneLine) << label->width() << " wide";
        } else {
            EXPECT_GT(label->heightForWidth(label->width()), oneLine);
        }
        EXPECT_LE(label->width(), 500) << "a long explanation wraps within a box of readable width";
        // The box is closed before the next case, because openTopLevel() would otherwise find this
        // one again.
        QTest::keyClick(box, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, patienceMs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

TEST(QtWindowHost, EndingTextEditingTakesTheFocusFromATextField) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton("按钮", &window);
    // Moved down so that it does not lie over the text field.
    button->move(0, 40);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the checks below would mean nothing before
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QtWindowHost windows;
    windows.setMainWindow(&window);

    button->setFocus();
    windows.endTextEditing();
    // Ending an edit acts on text fields alone; taking the focus from a button would lose the
    // keyboard user's place.
    EXPECT_TRUE(button->hasFocus()) << "a focused button is no edit";

    field->setFocus();
    // Confirms the starting point, so that the last check can't pass just because the field never
    // had the focus.
    ASSERT_TRUE(field->hasFocus());
    windows.endTextEditing();
    EXPECT_FALSE(field->hasFocus());
}

}  // namespace
}  // namespace quenvale
