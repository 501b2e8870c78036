/*
 * Runs the rename rules on recordings imported under fixed file names: which ones a search shows,
 * which value they share, which field a replacement acts on, how many match and what stops a
 * rename. The rules after the search take lists of pointers, built once by a helper, so a pending
 * name set later on the vector's element shows through the same list. No file is renamed here.
 */
#include "Quenvale/naming/FileRenameRules.h"

#include <gtest/gtest.h>

#include "support/Recordings.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {
namespace {

using Names = std::vector<std::string>;
using Field = UCSFileField;

Recording recording(const std::string& name) {
    return test::importedRecording(test::describedRecording("/takes/" + name, 2, 1000, 16, 1000));
}

// The pointers lead into the given vector, so it must outlive the result and must not grow or be
// reordered while the list is in use.
std::vector<const Recording*> all(const std::vector<Recording>& recordings) {
    std::vector<const Recording*> out;
    for (const Recording& r : recordings) out.push_back(&r);
    return out;
}

Names namesOf(const std::vector<const Recording*>& recordings) {
    Names out;
    for (const Recording* r : recordings) out.push_back(currentFileName(*r));
    return out;
}

TEST(FileRenameRules, TheFilterIsTheUserSearchOfTheWholeQuery) {
    std::vector<Recording> recordings{recording("Café Terrace.wav"), recording("ＲＡＩＮ Roof.wav"), recording("TAKE_0017.wav"),
                                      recording("场记 02 雨声.wav")};
    // The file keeps its old name while a new stem is pending. Both names can be found by a
    // search, but "take etude" fails because neither name alone holds the whole text.
    recordings[2].existingName.set(Field::stem, "Étude du soir");
    struct Case {
        const char* query;
        Names shown;
    };
    const Case cases[] = {
        {"", {"Café Terrace.wav", "ＲＡＩＮ Roof.wav", "TAKE_0017.wav", "场记 02 雨声.wav"}},
        {"cafe", {"Café Terrace.wav"}},        // blind to accents
        {"CAFÉ", {"Café Terrace.wav"}},        // and to case
        {"rain", {"ＲＡＩＮ Roof.wav"}},        // and to width
        {"etude", {"TAKE_0017.wav"}},          // the proposed name
        {"take etude", {}},                    // one term
        {" ", {"Café Terrace.wav", "ＲＡＩＮ Roof.wav", "TAKE_0017.wav", "场记 02 雨声.wav"}},
        {"  ", {}},                            // two spaces are two spaces
        {"雨声", {"场记 02 雨声.wav"}},
        {"02 雨", {"场记 02 雨声.wav"}},
        {"wav ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(namesOf(visibleRecordings(recordings, c.query)), c.shown);
    }
    // Letter case counts in no locale: this suite runs in each.
    const std::vector<Recording> rain{recording("RAINWood_Heavy Rain_ZHL_North.wav")};
    for (const char* query : {"rainwood", "RAINWOOD", "RainWood", "heavy rain"})
        EXPECT_EQ(namesOf(visibleRecordings(rain, query)), Names{"RAINWood_Heavy Rain_ZHL_North.wav"}) << query;
}

TEST(FileRenameRules, SharedValuesAndTheReplacedField) {
    std::vector<Recording> recordings{recording("RAINWood_Heavy Rain_ZHL_North.wav"), recording("RAINWood_Light Rain_ZHL_North.wav")};
    const std::vector<const Recording*> both = all(recordings);
    // No recordings and differing values both give nothing, while a value that is empty in both is
    // still shared and comes back as "".
    EXPECT_EQ(commonValue({}, Field::fxName), std::nullopt);
    EXPECT_EQ(commonValue(both, Field::fxName), std::nullopt);
    EXPECT_EQ(commonValue(both, Field::creatorID), "ZHL");
    EXPECT_EQ(commonValue(both, Field::userData), "");
    recordings[1].existingName.set(Field::fxName, "Heavy Rain");
    EXPECT_EQ(commonValue(both, Field::fxName), "Heavy Rain") << "a pending value counts";

    const std::vector<Field> ucs = editableFields(both);
    ASSERT_EQ(ucs.size(), 8u);
    EXPECT_EQ(ucs.front(), Field::categoryID);
    EXPECT_EQ(ucs.back(), Field::number);
    struct Case {
        Field chosen;
        std::vector<Field> fields;
        Field used;
    };
    // The chosen field is kept when it is on offer. Otherwise the first offered field is used, and
    // the stem when none is offered.
    const Case cases[] = {
        {Field::fxName, ucs, Field::fxName},
        {Field::stem, ucs, Field::categoryID},
        {Field::fxName, {Field::stem}, Field::stem},
        {Field::fxName, {}, Field::stem},
        {Field::number, ucs, Field::number},
    };
    for (const Case& c : cases) EXPECT_EQ(replaceFieldFor(c.chosen, c.fields), c.used) << rawValue(c.chosen);
}

TEST(FileRenameRules, MatchesAreLiteralAndProblemsComeFromPendingNamesOnly) {
    std::vector<Recording> recordings{recording("场记 02 雨声.wav"), recording("场记 03 雨夜.wav"), recording("Rain rain.wav")};
    const std::vector<const Recording*> chosen = all(recordings);
    EXPECT_EQ(matchCount(chosen, Field::stem, "雨"), 2u);
    // "Rain rain.wav" matches "rain" once, since the capitalised word differs, and "RAIN" not at
    // all. Unlike the search, matching respects case.
    EXPECT_EQ(matchCount(chosen, Field::stem, "rain"), 1u);
    EXPECT_EQ(matchCount(chosen, Field::stem, "RAIN"), 0u);
    EXPECT_EQ(matchCount(chosen, Field::stem, ""), 0u);
    EXPECT_EQ(matchCount(chosen, Field::fxName, "雨"), 0u) << "plain names hold no sound name";

    EXPECT_EQ(firstProblem(chosen), std::nullopt);
    EXPECT_FALSE(anyChanges(chosen));
    // The later recording gets its bad name first, so the empty name reported below can only come
    // from list order, not from the order of editing.
    recordings[2].existingName.set(Field::stem, "a/b");
    recordings[1].existingName.set(Field::stem, "");
    EXPECT_TRUE(anyChanges(chosen));
    EXPECT_EQ(firstProblem(chosen), "文件名不能为空。") << "list order";
    EXPECT_EQ(firstProblem({chosen[2]}), "文件名含有路径字符或超过 255 字节。");
}

}  // namespace
}  // namespace quenvale
