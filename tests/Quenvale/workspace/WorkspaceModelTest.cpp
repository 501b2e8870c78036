/*
 * Checks how a WorkspaceModel starts, what it reads from and writes to its defaults store, and
 * which property changes it reports, together with the stored text of Ink and DurationUnit. The
 * model tests build it on a FakePlatform, whose store counts writes and whose queue holds
 * deliveries until the test drains it. To observe changes, a test drains the queue after
 * construction, attaches a Deliveries listener, makes the change, drains again and then reads what
 * was seen. State that the model does not let callers set or read directly is reached through
 * WorkspaceModelAccess.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/UUID.h"
#include "support/MemoryDefaultsStore.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {
namespace {

using test::FakePlatform;
using Deliveries = test::ModelDeliveries;
using test::WorkspaceModelAccess;
using Property = WorkspaceModel::Property;

// Spelled out here so that a test can put raw bytes under the stored name. It has to match the key
// the library is read from, or the unreadable data would never be found and no alert would appear.
constexpr const char* presetsKey = "Quenvale.NamingPresets.v1";

// Copies the characters one for one with no text conversion, so a sequence such as FF FE reaches
// the store exactly as written.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Holds one preset, which is enough to tell a loaded library from the empty one a model starts
// with.
NamingPresetLibrary sampleLibrary() {
    UCSNaming fields;
    fields.categoryID = "AMBForst";
    fields.fxName = "Birds";
    NamingPresetLibrary library;
    library.add("森林", fields, true, true);
    return library;
}

TEST(Ink, RawValuesAndStoredForm) {
    // The extra parentheses keep the commas of the template arguments and the braces from being
    // taken as separators between macro arguments.
    EXPECT_EQ(allInks, (std::array<Ink, 3>{Ink::live, Ink::feishu, Ink::wechat}));
    // Matching is exact: a different case, a trailing space or an empty string gives no value
    // instead of a nearest match.
    const std::vector<std::pair<std::string, std::optional<Ink>>> cases = {
        {"live", Ink::live}, {"feishu", Ink::feishu}, {"wechat", Ink::wechat},
        {"Live", std::nullopt}, {"WECHAT", std::nullopt}, {"", std::nullopt}, {"live ", std::nullopt},
    };
    for (const auto& [text, ink] : cases) EXPECT_EQ(fromRaw<Ink>(text), ink) << text;
    // Going from value to text and back covers each entry of allInks, so an ink added there
    // without a matching raw value fails here.
    for (Ink ink : allInks) EXPECT_EQ(fromRaw<Ink>(rawValue(ink)), ink);

    EXPECT_EQ(Json(Ink::feishu), Json("feishu"));
    EXPECT_EQ(Json("wechat").get<Ink>(), Ink::wechat);
    // Decoding is stricter than fromRaw, which returns nullopt for unknown text. Unknown text and
    // a value of the wrong JSON type, such as the number 1, both end in DecodingError.
    EXPECT_THROW(Json("Wechat").get<Ink>(), DecodingError);
    EXPECT_THROW(Json(1).get<Ink>(), DecodingError);
}

TEST(DurationUnit, RawValuesAndStoredForm) {
    EXPECT_EQ(allDurationUnits, (std::array<DurationUnit, 2>{DurationUnit::minutes, DurationUnit::seconds}));
    // The stored words are the Chinese ones. The English enumerator names are refused, and so is
    // 分, although it is the first character of 分钟.
    const std::vector<std::pair<std::string, std::optional<DurationUnit>>> cases = {
        {"分钟", DurationUnit::minutes}, {"秒", DurationUnit::seconds},
        {"分", std::nullopt}, {"minutes", std::nullopt}, {"seconds", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, unit] : cases) EXPECT_EQ(fromRaw<DurationUnit>(text), unit) << text;

    EXPECT_EQ(Json(DurationUnit::minutes), Json("分钟"));
    EXPECT_EQ(Json("秒").get<DurationUnit>(), DurationUnit::seconds);
    EXPECT_THROW(Json("minutes").get<DurationUnit>(), DecodingError);
}

TEST(WorkspaceModel, StartsWithTheInitialValues) {
    // The fake is declared before the model because the model refers to the fake's store instead
    // of holding a copy, as the address check on preferences() shows. Locals are destroyed in
    // reverse order, so the model goes first.
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    EXPECT_TRUE(model.recordings().empty());
    EXPECT_EQ(model.selectedID(), std::nullopt);
    EXPECT_EQ(model.selected(), nullptr);
    EXPECT_TRUE(model.peaks().empty());
    EXPECT_FALSE(model.waveLoading());
    EXPECT_EQ(model.waveProblem(), std::nullopt);
    EXPECT_EQ(model.outputFolder(), std::nullopt);
    EXPECT_TRUE(model.lastExport().empty());
    EXPECT_EQ(model.exportProgress(), std::nullopt);
    EXPECT_FALSE(model.exporting());
    EXPECT_FALSE(model.cancelling());
    EXPECT_EQ(model.status(), std::nullopt);
    EXPECT_EQ(model.alert(), std::nullopt);
    EXPECT_EQ(model.presetLibrary(), NamingPresetLibrary());
    EXPECT_FALSE(model.batchArtwork().has_value());
    EXPECT_EQ(model.artworkName(), std::nullopt);
    EXPECT_FALSE(model.loadingArtwork());
    EXPECT_EQ(model.workspaceURL(), std::nullopt);
    EXPECT_FALSE(model.openingWorkspace());
    EXPECT_FALSE(model.showsFileRenamer());
    EXPECT_TRUE(model.renameSelection().empty());
    EXPECT_FALSE(model.renaming());
    EXPECT_TRUE(model.lastRename().empty());
    EXPECT_FALSE(model.expandedNaming());
    EXPECT_EQ(model.appearance(), Ink::live);
    EXPECT_EQ(model.target(), "5");
    EXPECT_EQ(model.targetUnit(), DurationUnit::minutes);
    EXPECT_EQ(model.tail(), "10");
    EXPECT_EQ(model.segmentIndex(), std::optional<std::int64_t>(0)) << "present, not absent";
    EXPECT_EQ(model.monitor(), Monitor::pair(0, 0));
    EXPECT_FALSE(model.workspaceBusy());
    EXPECT_FALSE(model.importing());
    EXPECT_EQ(&model.preferences(), &fake.defaults);
    EXPECT_EQ(model.player().frame(), 0u);

    // From here the checks look at internal state: no import counted, no wave or export task held,
    // and an artwork request that is already a UUID although no cover has been asked for.
    EXPECT_EQ(WorkspaceModelAccess::importsInFlight(model), 0);
    EXPECT_FALSE(WorkspaceModelAccess::choseWorkflow(model));
    EXPECT_TRUE(isUUIDText(WorkspaceModelAccess::artworkRequest(model)));
    EXPECT_EQ(WorkspaceModelAccess::exportID(model), std::nullopt);
    EXPECT_FALSE(WorkspaceModelAccess::waveTask(model));
    EXPECT_FALSE(WorkspaceModelAccess::exportTask(model));
    EXPECT_TRUE(WorkspaceModelAccess::waveCache(model).empty());
    // Construction only reads. It leaves the store unwritten and puts no job on the task runner.
    EXPECT_EQ(fake.defaults.own.writes, 0);
    EXPECT_EQ(fake.tasks.jobs().size(), 0u);

    // A second model on the same store and platform gets its own request identifier, so the value
    // is neither a constant nor derived from those two.
    WorkspaceModel other(fake.defaults, fake.platform());
    EXPECT_NE(WorkspaceModelAccess::artworkRequest(other), WorkspaceModelAccess::artworkRequest(model));
}

TEST(WorkspaceModel, ReadsTheStoredThemeWithoutWritingIt) {
    using Stored = std::variant<std::monostate, std::string, Bytes>;
    // The monostate row stands for a key that is absent. The last row holds the right letters
    // stored as bytes, which still counts as no theme, so the model falls back to live.
    const std::vector<std::pair<Stored, Ink>> cases = {
        {std::monostate{}, Ink::live},
        {std::string("feishu"), Ink::feishu},
        {std::string("wechat"), Ink::wechat},
        {std::string("live"), Ink::live},
        {std::string("Feishu"), Ink::live},
        {std::string(""), Ink::live},
        {std::string("2"), Ink::live},
        {bytesOf("feishu"), Ink::live},  // not text
    };
    for (const auto& [stored, expected] : cases) {
        FakePlatform fake;
        // At most one of these two conditions holds for a row. For monostate neither does, and the
        // key stays missing.
        if (auto* text = std::get_if<std::string>(&stored)) fake.defaults.own.values[WorkspaceModel::appearanceKey] = *text;
        if (auto* bytes = std::get_if<Bytes>(&stored)) fake.defaults.own.values[WorkspaceModel::appearanceKey] = *bytes;
        // The snapshot shows that a value the model cannot use, such as "Feishu", is left in place
        // and not replaced by the fallback.
        const auto before = fake.defaults.own.values;
        WorkspaceModel model(fake.defaults, fake.platform());
        EXPECT_EQ(model.appearance(), expected) << stored.index();
        EXPECT_EQ(fake.defaults.own.writes, 0);
        EXPECT_EQ(fake.defaults.own.values, before);
    }
}

TEST(WorkspaceModel, LoadsThePresetLibraryAndReportsOneItCannotRead) {
    {
        FakePlatform fake;
        sampleLibrary().write(fake.defaults.own);
        // Storing the sample already counts as writing, so the count is taken afterwards and
        // compared with itself instead of with zero.
        const int writes = fake.defaults.own.writes;
        WorkspaceModel model(fake.defaults, fake.platform());
        EXPECT_EQ(model.presetLibrary(), NamingPresetLibrary::load(fake.defaults.own));
        ASSERT_EQ(model.presetLibrary().presets.size(), 1u);
        EXPECT_EQ(model.presetLibrary().presets[0].name, "森林");
        EXPECT_EQ(model.alert(), std::nullopt);
        EXPECT_EQ(fake.defaults.own.writes, writes);
    }
    // Three different ways to be unreadable: text that is not JSON, valid JSON whose presets entry
    // is an object where a list belongs, and bytes that are not valid UTF-8. All give the same
    // alert and an empty library.
    for (const std::string unreadable : {"{not json", R"({"presets":{}})", "\xFF\xFE"}) {
        FakePlatform fake;
        fake.defaults.own.values[presetsKey] = bytesOf(unreadable);
        WorkspaceModel model(fake.defaults, fake.platform());
        EXPECT_EQ(model.alert(), std::optional<std::string>("无法读取命名预设。数据格式不正确，无法读取。")) << unreadable;
        EXPECT_EQ(model.presetLibrary(), NamingPresetLibrary());
        // Nothing is written at creation; the bytes wait for the next write to be kept aside.
        EXPECT_EQ(fake.defaults.own.writes, 0);
        EXPECT_EQ(fake.defaults.own.data(presetsKey), bytesOf(unreadable));
        EXPECT_FALSE(fake.defaults.own.contains(NamingPresetLibrary::unreadableCopyKey));
    }
}

TEST(WorkspaceModel, FallbackSuitesOnlyForTheStandardStoreAndTheRightIdentifier) {
    // The order is part of the expectation, because the vectors are compared element by element
    // and an earlier suite takes precedence in lookup.
    const std::vector<std::string> all = {
        "local.quenvale.app.editing-r4.workspace.ripple",
        "local.quenvale.app.editing-r4.workspace",
        "local.quenvale.app.editing-r4",
        "local.quenvale.app",
    };
    // Leaves out all[2], the suite whose name equals the app identifier used in the first case.
    // The other three keep their order.
    const std::vector<std::string> withoutOwn = {all[0], all[1], all[3]};
    enum class Store { standard, memory, otherStandard };
    struct Case {
        Store store;
        std::optional<std::string> identifier;
        std::vector<std::string> suites;
    };
    // The identifier is matched by its beginning. Both "editing-r4.nightly" and "editing-r4x" get
    // all four suites, since neither equals a name in the list and nothing has to be left out. An
    // older number, a capital first letter, a shorter name or no identifier gives none.
    const std::vector<Case> cases = {
        {Store::standard, "local.quenvale.app.editing-r4", withoutOwn},
        {Store::standard, "local.quenvale.app.editing-r4.nightly", all},
        {Store::standard, "local.quenvale.app.editing-r4x", all},
        {Store::standard, "local.quenvale.app.editing-r3", {}},
        {Store::standard, "Local.quenvale.app.editing-r4", {}},
        {Store::standard, "local.quenvale.app", {}},
        {Store::standard, std::nullopt, {}},
        {Store::memory, "local.quenvale.app.editing-r4", {}},
        {Store::otherStandard, "local.quenvale.app.editing-r4", {}},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        fake.bundleIdentifier = c.identifier;
        test::MemoryDefaultsStore memory;
        test::FakeStandardDefaults otherStandard;  // the same kind and contents, another object
        // The casts give the branches one common type, which the conditional operator needs
        // because the two store classes differ. Casting to a reference also keeps the object's
        // identity, and the otherStandard case depends on that.
        DefaultsStore& store = c.store == Store::standard ? static_cast<DefaultsStore&>(fake.defaults)
                             : c.store == Store::memory   ? static_cast<DefaultsStore&>(memory)
                                                          : static_cast<DefaultsStore&>(otherStandard);
        WorkspaceModel model(store, fake.platform());
        // Checked on the platform's own store even when the model was given a different one, so a
        // model built on another store must not attach suites to the standard store as a side
        // effect.
        EXPECT_EQ(fake.defaults.suites, c.suites) << c.identifier.value_or("(none)") << " " << static_cast<int>(c.store);
        EXPECT_TRUE(otherStandard.suites.empty());
    }
}

TEST(WorkspaceModel, ThemeAndPresetsAreFoundInTheSuitesWithoutCopyingThem) {
    // The bundle identifier stays at the fake's default, so this test relies on that default being
    // one that turns the fallback suites on.
    FakePlatform fake;
    test::MemoryDefaultsStore& older = fake.defaults.available["local.quenvale.app.editing-r4.workspace"];
    older.setText(WorkspaceModel::appearanceKey, "wechat");
    sampleLibrary().write(older);
    // A competing theme in a later suite. The lookup reaches "editing-r4.workspace" before
    // "local.quenvale.app", so wechat must win over feishu.
    fake.defaults.available["local.quenvale.app"].setText(WorkspaceModel::appearanceKey, "feishu");
    const int olderWrites = older.writes;

    WorkspaceModel model(fake.defaults, fake.platform());
    EXPECT_EQ(model.appearance(), Ink::wechat) << "the earlier suite in the lookup order wins";
    ASSERT_EQ(model.presetLibrary().presets.size(), 1u);
    EXPECT_EQ(fake.defaults.own.writes, 0);
    EXPECT_EQ(older.writes, olderWrites);

    // A store of its own sees none of it.
    test::MemoryDefaultsStore separate;
    WorkspaceModel alone(separate, fake.platform());
    EXPECT_EQ(alone.appearance(), Ink::live);
    EXPECT_TRUE(alone.presetLibrary().presets.empty());
}

TEST(WorkspaceModel, ThemeChangesAreWrittenOnceAndReadAgain) {
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    // Runs whatever construction may have queued before the listener is attached, so that seen
    // holds only the changes made below.
    fake.queue.drain();
    Deliveries deliveries(model);

    model.setAppearance(Ink::live);
    fake.queue.drain();
    EXPECT_EQ(fake.defaults.own.writes, 0) << "the current theme writes nothing";
    EXPECT_TRUE(deliveries.seen.empty());

    model.setAppearance(Ink::feishu);
    fake.queue.drain();
    EXPECT_EQ(model.appearance(), Ink::feishu);
    EXPECT_EQ(fake.defaults.own.writes, 1);
    EXPECT_EQ(fake.defaults.own.text(WorkspaceModel::appearanceKey), std::optional<std::string>("feishu"));
    ASSERT_EQ(deliveries.seen.size(), 1u);
    EXPECT_EQ(deliveries.seen[0], PropertySet{Property::appearance});

    // Repeating feishu adds no write and wechat adds one, which takes the count from 1 to 2. The
    // queue is not drained before the check because the setter writes at once; only the
    // notification waits.
    model.setAppearance(Ink::feishu);
    model.setAppearance(Ink::wechat);
    EXPECT_EQ(fake.defaults.own.writes, 2);
    EXPECT_EQ(fake.defaults.own.text(WorkspaceModel::appearanceKey), std::optional<std::string>("wechat"));

    WorkspaceModel next(fake.defaults, fake.platform());
    EXPECT_EQ(next.appearance(), Ink::wechat);
}

TEST(WorkspaceModel, AThemeThatCannotBeSavedIsReportedNotTakenForSaved) {
    FakePlatform fake;
    // A readable value is stored before the key is made to fail, so the test can show that the
    // failed write leaves feishu in place.
    fake.defaults.own.setText(WorkspaceModel::appearanceKey, "feishu");
    fake.defaults.own.failingKeys.insert(WorkspaceModel::appearanceKey);
    WorkspaceModel model(fake.defaults, fake.platform());
    fake.queue.drain();
    Deliveries deliveries(model);

    model.setAppearance(Ink::wechat);
    fake.queue.drain();
    // The alert joins two sentences: what could not be done, then the reason the store gave. The
    // unreadable preset library is reported in the same pattern.
    EXPECT_EQ(model.alert(), std::optional<std::string>("无法保存主题设置。磁盘是只读的。"));
    EXPECT_EQ(model.appearance(), Ink::wechat) << "the window keeps the choice for this run";
    EXPECT_EQ(fake.defaults.own.text(WorkspaceModel::appearanceKey), std::optional<std::string>("feishu"));
    ASSERT_EQ(deliveries.seen.size(), 1u);
    // The theme change and the alert come from one setter call and arrive as a single delivery
    // with both properties, not as two.
    EXPECT_EQ(deliveries.seen[0], (PropertySet{Property::appearance, Property::alert}));

    WorkspaceModel next(fake.defaults, fake.platform());
    EXPECT_EQ(next.appearance(), Ink::feishu) << "what was not saved does not come back";
}

TEST(WorkspaceModel, WritesNotifyAsTheirTypesSay) {
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&)> write;
        // No value means that the write must cause no delivery at all.
        std::optional<Property> notifies;
    };
    // Most rows come in pairs, one writing the value already held and one writing a new value.
    // Segment -3 becomes 0, equals the current 0 and so stays silent. The recordings row is the
    // exception: assigning an empty list over an empty list still notifies, because that write is
    // not compared with the old value.
    const std::vector<Case> cases = {
        {"absent alert again", [](WorkspaceModel& m) { m.setAlert(std::nullopt); }, std::nullopt},
        {"an alert", [](WorkspaceModel& m) { m.setAlert("消息"); }, Property::alert},
        {"the same status", [](WorkspaceModel& m) { WorkspaceModelAccess::setStatus(m, std::nullopt); }, std::nullopt},
        {"a status", [](WorkspaceModel& m) { WorkspaceModelAccess::setStatus(m, "已保存"); }, Property::status},
        {"the same target", [](WorkspaceModel& m) { m.setTarget("5"); }, std::nullopt},
        {"another target", [](WorkspaceModel& m) { m.setTarget("5,5"); }, Property::target},
        {"the same unit", [](WorkspaceModel& m) { m.setTargetUnit(DurationUnit::minutes); }, std::nullopt},
        {"another unit", [](WorkspaceModel& m) { m.setTargetUnit(DurationUnit::seconds); }, Property::targetUnit},
        {"the same tail", [](WorkspaceModel& m) { m.setTail("10"); }, std::nullopt},
        {"another tail", [](WorkspaceModel& m) { m.setTail(""); }, Property::tail},
        {"segment 0 again", [](WorkspaceModel& m) { m.setSegmentIndex(0); }, std::nullopt},
        {"no segment", [](WorkspaceModel& m) { m.setSegmentIndex(std::nullopt); }, Property::segmentIndex},
        {"a negative segment reads as 0", [](WorkspaceModel& m) { m.setSegmentIndex(-3); }, std::nullopt},
        {"naming stays folded", [](WorkspaceModel& m) { m.setExpandedNaming(false); }, std::nullopt},
        {"naming unfolded", [](WorkspaceModel& m) { m.setExpandedNaming(true); }, Property::expandedNaming},
        {"the same empty rename selection", [](WorkspaceModel& m) { m.setRenameSelection({}); }, std::nullopt},
        {"a rename selection", [](WorkspaceModel& m) { m.setRenameSelection({"/a.wav"}); }, Property::renameSelection},
        {"the same preset library", [](WorkspaceModel& m) { m.setPresetLibrary({}); }, std::nullopt},
        {"another preset library", [](WorkspaceModel& m) { m.setPresetLibrary(sampleLibrary()); }, Property::presetLibrary},
        {"recordings, unchanged", [](WorkspaceModel& m) { WorkspaceModelAccess::assignRecordings(m, {}); }, Property::recordings},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh model, since "the same target" or "the same unit" only holds
        // against the initial values.
        FakePlatform fake;
        WorkspaceModel model(fake.defaults, fake.platform());
        fake.queue.drain();
        Deliveries deliveries(model);
        c.write(model);
        fake.queue.drain();
        if (c.notifies) {
            ASSERT_EQ(deliveries.seen.size(), 1u) << c.what;
            // Tests for membership and not equality, so a write may report further properties in
            // the same delivery without failing here.
            EXPECT_TRUE(deliveries.seen[0].contains(*c.notifies)) << c.what;
        } else {
            EXPECT_TRUE(deliveries.seen.empty()) << c.what;
        }
    }
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    model.setSegmentIndex(-3);
    EXPECT_EQ(model.segmentIndex(), std::optional<std::int64_t>(0));
}

TEST(WorkspaceModel, AChangeInsideOneRecordingNotifiesOnce) {
    test::TempDir dir;
    test::simpleWav(1, 8000, 16, 100).write(dir / "a.wav");
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    WorkspaceModelAccess::append(model, {test::importedRecording(WaveFile::open(dir / "a.wav"))});
    fake.queue.drain();
    Deliveries deliveries(model);

    // The recording is found by its file path and changed in place by the callback. The result is
    // true when a recording with that path exists.
    EXPECT_TRUE(WorkspaceModelAccess::updateRecording(model, dir / "a.wav", [](Recording& r) { r.naming.fxName = "Rain"; }));
    fake.queue.drain();
    EXPECT_EQ(deliveries.seen, std::vector<PropertySet>{PropertySet{Property::recordings}});
    EXPECT_EQ(model.recordings()[0].naming.fxName, "Rain");

    EXPECT_FALSE(WorkspaceModelAccess::updateRecording(model, dir / "b.wav", [](Recording& r) { r.naming.fxName = "x"; }));
    // An exception from the callback passes through to the caller. The count below stays at 1, the
    // delivery from the successful change, so a refused change leaves nothing queued.
    EXPECT_THROW(WorkspaceModelAccess::updateRecording(model, dir / "a.wav",
                                                       [](Recording&) { throw QuenvaleError("拒绝"); }),
                 QuenvaleError);
    fake.queue.drain();
    EXPECT_EQ(deliveries.seen.size(), 1u) << "neither a missing recording nor a refused change notifies";
}

TEST(WorkspaceModel, BusyImportingAndSelectedAreDerived) {
    using Setter = void (*)(WorkspaceModel&, bool);
    // Any one of these flags alone must make the workspace busy, and none of them may count as
    // importing, which follows from the number of imports in flight.
    const std::vector<std::pair<const char*, Setter>> flags = {
        {"exporting", WorkspaceModelAccess::setExporting},
        {"loading a cover", WorkspaceModelAccess::setLoadingArtwork},
        {"opening a workspace", WorkspaceModelAccess::setOpeningWorkspace},
        {"saving the workspace", WorkspaceModelAccess::setSavingWorkspace},
        {"renaming", WorkspaceModelAccess::setRenaming},
        {"recovering interrupted work", WorkspaceModelAccess::setRecovering},
    };
    for (const auto& [what, set] : flags) {
        FakePlatform fake;
        WorkspaceModel model(fake.defaults, fake.platform());
        fake.queue.drain();
        // Listens only to the properties that workspaceBusy is said to depend on. If a flag's
        // property were missing from that set, busy would change without a delivery and the count
        // below would be 0. A new source of busyness therefore has to be added to the set as well.
        Deliveries busy(model, WorkspaceModel::workspaceBusyProperties());
        set(model, true);
        EXPECT_TRUE(model.workspaceBusy()) << what;
        EXPECT_FALSE(model.importing()) << what;
        fake.queue.drain();
        EXPECT_EQ(busy.seen.size(), 1u) << what;
        set(model, false);
        EXPECT_FALSE(model.workspaceBusy()) << what;
    }
    {
        FakePlatform fake;
        WorkspaceModel model(fake.defaults, fake.platform());
        fake.queue.drain();
        Deliveries importing(model, WorkspaceModel::importingProperties());
        // Importing is derived from a count and not a flag: 2 in flight makes both importing and
        // workspaceBusy true, and going back to 0 clears both.
        WorkspaceModelAccess::setImportsInFlight(model, 2);
        EXPECT_TRUE(model.importing());
        EXPECT_TRUE(model.workspaceBusy());
        fake.queue.drain();
        EXPECT_EQ(importing.seen.size(), 1u);
        WorkspaceModelAccess::setImportsInFlight(model, 0);
        EXPECT_FALSE(model.importing());
        EXPECT_FALSE(model.workspaceBusy());
    }

    // Two recordings of the same file (which the model never loads): the first in list order.
    test::TempDir dir;
    test::simpleWav(1, 8000, 16, 100).write(dir / "a.wav");
    const WaveFile wave = WaveFile::open(dir / "a.wav");
    // Both recordings share one path, so the selected ID matches either of them and only fxName
    // tells which one was returned.
    Recording first = test::importedRecording(wave), second = test::importedRecording(wave);
    first.naming.fxName = "first";
    second.naming.fxName = "second";
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    fake.queue.drain();
    Deliveries selected(model, WorkspaceModel::selectedProperties());
    WorkspaceModelAccess::append(model, {first, second});
    // Appending does not select anything by itself, so selected() is still null although the list
    // now holds two recordings.
    EXPECT_EQ(model.selected(), nullptr) << "nothing selected";
    WorkspaceModelAccess::setSelectedID(model, dir / "a.wav");
    ASSERT_NE(model.selected(), nullptr);
    EXPECT_EQ(model.selected()->naming.fxName, "first");
    WorkspaceModelAccess::setSelectedID(model, dir / "gone.wav");
    EXPECT_EQ(model.selected(), nullptr) << "a selection that names no recording";
    // The append and the two selection changes were all made before this drain, so the three
    // changes are merged into one delivery.
    fake.queue.drain();
    EXPECT_EQ(selected.seen.size(), 1u);
}

}  // namespace
}  // namespace quenvale
