/*
 * Follows naming presets from the rule that matches one to a recording, through the inspector's
 * preset menu, to the dialog that saves a new one. The widget tests share a rig that holds the
 * model and a fake defaults store; they act through menu rows, keys and clicks, then compare
 * widgets, model and stored bytes. Events are processed after a trigger or click and before its
 * results are read. Menu rows are looked up again after each opening, because the menu is rebuilt
 * every time.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "NamingTestRig.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/NamingPresetBar.h"
#include "Quenvale/naming/PresetEditor.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/Recordings.h"
#include "support/ui/Typing.h"

namespace quenvale {
namespace {

using test::qs;

NamingPreset preset(std::string id, std::string name, UCSNaming fields, bool includesFXName = false) {
    return NamingPreset{std::move(id), std::move(name), std::move(fields), includesFXName};
}

// Everything but the naming is fixed, so a difference between two table rows comes from the naming
// fields alone.
Recording named(const UCSNaming& naming) {
    Recording r{test::describedRecording("/tmp/x.wav", 2, 1000, 16, 3000), UCSFileName(std::filesystem::path("/tmp/x.wav")), naming,
                RecordingMode::split, {}, {}};
    return r;
}

TEST(MatchingPreset, Table) {
    // The second value is the sound name. It is empty here, and a preset that does not include it
    // ignores whatever sound name the recording has.
    const UCSNaming city{"AMBForst", "", "ZHL", "城市", "", "", ""};
    const NamingPreset withoutName = preset("A", "城市", city);
    const NamingPreset withName = preset("B", "城市带名", UCSNaming{"AMBForst", "风", "ZHL", "城市", "", "", ""}, true);
    // Same fields as the first preset under another id, so that only the order in the library can
    // decide between the two.
    const NamingPreset twin = preset("C", "城市二", city);
    struct Case {
        const char* what;
        NamingPresetLibrary library;
        std::optional<UCSNaming> recording;  // none: no recording selected
        std::optional<std::string> matched;  // the preset's id
        std::string label;
    };
    // With a recording, the first preset in library order whose fixed fields agree wins. Without
    // one, the default is named if it exists. The label tells an empty library from one where
    // nothing matches.
    const Case cases[] = {
        {"empty library", {}, UCSNaming{}, std::nullopt, "暂无预设"},
        {"empty library, no recording", {}, std::nullopt, std::nullopt, "暂无预设"},
        {"no recording names the default", {{withoutName, withName}, "B"}, std::nullopt, "B", "城市带名"},
        {"no recording, no default", {{withoutName, withName}, std::nullopt}, std::nullopt, std::nullopt, "选择预设"},
        {"no recording, a dangling default", {{withoutName}, "GONE"}, std::nullopt, std::nullopt, "选择预设"},
        {"none matches", {{withoutName}, std::nullopt}, UCSNaming{"DOORWood", "", "ZHL", "城市", "", "", ""}, std::nullopt,
         "选择预设"},
        {"without a sound name it matches any", {{withoutName}, std::nullopt},
         UCSNaming{"AMBForst", "雨夜", "ZHL", "城市", "", "", ""}, "A", "城市"},
        {"another field differs", {{withoutName}, std::nullopt}, UCSNaming{"AMBForst", "雨夜", "ZHL", "城市", "EXT", "", ""},
         std::nullopt, "选择预设"},
        {"with a sound name only the same", {{withName}, std::nullopt}, UCSNaming{"AMBForst", "雨夜", "ZHL", "城市", "", "", ""},
         std::nullopt, "选择预设"},
        {"with the same sound name", {{withName}, std::nullopt}, UCSNaming{"AMBForst", "风", "ZHL", "城市", "", "", ""}, "B",
         "城市带名"},
        {"the earlier of two equal", {{twin, withoutName}, "A"}, UCSNaming{"AMBForst", "x", "ZHL", "城市", "", "", ""}, "C",
         "城市二"},
        {"the default does not decide with a recording", {{withName, withoutName}, "B"},
         UCSNaming{"AMBForst", "x", "ZHL", "城市", "", "", ""}, "A", "城市"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The optional owns the recording that the pointer below refers to, so it has to live
        // until both calls are done. A null pointer stands for no recording selected.
        const std::optional<Recording> recording = c.recording ? std::optional<Recording>(named(*c.recording)) : std::nullopt;
        const Recording* r = recording ? &*recording : nullptr;
        const std::optional<NamingPreset> match = matchingPreset(c.library, r);
        EXPECT_EQ(match ? std::optional<std::string>(match->id) : std::nullopt, c.matched);
        EXPECT_EQ(presetMenuLabel(c.library, r), c.label);
    }
}

// Reaches the preset bar through the inspector, and gives the tests ways to open its menu, find
// rows and read back what was stored.
class NamingPresetsTest : public test::NamingViewTest {
protected:
    NamingPresetBar& bar() { return *inspector().presetBar(); }
    // Uses popup, which returns at once, where exec would block the test until the menu closed.
    // Actions and submenus found in an earlier opening must not be used after the next one.
    QMenu& openMenu() {
        QMenu* menu = bar().menu();
        menu->popup(bar().menuButton()->mapToGlobal(QPoint(0, 27)));
        rig.processEvents();
        return *menu;
    }
    // Compares the raw action text, so a preset called "A&B" has to be looked up as "A&&B".
    // Returns null when there is no such row.
    static QAction* item(QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions()) {
            if (a->text() == text) return a;
        }
        return nullptr;
    }
    // A submenu by its title as it reads, without its access key ("移除预设" for "移除预设(&R)").
    static QMenu* submenu(QMenu& menu, const char* title) {
        for (QAction* a : menu.actions()) {
            // Asking for a submenu first keeps a preset row with a similar text from being taken,
            // and the "(&" that must follow makes the whole title count, not just its beginning.
            if (a->menu() && a->text().startsWith(QString::fromUtf8(title) + QStringLiteral("(&"))) return a->menu();
        }
        return nullptr;
    }
    // The texts of a menu's rows, sections and separators as "[title]" and "—".
    static std::vector<std::string> rows(QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* a : menu.actions()) {
            // Qt makes a menu section as a separator action that carries text, so the text is what
            // tells a titled section from a bare line.
            if (a->isSeparator()) out.push_back(a->text().isEmpty() ? "—" : "[" + a->text().toStdString() + "]");
            else out.push_back(a->text().toStdString());
        }
        return out;
    }
    // The last two arguments are whether the sound name is included and whether the preset becomes
    // the default. "A&B" has both, the others neither. The names carry an ampersand and markup to
    // show that widgets treat them as plain text.
    void addPresets() {
        rig.model().addPreset("城市", {"AMBForst", "", "ZHL", "城市", "", "", ""}, false, false);
        rig.model().addPreset("A&B", {"DOORWood", "门", "", "", "", "", ""}, true, true);
        rig.model().addPreset("<b>x", {"FOLYCloth", "", "", "", "", "", ""}, false, false);
        rig.processEvents();
    }
    // Throws when the name is missing, so a wrong expectation ends the test with that name in the
    // message. Take what you need from the reference before the library changes.
    const NamingPreset& presetNamed(const std::string& name) {
        for (const NamingPreset& p : rig.model().presetLibrary().presets) {
            if (p.name == name) return p;
        }
        throw std::runtime_error("no preset " + name);
    }
    // A key that was never written reads as empty bytes, so a before and after comparison also
    // works on a fresh store.
    Bytes stored() { return rig.fake.defaults.own.data(NamingPresetLibrary::defaultsKey).value_or(Bytes{}); }
};

// The two buttons depend on different things: the menu needs a preset, saving needs a recording.
// Adding a recording therefore enables one and leaves the other off.
TEST_F(NamingPresetsTest, EmptyLibrary) {
    EXPECT_FALSE(bar().menuButton()->isEnabled());
    EXPECT_EQ(bar().menuButton()->label(), QStringLiteral("暂无预设"));
    EXPECT_EQ(bar().menuButton()->accessibleName(), QStringLiteral("选择命名预设"));
    EXPECT_FALSE(bar().saveButton()->isEnabled()) << "no recording";
    addSelected("a.wav");
    EXPECT_TRUE(bar().saveButton()->isEnabled());
    EXPECT_EQ(bar().saveButton()->text(), QStringLiteral("存为预设…"));
    EXPECT_FALSE(bar().menuButton()->isEnabled());
}

TEST_F(NamingPresetsTest, MenuRowsFollowTheLibraryAndTheRecordings) {
    addPresets();
    EXPECT_EQ(bar().menuButton()->label(), QStringLiteral("A&B")) << "no recording: the default's name";
    QMenu& menu = openMenu();
    // The menu still opens without a recording, because choosing a default and removing a preset
    // need none. The rows that would apply a preset are there but disabled.
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"[套用到当前录音]", "城市", "A&&B", "<b>x", "—", "新录音的默认预设(&D)",
                                                    "移除预设(&R)"}));
    for (const char* name : {"城市", "A&&B", "<b>x"}) {
        QAction* a = item(menu, QString::fromUtf8(name));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isEnabled()) << name << ": no recording to apply it to";
    }
    menu.hide();

    addSelected("a.wav");
    QMenu& one = openMenu();
    EXPECT_TRUE(item(one, QStringLiteral("城市"))->isEnabled());
    // Applying to all is offered from the second recording on; with one it would do the same as
    // the plain rows.
    EXPECT_EQ(submenu(one, "套用到全部录音"), nullptr) << "one recording";
    one.hide();

    rig.addRecording("b.wav");
    rig.processEvents();
    QMenu& two = openMenu();
    EXPECT_EQ(rows(two), (std::vector<std::string>{"[套用到当前录音]", "城市", "A&&B", "<b>x", "套用到全部录音(&A)", "—",
                                                   "新录音的默认预设(&D)", "移除预设(&R)"}));
    // Asserted, not just expected, because the next line dereferences the submenu.
    ASSERT_NE(submenu(two, "套用到全部录音"), nullptr);
    EXPECT_EQ(rows(*submenu(two, "套用到全部录音")), (std::vector<std::string>{"城市", "A&&B", "<b>x"}));
    // The default list has one row more than the others, "无" at the top, which is how a default is
    // cleared.
    EXPECT_EQ(rows(*submenu(two, "新录音的默认预设")), (std::vector<std::string>{"无", "城市", "A&&B", "<b>x"}));
    EXPECT_EQ(rows(*submenu(two, "移除预设")), (std::vector<std::string>{"城市", "A&&B", "<b>x"}));
    two.hide();
    // Rebuilt at each opening: the old submenus do not pile up.
    openMenu().hide();
    rig.processEvents();
    // Three are the submenus of the latest opening: apply to all, default and remove. Any left
    // over from the openings before would raise the count.
    EXPECT_EQ(bar().menu()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
}

TEST_F(NamingPresetsTest, ApplyingToTheCurrentAndToEveryRecording) {
    addPresets();
    const WaveFile a = addSelected("a.wav");
    const WaveFile b = rig.addRecording("b.wav");
    // Gives the current recording a sound name before applying. "城市" does not include one, so "风"
    // must survive while the other fields are overwritten.
    setNaming({"", "风", "", "", "", "", ""});
    QMenu& menu = openMenu();
    item(menu, QStringLiteral("城市"))->trigger();
    rig.processEvents();
    EXPECT_EQ(rig.model().naming(), (UCSNaming{"AMBForst", "风", "ZHL", "城市", "", "", ""})) << "the sound name stays";
    EXPECT_EQ(rig.model().status(), std::optional<std::string>("已套用「城市」"));
    EXPECT_EQ(bar().menuButton()->label(), QStringLiteral("城市")) << "the label follows the match";
    // The second recording is still blank, which shows that the plain row reached the current
    // recording alone.
    EXPECT_EQ(rig.model().recordings()[1].naming, UCSNaming{});

    QMenu& again = openMenu();
    // "A&B" includes its sound name, so this time "门" replaces "风" and also fills the blank one of
    // the second recording. The status shows the name with a single ampersand and counts both
    // recordings.
    item(*submenu(again, "套用到全部录音"), QStringLiteral("A&&B"))->trigger();
    rig.processEvents();
    for (const Recording& r : rig.model().recordings()) EXPECT_EQ(r.naming, (UCSNaming{"DOORWood", "门", "", "", "", "", ""}));
    EXPECT_EQ(rig.model().status(), std::optional<std::string>("已套用「A&B」到 2 条录音"));
    EXPECT_EQ(bar().menuButton()->label(), QStringLiteral("A&B"));

    // Editing a field another preset does not fix keeps the match, until one it fixes differs.
    setNaming({"AMBForst", "雨", "ZHL", "城市", "", "", ""});
    EXPECT_EQ(bar().menuButton()->label(), QStringLiteral("城市"));
    // Going from ZHL to ZHL2 breaks the one field that "城市" fixes and that still has to agree, and
    // no other preset fits either, so the label falls back to its prompt.
    setNaming({"AMBForst", "雨", "ZHL2", "城市", "", "", ""});
    EXPECT_EQ(bar().menuButton()->label(), QStringLiteral("选择预设"));
    (void)a;
    (void)b;
}

TEST_F(NamingPresetsTest, TheDefaultsCheckmarkMovesWithTheLibrary) {
    addPresets();
    // Reopens the menu on each call, so it reads rows built from the present library. A row counts
    // as checked when it has an icon.
    auto checks = [&] {
        QMenu& menu = openMenu();
        std::vector<bool> out;
        for (QAction* a : submenu(menu, "新录音的默认预设")->actions()) {
            // The title alone beside no check mark, not an empty box.
            EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();
            out.push_back(!a->icon().isNull());
        }
        menu.hide();
        return out;
    };
    // The order is "无", "城市", "A&B", "<b>x", so the third place is the default set by addPresets.
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true, false}));
    {
        QMenu& menu = openMenu();
        item(*submenu(menu, "新录音的默认预设"), QStringLiteral("城市"))->trigger();
        rig.processEvents();
    }
    EXPECT_EQ(rig.model().presetLibrary().defaultID, presetNamed("城市").id);
    EXPECT_EQ(NamingPresetLibrary::decode(stored()).defaultID, presetNamed("城市").id) << "stored at once";
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false, false}));
    {
        QMenu& menu = openMenu();
        item(*submenu(menu, "新录音的默认预设"), QStringLiteral("无"))->trigger();
        rig.processEvents();
    }
    EXPECT_EQ(rig.model().presetLibrary().defaultID, std::nullopt);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false, false}));

    // A default that names no preset checks nothing, not even "无".
    NamingPresetLibrary dangling = rig.model().presetLibrary();
    // An id that no preset has. It differs from having no default at all, which would put the
    // checkmark on "无".
    dangling.defaultID = "0C8B6F1E-0000-4000-8000-000000000000";
    rig.model().setPresetLibrary(dangling);
    rig.processEvents();
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(NamingPresetsTest, RemovalAsksFirstAndClearsHoweverItCloses) {
    addPresets();
    struct Case {
        const char* how;
        bool removed;
    };
    // The case that removes has to come last: the three before it leave "A&B" in place, and each
    // round needs that row to open the question.
    for (const Case& c :
         {Case{"取消", false}, Case{"Escape", false}, Case{"closing it", false}, Case{"移除预设", true}}) {
        SCOPED_TRACE(c.how);
        QMenu& menu = openMenu();
        item(*submenu(menu, "移除预设"), QStringLiteral("A&&B"))->trigger();
        rig.processEvents();
        QMessageBox* box = bar().confirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        // The row is found by its doubled ampersand, but the question shows the name as the user
        // typed it.
        EXPECT_EQ(box->text(), QStringLiteral("移除「A&B」？"));
        // Plain text keeps a name such as "<b>x" from being rendered as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        ASSERT_EQ(box->buttons().size(), 2);
        QAbstractButton* remove = nullptr;
        QAbstractButton* cancel = nullptr;
        // Sorts the buttons by text, so the test does not rely on their order, which Qt varies by
        // platform. With exactly two buttons, whatever is not the removing one is the cancelling
        // one.
        for (QAbstractButton* b : box->buttons()) (b->text() == QStringLiteral("移除预设") ? remove : cancel) = b;
        ASSERT_NE(remove, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(box->buttonRole(remove), QMessageBox::DestructiveRole);
        // With a single button in the reject role, Qt treats Escape and closing the window as
        // pressing it, which the second and third cases rely on.
        EXPECT_EQ(box->buttonRole(cancel), QMessageBox::RejectRole);
        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
        ASSERT_TRUE(bar().deletingPreset().has_value());
        EXPECT_EQ(bar().deletingPreset()->name, "A&B");

        if (std::string(c.how) == "Escape") QTest::keyClick(box, Qt::Key_Escape);
        else if (std::string(c.how) == "closing it") test::InterfaceRig::closeLikeTheWindowManager(box);
        else QTest::mouseClick(std::string(c.how) == "取消" ? cancel : remove, Qt::LeftButton);
        rig.processEvents();
        // Both the box and the remembered preset must be gone whichever way it closed, or the next
        // round would start with a stale question.
        EXPECT_EQ(bar().confirmation(), nullptr);
        EXPECT_FALSE(bar().deletingPreset().has_value());
        bool present = false;
        for (const NamingPreset& p : rig.model().presetLibrary().presets) present = present || p.name == "A&B";
        EXPECT_EQ(present, !c.removed);
    }
    // It was the default: the checkmark goes to "无", and the preset is gone from every list.
    EXPECT_EQ(rig.model().presetLibrary().defaultID, std::nullopt);
    QMenu& menu = openMenu();
    EXPECT_FALSE(submenu(menu, "新录音的默认预设")->actions().front()->icon().isNull());
    EXPECT_EQ(rows(*submenu(menu, "移除预设")), (std::vector<std::string>{"城市", "<b>x"}));
    // Three presets less one. Decoding the stored bytes shows that the removal reached the store
    // and not just the model.
    EXPECT_EQ(NamingPresetLibrary::decode(stored()).presets.size(), 2u);
}

TEST_F(NamingPresetsTest, NamesAreShownVerbatim) {
    addPresets();
    addSelected("a.wav");
    // "<b>x" includes no sound name, so it matches despite "布", and the label then has to show its
    // angle brackets as they are.
    setNaming({"FOLYCloth", "布", "", "", "", "", ""});
    EXPECT_EQ(bar().menuButton()->label(), QStringLiteral("<b>x"));
    // The label is the full text and the shown label is what is painted after shortening. For a
    // short name the two are equal.
    EXPECT_EQ(bar().menuButton()->shownLabel(), QStringLiteral("<b>x"));
    setNaming({"DOORWood", "门", "", "", "", "", ""});
    EXPECT_EQ(bar().menuButton()->label(), QStringLiteral("A&B"));
    QMenu& menu = openMenu();
    for (QAction* a : menu.actions()) {
        // A preset's "&" is shown, never taken for a key; only the submenus have keys of their own.
        if (a->menu()) {
            // QKeySequence::mnemonic gives an empty sequence for a doubled ampersand, so it tells
            // a real access key from an ampersand that belongs to a name.
            EXPECT_FALSE(QKeySequence::mnemonic(a->text()).isEmpty()) << a->text().toStdString();
            for (QAction* row : a->menu()->actions())
                EXPECT_TRUE(QKeySequence::mnemonic(row->text()).isEmpty()) << row->text().toStdString();
            continue;
        }
        EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty()) << a->text().toStdString();
    }
    item(*submenu(menu, "移除预设"), QStringLiteral("<b>x"))->trigger();
    rig.processEvents();
    ASSERT_NE(bar().confirmation(), nullptr);
    EXPECT_EQ(bar().confirmation()->text(), QStringLiteral("移除「<b>x」？"));
    // Dismisses the question without removing anything, so the long name below is added to an
    // intact library.
    bar().confirmation()->reject();
    rig.processEvents();

    // A long name is shortened in the middle on the label and whole in the rows.
    const std::string longName = "很长的预设名称" + std::string(60, 'x') + "结尾";
    rig.model().addPreset(longName, {"RAINGen", "", "", "", "", "", ""}, false, false);
    setNaming({"RAINGen", "", "", "", "", "", ""});
    // Matching the new preset puts its long name on the button. The start, the end and an ellipsis
    // must all be there, which cutting at either end would not give.
    const QString shown = bar().menuButton()->shownLabel();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("很长"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("结尾"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // The button must not grow with the name and push past the panel that holds it.
    EXPECT_LE(bar().menuButton()->width(), inspector().width());
    EXPECT_NE(item(openMenu(), qs(longName)), nullptr);
}

TEST_F(NamingPresetsTest, AFailedStoreWriteAlertsAndMovesNothing) {
    addPresets();
    // A copy, not a reference, so it keeps the state from before the failed writes for the
    // comparisons below.
    const NamingPresetLibrary before = rig.model().presetLibrary();
    const Bytes bytes = stored();
    // From here on the fake store refuses writes to the presets' key. The error expected is that
    // of a read-only file system, worded by the same describe function that the alert uses.
    rig.fake.defaults.own.failingKeys.insert(NamingPresetLibrary::defaultsKey);
    const std::string expected = describe(std::system_error(EROFS, std::generic_category()));

    {
        QMenu& menu = openMenu();
        item(*submenu(menu, "新录音的默认预设"), QStringLiteral("城市"))->trigger();
        rig.processEvents();
    }
    EXPECT_EQ(rig.model().alert(), std::optional<std::string>(expected));
    EXPECT_EQ(rig.alertText(), qs(expected));
    EXPECT_EQ(rig.model().presetLibrary(), before);
    // The second failure gives the same message, so the first alert has to be cleared for the
    // later check to prove that a new one was raised.
    rig.model().setAlert(std::nullopt);
    rig.processEvents();

    QMenu& menu = openMenu();
    item(*submenu(menu, "移除预设"), QStringLiteral("城市"))->trigger();
    rig.processEvents();
    for (QAbstractButton* b : bar().confirmation()->buttons()) {
        if (b->text() == QStringLiteral("移除预设")) QTest::mouseClick(b, Qt::LeftButton);
    }
    rig.processEvents();
    EXPECT_EQ(bar().confirmation(), nullptr) << "closed either way";
    EXPECT_EQ(rig.model().alert(), std::optional<std::string>(expected));
    // The model changes only when the write succeeds. Otherwise the lists would show a library
    // that is lost at the next start.
    EXPECT_EQ(rig.model().presetLibrary(), before) << "the preset stays in the lists";
    EXPECT_EQ(stored(), bytes);
}

// Adds opening the save dialog from the bar and clicking its toggles. A recording must be selected
// first, since the save button is disabled without one.
class PresetEditorTest : public NamingPresetsTest {
protected:
    // A click on the toggle's box, where the user clicks (its row is wider than what takes clicks).
    static void toggle(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    // GoogleTest's fatal assertions need a function returning void, so a missing editor is only
    // reported here and the pointer may be null. Callers that go on to use it can assert that
    // themselves.
    PresetEditor* open() {
        QTest::mouseClick(bar().saveButton(), Qt::LeftButton);
        rig.processEvents();
        PresetEditor* editor = bar().editor();
        EXPECT_NE(editor, nullptr);
        EXPECT_TRUE(bar().savingPreset());
        return editor;
    }
};

TEST_F(PresetEditorTest, LookAndStartingState) {
    addSelected("a.wav");
    PresetEditor* editor = open();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->width(), 350);
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    // Hidden labels are skipped, so the list also shows that the problem line takes no part until
    // there is something to report.
    std::vector<QString> labels;
    for (QLabel* label : editor->findChildren<QLabel*>()) {
        if (label->isVisible()) labels.push_back(label->text());
    }
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("存为命名预设"), QStringLiteral("预设名称")}));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("存为命名预设"));
    EXPECT_EQ(editor->nameField()->accessibleName(), QStringLiteral("预设名称"));
    EXPECT_EQ(editor->nameField()->placeholderText(), QStringLiteral("例如 城市环境外录"));
    EXPECT_EQ(editor->includeFXName()->text(), QStringLiteral("包含当前声音名称（FXName）"));
    EXPECT_EQ(editor->asDefault()->text(), QStringLiteral("自动用于新导入的录音"));
    EXPECT_FALSE(editor->includeFXName()->isChecked());
    EXPECT_TRUE(editor->asDefault()->isChecked()) << "no default preset yet";
    EXPECT_TRUE(editor->nameField()->hasFocus());
    EXPECT_FALSE(editor->problem()->isVisible());
    // The name field starts empty, and an empty name cannot be saved.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_TRUE(editor->saveButton()->prominent());
    EXPECT_EQ(editor->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(editor->saveButton()->text(), QStringLiteral("保存"));
    EXPECT_EQ(inkOf(editor), Ink::live);
}

// Preset ids are made when a preset is added, so the table uses the word "first" and the test puts
// in the real id.
struct DefaultCase {
    const char* what;
    std::optional<std::string> defaultID;  // "first": the first preset's id
    bool startsOn;
};

TEST_F(PresetEditorTest, TheDefaultToggleStartsOnWhenNewImportsGetNoPreset) {
    addSelected("a.wav");
    rig.model().addPreset("城市", {"AMBForst", "", "", "", "", "", ""}, false, false);
    // The toggle looks at whether the default id finds a preset, not at whether an id is set. An
    // id that names nothing therefore starts it on, just like no default.
    for (const DefaultCase& c : {DefaultCase{"no default", std::nullopt, true}, DefaultCase{"a default", "first", false},
                                 DefaultCase{"a default naming no preset", "7D2F0000-0000-4000-8000-000000000000", true}}) {
        SCOPED_TRACE(c.what);
        NamingPresetLibrary library = rig.model().presetLibrary();
        library.defaultID = c.defaultID == std::optional<std::string>("first") ? library.presets.front().id : c.defaultID;
        rig.model().setPresetLibrary(library);
        rig.processEvents();
        PresetEditor* editor = open();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->asDefault()->isChecked(), c.startsOn);
        // The editor reads the library when it opens, so each case closes its own and the next
        // gets a new one.
        editor->reject();
        rig.processEvents();
        EXPECT_FALSE(bar().savingPreset());
    }
}

TEST_F(PresetEditorTest, BlankNamesCannotBeSaved) {
    addSelected("a.wav");
    PresetEditor* editor = open();
    // Nothing, ASCII spaces and the full-width space U+3000, which Chinese input methods type.
    // Trimming ASCII spaces alone would let the last one through.
    for (const QString& blank : {QString(), QStringLiteral("   "), QString(QChar(0x3000))}) {
        editor->nameField()->setText(blank);
        EXPECT_FALSE(editor->saveButton()->isEnabled());
        // Return in the name field would normally save, so it has to be held back as well as the
        // disabled button.
        QTest::keyClick(editor->nameField(), Qt::Key_Return);
        rig.processEvents();
        EXPECT_EQ(bar().editor(), editor) << "Return does nothing";
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(rig.model().presetLibrary().presets.empty());
    }
}

TEST_F(PresetEditorTest, ReturnPressesTheFocusedButtonNotTheDefaultOne) {
    addSelected("a.wav");
    PresetEditor* editor = open();
    ASSERT_NE(editor, nullptr);
    // A valid name matters here: with saving disabled, an empty library at the end would prove
    // nothing.
    test::typeText(editor->nameField(), QStringLiteral("城市"));
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    // From the name over the two toggles to "取消".
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), editor->cancelButton());
    const QPointer<PresetEditor> watched(editor);
    QTest::keyClick(editor->cancelButton(), Qt::Key_Return);
    rig.processEvents();
    // The guarded pointer turns null once the editor is deleted. Hidden but not yet deleted is
    // accepted too.
    EXPECT_TRUE(watched.isNull() || !watched->isVisible());
    EXPECT_TRUE(rig.model().presetLibrary().presets.empty()) << "cancelled, not saved";
}

TEST_F(PresetEditorTest, SavingAddsThePresetTrimmedAtTheEndAndStoresIt) {
    addSelected("a.wav");
    // This preset is made the default, so the editor's default toggle starts off, and the first
    // case can check that saving leaves the old default alone.
    rig.model().addPreset("先有", {"DOORWood", "", "", "", "", "", ""}, false, true);
    setNaming({"AMBForst", "林风", "ZHL", "城市", "EXT", "", ""});
    struct Case {
        const char* typed;
        bool includeFXName;
        bool asDefault;
        bool byReturn;
        const char* saved;
        const char* fxName;
    };
    // The first case is typed with blanks around the name, leaves out "林风" and is saved by a
    // click. The second includes "林风", becomes the default and is saved with Return.
    for (const Case& c : {Case{"  城市环境外录 ", false, false, false, "城市环境外录", ""},
                          Case{"带名称", true, true, true, "带名称", "林风"}}) {
        SCOPED_TRACE(c.typed);
        const std::optional<std::string> defaultBefore = rig.model().presetLibrary().defaultID;
        PresetEditor* editor = open();
        QPointer<PresetEditor> watched(editor);
        test::typeText(editor->nameField(), QString::fromUtf8(c.typed));
        // Clicks only when the toggle is not already as wanted, so the case does not depend on the
        // starting state, which the current default decides.
        if (editor->includeFXName()->isChecked() != c.includeFXName) toggle(editor->includeFXName());
        if (editor->asDefault()->isChecked() != c.asDefault) toggle(editor->asDefault());
        ASSERT_EQ(editor->asDefault()->isChecked(), c.asDefault);
        ASSERT_EQ(editor->includeFXName()->isChecked(), c.includeFXName);
        // The first case starts with one preset, and the second, which is the one using Return,
        // starts with two because the first has been saved.
        EXPECT_EQ(rig.model().presetLibrary().presets.size(), std::size_t(1 + (c.byReturn ? 1 : 0))) << "nothing before 保存";
        if (c.byReturn) QTest::keyClick(editor->nameField(), Qt::Key_Return);
        else QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        rig.processEvents();
        EXPECT_TRUE(watched.isNull()) << "closed after saving";
        EXPECT_FALSE(bar().savingPreset());
        const NamingPreset& last = rig.model().presetLibrary().presets.back();
        EXPECT_EQ(last.name, c.saved);
        // The recording's other fields go in unchanged. Without the toggle the sound name is
        // stored empty, not just flagged as unused.
        EXPECT_EQ(last.fields, (UCSNaming{"AMBForst", c.fxName, "ZHL", "城市", "EXT", "", ""}));
        EXPECT_EQ(last.includesFXName, c.includeFXName);
        EXPECT_EQ(rig.model().presetLibrary().defaultID, c.asDefault ? std::optional<std::string>(last.id) : defaultBefore);
        EXPECT_EQ(NamingPresetLibrary::decode(stored()), rig.model().presetLibrary());
    }
}

TEST_F(PresetEditorTest, ARefusedNameKeepsTheEditorAndTheStore) {
    addSelected("a.wav");
    rig.model().addPreset("City", {"DOORWood", "", "", "", "", "", ""}, false, false);
    const Bytes bytes = stored();
    PresetEditor* editor = open();
    // " city" collides with "City", so names are compared after trimming and without regard to
    // case.
    QTest::keyClicks(editor->nameField(), QStringLiteral(" city"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_EQ(bar().editor(), editor);
    EXPECT_TRUE(editor->problem()->isVisible());
    EXPECT_EQ(editor->problem()->text(), QStringLiteral("已有同名预设，请换一个名称。"));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral(" city")) << "everything as typed";
    EXPECT_EQ(stored(), bytes);
    EXPECT_EQ(rig.model().presetLibrary().presets.size(), 1u);

    // A store that refuses the write: its reason, and still nothing changed.
    rig.fake.defaults.own.failingKeys.insert(NamingPresetLibrary::defaultsKey);
    // A name not yet taken, so the refusal can only come from the store and replaces the message
    // about the duplicate.
    editor->nameField()->setText(QStringLiteral("别的"));
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    rig.processEvents();
    EXPECT_EQ(editor->problem()->text(), qs(describe(std::system_error(EROFS, std::generic_category()))));
    EXPECT_EQ(rig.model().presetLibrary().presets.size(), 1u);
    EXPECT_EQ(stored(), bytes);

    // Escape closes it without saving.
    rig.fake.defaults.own.failingKeys.clear();
    // Writes work again by now, so if Escape saved by mistake the new preset would appear in the
    // count below.
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    rig.processEvents();
    EXPECT_EQ(bar().editor(), nullptr);
    EXPECT_EQ(rig.model().presetLibrary().presets.size(), 1u);
}

TEST_F(PresetEditorTest, EveryOpeningStartsAfresh) {
    addSelected("a.wav");
    PresetEditor* first = open();
    QTest::keyClicks(first->nameField(), QStringLiteral("draft"));
    // Changes the toggle from its starting state, so that a value carried over to the second
    // editor would show.
    toggle(first->includeFXName());
    QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_EQ(bar().editor(), nullptr);
    PresetEditor* second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->nameField()->text(), QString());
    EXPECT_FALSE(second->includeFXName()->isChecked());
}

}  // namespace
}  // namespace quenvale
