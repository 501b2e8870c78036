/*
 * Drives the naming side of WorkspaceModel and checks the recordings' naming fields, the preset
 * library and custom segment names against expected values. The Workspace fixture puts a model on
 * a fake platform and gives each recording field values derived from its index, so a value that
 * lands in the wrong recording shows up as a wrong digit. A test changes the model, then reads the
 * model itself, the bytes in the fake store and, after draining the fake queue, the deliveries an
 * observer has seen. Notices from the set-up have to be drained before the observer is attached,
 * or they would be counted too.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/Recordings.h"
#include "support/ThrownMessage.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::FakePlatform;
using test::WorkspaceModelAccess;
using Deliveries = test::ModelDeliveries;
using Property = WorkspaceModel::Property;

// The key the model stores its preset library under. stored() reads it and failWrites() blocks it,
// so with another key here the one would find nothing and the other would stop no write.
constexpr const char* presetsKey = "Quenvale.NamingPresets.v1";
const std::string readOnly = "磁盘是只读的。";

// The same bounds go into both ranges and the optional between them stays empty, so segments made
// here differ by index and bounds alone.
Segment segment(std::int64_t index, std::uint64_t lower, std::uint64_t upper) {
    return Segment{index, FrameRange{lower, upper}, std::nullopt, FrameRange{lower, upper}};
}

// All seven arguments are strings, so a swapped pair compiles and shows only as a failed
// comparison. The last three default to empty, which is a value of its own here: a preset built
// without them clears those fields.
UCSNaming fields(std::string categoryID, std::string fxName, std::string creatorID, std::string sourceID,
                 std::string userCategory = {}, std::string vendorCategory = {}, std::string userData = {}) {
    return UCSNaming{std::move(categoryID), std::move(fxName), std::move(creatorID), std::move(sourceID),
                     std::move(userCategory), std::move(vendorCategory), std::move(userData)};
}

// Byte for byte, where UCSNaming's own equality is canonical equivalence.
bool sameBytes(const UCSNaming& a, const UCSNaming& b) {
    // The seven members are listed by hand, so a field added to UCSNaming goes uncompared until it
    // is added here as well.
    return a.categoryID == b.categoryID && a.fxName == b.fxName && a.creatorID == b.creatorID && a.sourceID == b.sourceID &&
           a.userCategory == b.userCategory && a.vendorCategory == b.vendorCategory && a.userData == b.userData;
}

// Three recordings, nothing on disk (naming reads no file), each with naming fields of its own; the
// second one selected.
struct Workspace {
    // With two or more recordings the one at index 1 is selected, which in the default three
    // leaves a neighbour on either side to prove untouched. A lone recording is selected itself;
    // with a count of zero nothing is.
    explicit Workspace(std::size_t count = 3, bool select = true) {
        std::vector<Recording> recordings;
        for (std::size_t i = 0; i < count; ++i) {
            Recording r = test::importedRecording(test::describedRecording(id(i), 2, 48000, 16, 480000));
            r.naming = own(i);
            recordings.push_back(std::move(r));
        }
        WorkspaceModelAccess::append(model, std::move(recordings));
        if (select && count >= 2) WorkspaceModelAccess::setSelectedID(model, id(1));
        else if (select && count == 1) WorkspaceModelAccess::setSelectedID(model, id(0));
        // Lets the notices caused by the set-up go out now, while no observer is attached.
        fake.queue.drain();
    }

    // For i = 1 this gives "Own 2", "JD2", "Src2", "hall2", "Kit2" and "take 2"; the category is
    // the same for all. It both seeds a recording and says what an untouched one must still hold.
    static UCSNaming own(std::size_t i) {
        const std::string n = std::to_string(i + 1);
        return fields("DOORWood", "Own " + n, "JD" + n, "Src" + n, "hall" + n, "Kit" + n, "take " + n);
    }
    // The index counts from zero and the file name from one: id(1) is /recordings/take2.WAV.
    static fs::path id(std::size_t i) { return "/recordings/take" + std::to_string(i + 1) + ".WAV"; }
    const UCSNaming& namingOf(std::size_t i) const { return model.recordings().at(i).naming; }
    // The raw bytes, so a test can see that the store was left alone without going through the
    // loader.
    std::optional<Bytes> stored() const { return fake.defaults.data(presetsKey); }
    // Makes later writes of the library fail while the bytes already stored stay readable. Presets
    // a case needs must be added before this call, since adding them writes too.
    void failWrites() { fake.defaults.own.failingKeys.insert(presetsKey); }

    // Declared ahead of the model that is built from it: members are initialised in this order and
    // destroyed in reverse, so the platform outlives the model.
    FakePlatform fake;
    WorkspaceModel model{fake.defaults, fake.platform()};
};

TEST(WorkspaceModelNaming, TheFieldsAreTheSelectedRecordingsAndAreStoredAsTyped) {
    Workspace w;
    EXPECT_TRUE(sameBytes(w.model.naming(), Workspace::own(1)));

    // Untrimmed, with a decomposed "é": what the field shows is what was typed.
    const UCSNaming typed = fields("AMBForst", "  Cafe\xCC\x81  door ", "", "Lib_2");
    Deliveries deliveries(w.model);
    w.model.setNaming(typed);
    EXPECT_TRUE(sameBytes(w.model.naming(), typed));
    EXPECT_TRUE(sameBytes(w.namingOf(1), typed));
    EXPECT_TRUE(sameBytes(w.namingOf(0), Workspace::own(0)));
    EXPECT_TRUE(sameBytes(w.namingOf(2), Workspace::own(2)));
    w.fake.queue.drain();
    // One call has to arrive as one delivery, although it replaces seven fields.
    ASSERT_EQ(deliveries.seen.size(), 1u);
    EXPECT_TRUE(deliveries.seen[0].contains(Property::recordings));

    // Every keystroke is a write, also one that changes nothing.
    w.model.setNaming(typed);
    w.fake.queue.drain();
    EXPECT_EQ(deliveries.seen.size(), 2u);
}

TEST(WorkspaceModelNaming, WithoutASelectionTheFieldsAreEmptyAndTypingChangesNothing) {
    for (const bool loadedSelection : {false, true}) {
        Workspace w(3, false);
        // A selection that names no loaded recording reads and writes like none.
        if (loadedSelection) WorkspaceModelAccess::setSelectedID(w.model, "/recordings/removed.WAV");
        // Changing the selection may queue a notice of its own, which must be gone before the
        // observer is attached, as the test expects it to see nothing at all.
        w.fake.queue.drain();
        Deliveries deliveries(w.model);
        EXPECT_TRUE(sameBytes(w.model.naming(), UCSNaming{}));
        w.model.setNaming(fields("AMBForst", "Wind", "", ""));
        w.fake.queue.drain();
        EXPECT_TRUE(deliveries.seen.empty());
        for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(sameBytes(w.namingOf(i), Workspace::own(i)));
    }
}

TEST(WorkspaceModelNaming, ApplyingTheFieldsToAllCopiesTheSelectedRecordings) {
    struct Case {
        std::string title;
        std::size_t count;
        bool selected;
        // No value means that the call reports nothing, which is what is expected without a
        // selection.
        std::optional<std::string> status;
    };
    const std::vector<Case> cases = {
        {"three recordings, the second selected", 3, true, "命名字段已应用到 3 条录音"},
        {"the selected recording alone", 1, true, "命名字段已应用到 1 条录音"},
        {"no selection", 3, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w(c.count, c.selected);
        // A copy taken before the call, so the expected value cannot change along with the
        // recordings it is compared with.
        const UCSNaming source = c.selected ? w.model.naming() : UCSNaming{};
        w.model.applyNamingToAll();
        EXPECT_EQ(w.model.status(), c.status);
        for (std::size_t i = 0; i < c.count; ++i) {
            // The sound name goes too; without a selection nothing does.
            EXPECT_TRUE(sameBytes(w.namingOf(i), c.selected ? source : Workspace::own(i))) << i;
        }
    }
}

TEST(WorkspaceModelNaming, APresetAppliesItsFieldsAndTheSoundNameOnlyWhenItHasOne) {
    const UCSNaming presetFields = fields("AMBForst", "Wind", "", "Lib");  // empty fields replace too
    struct Case {
        std::string title;
        bool includesFXName;
        bool toAll;
        bool selected;
        std::vector<bool> changed;
        std::string status;
    };
    // Applying to all needs no selection, as the second row shows. Applying to the selected
    // recording while none is selected changes no recording, yet sets the same status as a
    // successful one.
    const std::vector<Case> cases = {
        {"to all, without the sound name", false, true, true, {true, true, true}, "已套用「风声」到 3 条录音"},
        {"to all, with the sound name", true, true, false, {true, true, true}, "已套用「风声」到 3 条录音"},
        {"to the selected recording", true, false, true, {false, true, false}, "已套用「风声」"},
        {"to the selected recording, with none selected", false, false, false, {false, false, false}, "已套用「风声」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w(3, c.selected);
        // This library is local and is not handed to the model: apply works from the preset it is
        // given, even one the model's own library does not hold.
        NamingPresetLibrary library;
        library.add("风声", presetFields, c.includesFXName, false);
        w.model.apply(library.presets[0], c.toAll);
        EXPECT_EQ(w.model.status(), c.status);
        for (std::size_t i = 0; i < 3; ++i) {
            // Without the sound name, recording 0 ends up with category "AMBForst", its own "Own
            // 1", an empty creator and source "Lib"; with it, the sound name becomes "Wind" as
            // well.
            UCSNaming expected = Workspace::own(i);
            if (c.changed[i]) {
                expected = presetFields;
                if (!c.includesFXName) expected.fxName = Workspace::own(i).fxName;
            }
            EXPECT_TRUE(sameBytes(w.namingOf(i), expected)) << i;
        }
    }
}

TEST(WorkspaceModelNaming, PresetChangesAreStoredAndAFailedWriteChangesNothing) {
    const UCSNaming forest = fields("AMBForst", "Birds", "JD", "");
    struct Case {
        std::string title;
        // The library as it was before the change is passed in, so a row can name a preset the
        // model really holds, with its id.
        std::function<void(WorkspaceModel&, const NamingPresetLibrary&)> change;
        std::function<void(NamingPresetLibrary&)> expected;  // the change on the library before it
        // Whether a refused write is thrown to the caller; for the other changes it ends up in the
        // alert. It also marks the row whose new preset gets an id that is not known beforehand.
        bool throws;
    };
    // In the last row the name is stored trimmed, "  雨林 " becoming "雨林", and since the sound name
    // is left out, "Birds" is not kept in the preset.
    const std::vector<Case> cases = {
        {"make the second preset the default",
         [](WorkspaceModel& m, const NamingPresetLibrary& l) { m.setDefaultPreset(l.presets[1]); },
         [](NamingPresetLibrary& l) { l.defaultID = l.presets[1].id; }, false},
        {"no default", [](WorkspaceModel& m, const NamingPresetLibrary&) { m.setDefaultPreset(std::nullopt); },
         [](NamingPresetLibrary& l) { l.defaultID.reset(); }, false},
        {"remove the default preset", [](WorkspaceModel& m, const NamingPresetLibrary& l) { m.removePreset(l.presets[0]); },
         [](NamingPresetLibrary& l) {
             // The first preset is the default, so its removal clears the default too. In the next
             // row the second one goes and the default has to stay.
             l.presets.erase(l.presets.begin());
             l.defaultID.reset();
         }, false},
        {"remove another preset", [](WorkspaceModel& m, const NamingPresetLibrary& l) { m.removePreset(l.presets[1]); },
         [](NamingPresetLibrary& l) { l.presets.erase(l.presets.begin() + 1); }, false},
        {"add a preset", [&](WorkspaceModel& m, const NamingPresetLibrary&) { m.addPreset("  雨林 ", forest, false, false); },
         [&](NamingPresetLibrary& l) { l.presets.push_back(NamingPreset{"", "雨林", fields("AMBForst", "", "JD", ""), false}); },
         true},
    };
    for (const bool failing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title + (failing ? ", the store refusing" : ""));
            Workspace w;
            w.model.addPreset("森林", forest, true, true);
            w.model.addPreset("城市", fields("AMBForst", "", "", ""), false, false);
            // A copy with three uses: the argument of the change, the base of the expected
            // library, and the state that a refused write must leave behind.
            const NamingPresetLibrary before = w.model.presetLibrary();
            ASSERT_EQ(before.presets.size(), 2u);
            ASSERT_EQ(NamingPresetLibrary::load(w.fake.defaults), before);
            const std::optional<Bytes> storedBefore = w.stored();
            if (failing) w.failWrites();
            w.fake.queue.drain();
            Deliveries deliveries(w.model);

            std::optional<std::string> thrown;
            try {
                c.change(w.model, before);
            } catch (const std::exception& error) {
                thrown = describe(error);
            }
            w.fake.queue.drain();
            EXPECT_EQ(deliveries.saw(Property::presetLibrary), !failing);
            if (failing) {
                // Both sides must stay as they were. If only the model changed, the next start
                // would load a library other than the one last shown.
                EXPECT_EQ(w.model.presetLibrary(), before);
                EXPECT_EQ(w.stored(), storedBefore);
                // Reported once: thrown to the sheet that asked, or in the alert.
                EXPECT_EQ(thrown, c.throws ? std::optional<std::string>(readOnly) : std::nullopt);
                EXPECT_EQ(w.model.alert(), c.throws ? std::nullopt : std::optional<std::string>(readOnly));
                continue;
            }
            EXPECT_EQ(thrown, std::nullopt);
            EXPECT_EQ(w.model.alert(), std::nullopt);
            NamingPresetLibrary expected = before;
            c.expected(expected);
            // The id is made during the call, so it is taken over from the result; name, fields
            // and position still have to match.
            if (c.throws) expected.presets.back().id = w.model.presetLibrary().presets.back().id;  // a new id
            EXPECT_EQ(w.model.presetLibrary(), expected);
            EXPECT_EQ(NamingPresetLibrary::load(w.fake.defaults), expected) << "the store holds what the model holds";
        }
    }
}

TEST(WorkspaceModelNaming, ALibraryWithoutDefaultIsStoredWithoutOneAndEveryRemovalWrites) {
    Workspace w;
    w.model.addPreset("森林", fields("AMBForst", "", "", ""), false, true);
    // A copy, because the removal takes the preset out of the library it comes from and the second
    // removal below needs it again.
    const NamingPreset forest = w.model.presetLibrary().presets[0];
    w.model.removePreset(forest);
    EXPECT_EQ(w.model.presetLibrary().defaultID, std::nullopt);
    const std::optional<Bytes> stored = w.stored();
    ASSERT_TRUE(stored.has_value());
    // Compared as text to pin the format: the empty list is written out, and the missing default
    // gets no member at all.
    EXPECT_EQ(std::string(stored->begin(), stored->end()), R"({"presets":[]})");

    const int writes = w.fake.defaults.own.writes;
    w.model.removePreset(forest);
    EXPECT_EQ(w.fake.defaults.own.writes, writes + 1) << "a removal that finds nothing still writes";
    EXPECT_EQ(w.model.alert(), std::nullopt);
}

TEST(WorkspaceModelNaming, APresetNameMustBeNewIgnoringCase) {
    struct Case {
        std::string name;
        std::string message;
    };
    // The second row holds a space, a tab and an ideographic space, so a blank name is not only
    // one made of ASCII spaces. " FOREST " clashes with "Forest" because it is compared trimmed
    // and without case.
    const std::vector<Case> cases = {
        {"", "请输入预设名称。"},
        {" \t\u3000", "请输入预设名称。"},
        {"forest", "已有同名预设，请换一个名称。"},
        {" FOREST ", "已有同名预设，请换一个名称。"},
        // Width differs only at the collator's third level, which the name key does not fold.
        {"\uFF26\uFF4F\uFF52\uFF45\uFF53\uFF54", "已有同名预设，请换一个名称。"},
        // Accents count.
        {"Forêt", "(no error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.model.addPreset("Forest", fields("AMBForst", "", "", ""), false, false);
        const NamingPresetLibrary before = w.model.presetLibrary();
        const std::optional<Bytes> stored = w.stored();
        // The call also asks to become the default, so a refused name has to leave the default
        // alone as well as the list.
        EXPECT_EQ(test::thrownMessage([&] { w.model.addPreset(c.name, fields("AMBForst", "Wind", "", ""), true, true); }),
                  c.message);
        if (c.message == "(no error)") {
            EXPECT_EQ(w.model.presetLibrary().presets.size(), 2u);
            continue;
        }
        EXPECT_EQ(w.model.presetLibrary(), before);
        EXPECT_EQ(w.stored(), stored);
    }
}

TEST(WorkspaceModelNaming, TheDefaultPresetIsWhatTheNextStartGivesNewRecordings) {
    Workspace w;
    w.model.addPreset("森林", fields("AMBForst", "Birds", "JD", "Park"), false, false);
    w.model.addPreset("海浪", fields("WATRSurf", "Waves", "JD", ""), true, false);
    // Neither preset was added as the default, so the one the next start finds can only come from
    // this call.
    w.model.setDefaultPreset(w.model.presetLibrary().presets[0]);

    // A second model on the same defaults plays the next start: it learns of the presets only
    // through what the first one stored.
    WorkspaceModel next(w.fake.defaults, w.fake.platform());
    EXPECT_EQ(next.presetLibrary(), w.model.presetLibrary());
    const std::optional<NamingPreset> preset = next.presetLibrary().defaultPreset();
    ASSERT_TRUE(preset.has_value());
    // Seven empty fields take the preset's, the sound name only from a preset that has one.
    EXPECT_TRUE(sameBytes(preset->applying(UCSNaming{}), fields("AMBForst", "", "JD", "Park")));
}

TEST(WorkspaceModelNaming, CustomSegmentNames) {
    const Segment second = segment(1, 1000, 2000);
    struct Case {
        std::string title;
        std::optional<std::string> earlier;  // a custom name stored before
        std::optional<std::string> typed;
        std::string message;
        std::optional<std::string> stored;
    };
    // Accepted names end in .WAV like the recording's file. "Gate.wav" loses its own ending and
    // becomes "Gate.WAV", whereas "Gate.mp3" is taken whole as the stem and becomes
    // "Gate.mp3.WAV".
    const std::vector<Case> cases = {
        {"a name, the extension left out", std::nullopt, " Gate ", "(no error)", "Gate.WAV"},
        {"a name with the extension in another case", "Old.WAV", "Gate.wav", "(no error)", "Gate.WAV"},
        {"another extension stays in the stem", std::nullopt, "Gate.mp3", "(no error)", "Gate.mp3.WAV"},
        {"blank", "Old.WAV", "  ", "请填写有效的文件名，包含扩展名最多 255 字节。", "Old.WAV"},
        {"empty", std::nullopt, "", "请填写有效的文件名，包含扩展名最多 255 字节。", std::nullopt},
        {"the extension alone", std::nullopt, ".WAV", "请填写有效的文件名，包含扩展名最多 255 字节。", std::nullopt},
        {"a path character", std::nullopt, "a/b", "请填写有效的文件名，包含扩展名最多 255 字节。", std::nullopt},
        {"the automatic name restored", "Old.WAV", std::nullopt, "(no error)", std::nullopt},
        {"the automatic name restored without a custom name", std::nullopt, std::nullopt, "(no error)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        const fs::path id = Workspace::id(2);
        // The earlier name goes straight into the recording, not through the setter under test,
        // and the drain that follows keeps it out of the deliveries.
        if (c.earlier) WorkspaceModelAccess::updateRecording(w.model, id, [&](Recording& r) { r.segmentNames.set(*c.earlier, second, id); });
        w.fake.queue.drain();
        Deliveries deliveries(w.model);
        EXPECT_EQ(test::thrownMessage([&] { w.model.setSegmentName(c.typed, second, id); }), c.message);
        // A refused entry must not cost the earlier name: after a blank one "Old.WAV" is still
        // there.
        EXPECT_EQ(w.model.recordings()[2].segmentNames.customName(second), c.stored);
        // Asking the neighbour about the very same segment shows that a name belongs to one
        // recording and not to the frame range.
        EXPECT_EQ(w.model.recordings()[1].segmentNames.customName(second), std::nullopt);
        w.fake.queue.drain();
        // Going back to the automatic name is delivered as a change even where no custom name was
        // set; a refused name delivers nothing.
        EXPECT_EQ(deliveries.saw(Property::recordings), c.message == "(no error)");
    }

    // A recording removed in the meantime is no error.
    Workspace w;
    w.fake.queue.drain();
    Deliveries deliveries(w.model);
    EXPECT_EQ(test::thrownMessage([&] { w.model.setSegmentName("Gate", second, "/recordings/removed.WAV"); }), "(no error)");
    w.fake.queue.drain();
    EXPECT_TRUE(deliveries.seen.empty());
}

}  // namespace
}  // namespace quenvale
