/*
 * Checks how naming presets are added, applied, removed and kept in a defaults store. Presets
 * enter a library through add, which vets the name and may mark a default; write turns the library
 * into one JSON document under a single key, and load reads it back or throws DecodingError. The
 * store tests use an in-memory store that can be told to fail for chosen keys, so both the stored
 * bytes and the order of writes can be observed. Each test builds its own libraries and stores and
 * relies on nothing left by another.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "QuenvaleCore/naming/NamingPresets.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/UUID.h"
#include "support/MemoryDefaultsStore.h"
#include "support/NamingFixtures.h"
#include "support/ThrownMessage.h"

using namespace quenvale;
using test::MemoryDefaultsStore;

namespace {

// Spelled out as literals, so a changed key in the library, which would orphan presets already
// stored, makes the store tests fail.
constexpr const char* key = "Quenvale.NamingPresets.v1";
constexpr const char* copyKey = "Quenvale.NamingPresets.v1.unreadable";

// Every field gets a different non-empty value, so a dropped or swapped field shows up in a
// whole-struct comparison. Only the sound name varies between tests.
UCSNaming fields(const std::string& fx = "Birds") {
    UCSNaming n;
    n.categoryID = "AMBForst";
    n.fxName = fx;
    n.creatorID = "JD";
    n.sourceID = "Park";
    n.userCategory = "EXT";
    n.vendorCategory = "Lib";
    n.userData = "dawn";
    return n;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(NamingPresets, Applying) {
    UCSNaming target;
    target.categoryID = "DOORWood";
    target.fxName = "Creak";
    target.userData = "old";
    struct Case {
        bool includesFXName;
        std::string presetFX;
        std::string resultFX;
    };
    // The flag decides, not whether the preset's sound name is empty: {true, ""} clears the
    // target's "Creak", while {false, ""} keeps it.
    const std::vector<Case> cases{{true, "Birds", "Birds"}, {true, "", ""}, {false, "", "Creak"}};
    for (const Case& c : cases) {
        const NamingPreset preset{makeUUID(), "P", fields(c.presetFX), c.includesFXName};
        UCSNaming expected = fields(c.resultFX);
        EXPECT_EQ(preset.applying(target), expected) << c.includesFXName << c.presetFX;
    }
    // Empty preset fields replace the target's too.
    const NamingPreset blank{makeUUID(), "Blank", UCSNaming(), false};
    // Everything but the sound name ends up empty, so the target's "DOORWood" and "old" must both
    // be gone.
    UCSNaming expected;
    expected.fxName = "Creak";
    EXPECT_EQ(blank.applying(target), expected);
}

TEST(NamingPresets, AddingChecksTheName) {
    NamingPresetLibrary library;
    library.add("  Forest \n", fields(), true, false);
    ASSERT_EQ(library.presets.size(), 1u);
    EXPECT_EQ(library.presets[0].name, "Forest");
    EXPECT_TRUE(isUUIDText(library.presets[0].id));
    // Index 14 follows the groups of 8 and 4 digits and their two hyphens, which makes it the
    // UUID's version digit; 4 means randomly generated. The next check requires the hex letters to
    // be upper case.
    EXPECT_EQ(library.presets[0].id[14], '4');
    EXPECT_EQ(library.presets[0].id.find_first_of("abcdef"), std::string::npos);

    // Snapshot for the refused adds below. They also ask to become the default, so an add that set
    // defaultID before checking the name would differ from it.
    const NamingPresetLibrary before = library;
    struct Case {
        std::string name;
        std::string message;
    };
    // The blank name includes U+3000, the ideographic space, so trimming has to know more than
    // ASCII whitespace. " FOREST " shows that names are trimmed first and then compared without
    // regard to case.
    const std::vector<Case> refused{
        {"", "请输入预设名称。"},
        {" \t\xE3\x80\x80\n", "请输入预设名称。"},
        {"forest", "已有同名预设，请换一个名称。"},
        {" FOREST ", "已有同名预设，请换一个名称。"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(test::thrownMessage([&] { library.add(c.name, fields(), true, true); }), c.message) << c.name;
        EXPECT_EQ(library, before) << c.name;
    }
    // Accents make another name.
    library.add("For\xC3\xAAt", fields(), true, false);
    EXPECT_EQ(library.presets.size(), 2u);
}

TEST(NamingPresets, NameComparisonFollowsTheLocale) {
    NamingPresetLibrary library;
    {
        // The Turkish lower case of İ (U+0130) is a plain i, so "KİT" matches "kit" here. Under
        // en_US the same two names differ and the second add succeeds. The inner block ends this
        // locale before the next one is set.
        test::LocaleScope locale("tr_TR");
        library.add("kit", fields(), true, false);
        EXPECT_EQ(test::thrownMessage([&] { library.add("K\xC4\xB0T", fields(), true, false); }), "已有同名预设，请换一个名称。");
    }
    test::LocaleScope locale("en_US");
    library.add("K\xC4\xB0T", fields(), true, false);
    EXPECT_EQ(library.presets.size(), 2u);
}

TEST(NamingPresets, SoundNameAndDefault) {
    NamingPresetLibrary library;
    library.add("Without", fields("Birds"), false, true);
    // With the flag off, add discards the sound name it was given, so "Birds" never reaches the
    // stored fields.
    EXPECT_EQ(library.presets[0].fields.fxName, "");
    EXPECT_FALSE(library.presets[0].includesFXName);
    EXPECT_EQ(library.defaultID, library.presets[0].id);

    library.add("With", fields("Birds"), true, false);
    EXPECT_EQ(library.presets[1].fields.fxName, "Birds");
    // Adding without the default flag leaves the earlier default in place; adding "Third" with it
    // moves the default there.
    EXPECT_EQ(library.defaultID, library.presets[0].id);
    EXPECT_EQ(library.defaultPreset(), library.presets[0]);
    EXPECT_NE(library.presets[0].id, library.presets[1].id);

    library.add("Third", fields(), true, true);
    EXPECT_EQ(library.defaultPreset()->name, "Third");
}

TEST(NamingPresets, Removing) {
    NamingPresetLibrary library;
    library.add("A", fields(), true, false);
    library.add("B", fields(), true, true);
    library.add("C", fields(), true, false);
    // Copies, not references: remove shifts the vector's elements, and b is still needed after a
    // has gone.
    const NamingPreset a = library.presets[0], b = library.presets[1];

    library.remove(a);
    ASSERT_EQ(library.presets.size(), 2u);
    EXPECT_EQ(library.presets[0].name, "B");
    EXPECT_EQ(library.defaultID, b.id);

    // Only the id counts.
    NamingPreset renamed = b;
    renamed.name = "Other";
    library.remove(renamed);
    ASSERT_EQ(library.presets.size(), 1u);
    EXPECT_EQ(library.presets[0].name, "C");
    // Removing the default clears it; the remaining "C" is not promoted.
    EXPECT_EQ(library.defaultID, std::nullopt);
    EXPECT_EQ(library.defaultPreset(), std::nullopt);
}

TEST(NamingPresets, RoundTripThroughTheStore) {
    NamingPresetLibrary library;
    library.add("Forest", fields(), true, true);
    library.add("Doors", fields("Slam"), false, false);
    MemoryDefaultsStore store;
    library.write(store);
    EXPECT_EQ(NamingPresetLibrary::load(store), library);

    const Json document = json::parse(*store.data(key));
    EXPECT_EQ(document.at("defaultID"), library.presets[0].id);
    // "Doors" was added with "Slam" but without its sound name, hence the empty fxName. The id is
    // generated by add, so it is spliced in from the library.
    EXPECT_EQ(document.at("presets").at(1), Json::parse(R"({"id":")" + library.presets[1].id + R"(","name":"Doors",
        "fields":{"categoryID":"AMBForst","fxName":"","creatorID":"JD","sourceID":"Park","userCategory":"EXT",
        "vendorCategory":"Lib","userData":"dawn"},"includesFXName":false})"));
    EXPECT_FALSE(store.contains(copyKey));

    // Without a default the key is left out; null reads as no default.
    library.defaultID.reset();
    library.write(store);
    EXPECT_FALSE(json::parse(*store.data(key)).contains("defaultID"));
    Json withNull = json::parse(*store.data(key));
    // Put in by hand, because write omits the key instead of storing null.
    withNull["defaultID"] = nullptr;
    store.setData(key, bytesOf(withNull.dump()));
    EXPECT_EQ(NamingPresetLibrary::load(store), library);
}

TEST(NamingPresets, StoredDocumentsThatRead) {
    const std::string id = "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
    const std::string fieldsJSON = R"({"userData":"","categoryID":"AMBForst","fxName":"Rain","creatorID":"",
        "sourceID":"","userCategory":"","vendorCategory":"","extra":1})";
    MemoryDefaultsStore store;
    // Unknown keys at both levels and a different key order must not matter, and the lower-case id
    // is read as upper case.
    store.setData(key, bytesOf(R"({"other":true,"defaultID":"00000000-0000-4000-8000-000000000000","presets":[
        {"includesFXName":true,"fields":)" + fieldsJSON + R"(,"name":"Rain","id":")" + id + R"("}]})"));
    const NamingPresetLibrary library = NamingPresetLibrary::load(store);
    ASSERT_EQ(library.presets.size(), 1u);
    EXPECT_EQ(library.presets[0].id, "6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F");
    EXPECT_EQ(library.presets[0].fields.fxName, "Rain");
    // A default that names no preset is kept as it is, and gives no default preset.
    EXPECT_EQ(library.defaultID, "00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(library.defaultPreset(), std::nullopt);

    MemoryDefaultsStore empty;
    EXPECT_EQ(NamingPresetLibrary::load(empty), NamingPresetLibrary());
    // Loading from an empty store gives an empty library without writing one back.
    EXPECT_EQ(empty.writes, 0);
}

TEST(NamingPresets, StoredDocumentsThatDoNotRead) {
    const std::string preset = R"({"id":"6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F","name":"Rain","includesFXName":true,
        "fields":{"categoryID":"","fxName":"","creatorID":"","sourceID":"","userCategory":"","vendorCategory":"","userData":""}})";
    // Swaps one piece of a valid preset, so each document built this way has a single flaw. The
    // piece must occur in the preset text exactly as written: otherwise find gives npos and
    // replace throws std::out_of_range.
    auto withPreset = [&](const std::string& from, const std::string& to) {
        std::string p = preset;
        p.replace(p.find(from), from.size(), to);
        return R"({"presets":[)" + p + "]}";
    };
    // Covers broken syntax, wrong types, missing keys and malformed ids. The default "nope" is
    // refused for not being a UUID, whereas a well-formed one that names no preset loads.
    const std::vector<std::string> documents{
        "",
        "{",
        "[]",
        R"({"presets":{}})",
        R"({"defaultID":null})",
        R"({"presets":[],"defaultID":"nope"})",
        R"({"presets":[],"defaultID":7})",
        withPreset(R"("id":"6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F")", R"("id":"6F1C2D3E4A5B4C6D8E9F0A1B2C3D4E5F")"),
        withPreset(R"("name":"Rain")", R"("name":null)"),
        withPreset(R"("includesFXName":true)", R"("includesFXName":"yes")"),
        withPreset(R"("includesFXName":true,)", ""),
        withPreset(R"("userData":"")", R"("userDatum":"")"),
        withPreset(R"("fxName":"")", R"("fxName":1)"),
        "\xFF\xFE",
    };
    for (const std::string& document : documents) {
        MemoryDefaultsStore store;
        store.setData(key, bytesOf(document));
        // Taken after the document is put in place, so only writes made by load could change the
        // count.
        const int writes = store.writes;
        try {
            NamingPresetLibrary::load(store);
            ADD_FAILURE() << "read: " << document;
        } catch (const DecodingError& e) {
            // The user reads the fixed sentence, never the parser's English.
            EXPECT_EQ(describe(e), "数据格式不正确，无法读取。");
        }
        EXPECT_EQ(store.writes, writes) << document;
        EXPECT_EQ(*store.data(key), bytesOf(document));
    }
}

// A library written after a failed load keeps the unreadable bytes under a key of their own, once.
TEST(NamingPresets, UnreadableStoredBytesArePreserved) {
    // Valid JSON, but the preset lacks its id, fields and flag: unreadable means that it cannot be
    // decoded, not just that it fails to parse.
    const Bytes unreadable = bytesOf(R"({"presets":[{"name":"My old presets"}]})");
    MemoryDefaultsStore store;
    store.setData(key, unreadable);
    EXPECT_THROW(NamingPresetLibrary::load(store), DecodingError);

    NamingPresetLibrary library;
    library.add("New", fields(), true, false);
    library.write(store);
    EXPECT_EQ(store.data(copyKey), unreadable);
    EXPECT_EQ(NamingPresetLibrary::load(store), library);

    // Later writes replace a readable library and leave the copy alone.
    library.add("Newer", fields(), true, false);
    library.write(store);
    EXPECT_EQ(store.data(copyKey), unreadable);
    EXPECT_EQ(NamingPresetLibrary::load(store), library);

    // An existing copy is never overwritten.
    store.setData(key, bytesOf("garbage"));
    library.write(store);
    EXPECT_EQ(store.data(copyKey), unreadable);
}

TEST(NamingPresets, FailedWritesAreReported) {
    NamingPresetLibrary library;
    library.add("New", fields(), true, false);

    MemoryDefaultsStore store;
    store.failingKeys.insert(key);
    EXPECT_THROW(library.write(store), std::system_error);
    EXPECT_FALSE(store.contains(key));

    // When the unreadable bytes cannot be kept, they are not replaced either.
    MemoryDefaultsStore keeping;
    const Bytes unreadable = bytesOf("not json");
    keeping.setData(key, unreadable);
    // Only the copy's key fails, so the exception must come from saving the copy. That step has to
    // precede replacing the main key; in the reverse order the old bytes would already be lost. No
    // load runs first here, so write itself detects the unreadable bytes.
    keeping.failingKeys.insert(copyKey);
    EXPECT_THROW(library.write(keeping), std::system_error);
    EXPECT_EQ(keeping.data(key), unreadable);
}

}  // namespace
