/*
 * Checks how a recording's file name is split into UCS fields, edited and put together again.
 * Parsing fills the fields and decides whether the name is a UCS name or a plain one; `set` then
 * records edits as changes against the parsed values. `proposedName` builds the new name from the
 * original and those changes without judging it, while `validatedName` returns the same name or
 * throws a message for the user. Because fields are told apart only by `_` and `-`, much of the
 * validation guards against values that would be read back as different fields.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QuenvaleCore/naming/UCSFileName.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/NamingFixtures.h"
#include "support/ThrownMessage.h"

using namespace quenvale;
using F = UCSFileField;

namespace {

// The folder plays no part in the result. Names are judged against the fixture catalogue, so only
// its identifiers count as known.
UCSFileName parse(const std::string& name) { return UCSFileName("/rec/" + name, test::namingCatalogue()); }

// The returned name is dropped, as only the text of the exception matters here.
std::string validationMessage(const UCSFileName& name) {
    return test::thrownMessage([&] { name.validatedName(); });
}

TEST(UCSFileField, Table) {
    struct Case {
        F field;
        std::string raw, title, label;
    };
    // The rows stand in the order of `allUCSFileFields`, because the loop compares the two by
    // position. `number` and `stem` have no UCS label: the one is the tail of a block, the other
    // the whole name without its extension.
    const std::vector<Case> cases{
        {F::categoryID, "categoryID", "音效分类", "CatID"},
        {F::userCategory, "userCategory", "自定义分类", "UserCategory"},
        {F::vendorCategory, "vendorCategory", "素材库子类", "VendorCategory"},
        {F::fxName, "fxName", "声音名称", "FXName"},
        {F::creatorID, "creatorID", "录音者", "CreatorID"},
        {F::sourceID, "sourceID", "项目或素材库", "SourceID"},
        {F::userData, "userData", "附加信息", "UserData"},
        {F::number, "number", "尾部编号", ""},
        {F::stem, "stem", "文件名", ""},
    };
    // The loop indexes both lists with the same counter, so unequal sizes must stop the test
    // first.
    ASSERT_EQ(cases.size(), allUCSFileFields.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allUCSFileFields[i], c.field);
        EXPECT_EQ(rawValue(c.field), c.raw);
        EXPECT_EQ(title(c.field), c.title);
        EXPECT_EQ(ucsLabel(c.field), c.label);
        EXPECT_EQ(fromRaw<F>(c.raw), c.field);
        // The JSON form is the raw value, which makes these strings part of the stored format.
        EXPECT_EQ(Json(c.field), Json(c.raw));
        EXPECT_EQ(Json(c.raw).get<F>(), c.field);
    }
    // Raw values are matched exactly. The label `CatID` is no raw value, and neither other case
    // nor a trailing space is forgiven.
    for (const char* other : {"CatID", "CategoryID", "categoryid", "", "stem "}) {
        EXPECT_EQ(fromRaw<F>(other), std::nullopt) << other;
        EXPECT_THROW(Json(other).get<F>(), DecodingError) << other;
    }
    EXPECT_THROW(Json(3).get<F>(), DecodingError);
}

// A name is UCS when its first block starts with a catalogue identifier, in whatever case, and the
// FXName is not empty. `AMBForst_Lib-` has a vendor category but no FXName and `Xyz_Rain` has an
// unknown identifier, so both are plain. Their fields are filled in all the same.
TEST(UCSFileName, Parsing) {
    struct Case {
        std::string name;
        bool ucs;
        std::map<F, std::string> fields;  // fields not listed are empty
    };
    // Underscores cut the stem into blocks: category, name, creator, source, and the rest as user
    // data. The first two are cut again at their first hyphen, so `AMBForst-EXT-B` gives `EXT-B`
    // and `Lib-Birds-dawn` gives `Lib` and `Birds-dawn`; without a hyphen the second block is
    // FXName alone. Digits at the end of the user data are the number if a separator or nothing
    // stands before them: `Take 03` gives 03 and a lone `12` gives 12, but `Take02` stays whole.
    const std::vector<Case> cases{
        {"AMBForst-EXT_Lib-Birds at dawn_JD_Park_Take 03.wav", true,
         {{F::categoryID, "AMBForst"}, {F::userCategory, "EXT"}, {F::vendorCategory, "Lib"},
          {F::fxName, "Birds at dawn"}, {F::creatorID, "JD"}, {F::sourceID, "Park"}, {F::userData, "Take"},
          {F::number, "03"}, {F::stem, "AMBForst-EXT_Lib-Birds at dawn_JD_Park_Take 03"}}},
        {"ambforst_Rain.WAV", true, {{F::categoryID, "ambforst"}, {F::fxName, "Rain"}, {F::stem, "ambforst_Rain"}}},
        {"AMBForst-EXT-B_Lib-Birds-dawn.wav", true,
         {{F::categoryID, "AMBForst"}, {F::userCategory, "EXT-B"}, {F::vendorCategory, "Lib"},
          {F::fxName, "Birds-dawn"}, {F::stem, "AMBForst-EXT-B_Lib-Birds-dawn"}}},
        {"AMBForst_.wav", false, {{F::categoryID, "AMBForst"}, {F::stem, "AMBForst_"}}},
        {"AMBForst.wav", false, {{F::categoryID, "AMBForst"}, {F::stem, "AMBForst"}}},
        {"AMBForst_Lib-.wav", false, {{F::categoryID, "AMBForst"}, {F::vendorCategory, "Lib"}, {F::stem, "AMBForst_Lib-"}}},
        {"Xyz_Rain.wav", false, {{F::categoryID, "Xyz"}, {F::fxName, "Rain"}, {F::stem, "Xyz_Rain"}}},
        {"Recording 01.wav", false, {{F::categoryID, "Recording 01"}, {F::stem, "Recording 01"}}},
        {"AMBForst_Rain_JD_Park_12.wav", true,
         {{F::categoryID, "AMBForst"}, {F::fxName, "Rain"}, {F::creatorID, "JD"}, {F::sourceID, "Park"},
          {F::number, "12"}, {F::stem, "AMBForst_Rain_JD_Park_12"}}},
        {"AMBForst_Rain_JD_Park_Take02.wav", true,
         {{F::categoryID, "AMBForst"}, {F::fxName, "Rain"}, {F::creatorID, "JD"}, {F::sourceID, "Park"},
          {F::userData, "Take02"}, {F::stem, "AMBForst_Rain_JD_Park_Take02"}}},
        {"AMBForst_Rain_JD_Park_A_B_07.wav", true,
         {{F::categoryID, "AMBForst"}, {F::fxName, "Rain"}, {F::creatorID, "JD"}, {F::sourceID, "Park"},
          {F::userData, "A_B"}, {F::number, "07"}, {F::stem, "AMBForst_Rain_JD_Park_A_B_07"}}},
        // Mixed runs of "_" and white space (the ideographic space included) separate the number.
        {"AMBForst_Rain_JD_Park_Take _\xE3\x80\x80" "5.wav", true,
         {{F::categoryID, "AMBForst"}, {F::fxName, "Rain"}, {F::creatorID, "JD"}, {F::sourceID, "Park"},
          {F::userData, "Take"}, {F::number, "5"}, {F::stem, "AMBForst_Rain_JD_Park_Take _\xE3\x80\x80" "5"}}},
        // Full-width digits are no number.
        {"AMBForst_Rain_JD_Park_Take \xEF\xBC\x93.wav", true,
         {{F::categoryID, "AMBForst"}, {F::fxName, "Rain"}, {F::creatorID, "JD"}, {F::sourceID, "Park"},
          {F::userData, "Take \xEF\xBC\x93"}, {F::stem, "AMBForst_Rain_JD_Park_Take \xEF\xBC\x93"}}},
        {"AMBForst_Rain__Park", true,
         {{F::categoryID, "AMBForst"}, {F::fxName, "Rain"}, {F::sourceID, "Park"}, {F::stem, "AMBForst_Rain__Park"}}},
        {".hidden", false, {{F::categoryID, ".hidden"}, {F::stem, ".hidden"}}},
    };
    for (const Case& c : cases) {
        // A name that has only been parsed must come back unchanged, plain or UCS, with no edit
        // recorded.
        const UCSFileName name = parse(c.name);
        EXPECT_EQ(name.isUCS(), c.ucs) << c.name;
        EXPECT_EQ(name.originalName(), c.name);
        EXPECT_TRUE(name.changes().empty());
        EXPECT_EQ(name.proposedName(), c.name);
        // Goes through the full field list rather than the expected map, so a value that turns up
        // in an unlisted field also fails.
        for (F field : allUCSFileFields) {
            auto it = c.fields.find(field);
            EXPECT_EQ(name.value(field), it == c.fields.end() ? "" : it->second) << c.name << " " << rawValue(field);
        }
    }
    // Without a catalogue no name is a UCS name.
    EXPECT_FALSE(UCSFileName("/rec/AMBForst_Rain.wav", UCSCatalogue()).isUCS());
}

TEST(UCSFileName, EditsAreRecordedOrWithdrawn) {
    UCSFileName ucs = parse("AMBForst-EXT_Lib-Birds at dawn_JD_Park_Take 03.wav");
    // The stem of a UCS name follows from its fields, so setting it directly is ignored.
    ucs.set(F::stem, "Other");
    EXPECT_TRUE(ucs.changes().empty());
    ucs.set(F::number, "04");
    EXPECT_EQ(ucs.proposedName(), "AMBForst-EXT_Lib-Birds at dawn_JD_Park_Take 04.wav");
    // Setting the parsed value again removes the edit instead of recording one that changes
    // nothing.
    ucs.set(F::number, "03");
    EXPECT_TRUE(ucs.changes().empty());
    EXPECT_EQ(ucs.proposedName(), "AMBForst-EXT_Lib-Birds at dawn_JD_Park_Take 03.wav");

    // Stored unaltered; a canonically equal value withdraws the edit.
    UCSFileName accented = parse("AMBForst_Caf\xC3\xA9.wav");
    // The outer spaces make this differ from the parsed value, so it counts as an edit and is kept
    // with its spaces. Without them the decomposed `é` equals the composed one.
    accented.set(F::fxName, " Cafe\xCC\x81 ");
    EXPECT_EQ(accented.changes().at(F::fxName), " Cafe\xCC\x81 ");
    accented.set(F::fxName, "Cafe\xCC\x81");
    EXPECT_TRUE(accented.changes().empty());

    UCSFileName plain = parse("take.wav");
    // A plain name takes edits of its stem only; those of UCS fields leave no trace.
    plain.set(F::fxName, "Rain");
    plain.set(F::number, "5");
    EXPECT_TRUE(plain.changes().empty());
    plain.set(F::stem, "Rain");
    EXPECT_EQ(plain.changes().at(F::stem), "Rain");
}

TEST(UCSFileName, ProposedNames) {
    struct Case {
        std::string name;
        std::vector<std::pair<F, std::string>> edits;
        std::string proposed;
    };
    // A missing block is filled in as empty to keep the positions: a source without a creator
    // gives `Rain__Park`, user data without both gives `Rain___Wide`. Clearing the last block
    // drops it with its underscore, but an empty block before it stays, hence `AMBForst_Rain_`. A
    // new number follows existing user data after a space, while a replaced one keeps its
    // separator, as in `A_B_07` to `A_B_8`. With the user data cleared, the number makes up the
    // fifth block alone.
    const std::vector<Case> cases{
        {"AMBForst_Rain_JD_Park_Take.wav", {{F::number, "5"}}, "AMBForst_Rain_JD_Park_Take 5.wav"},
        {"AMBForst_Rain_JD_Park_A_B_07.wav", {{F::number, "8"}}, "AMBForst_Rain_JD_Park_A_B_8.wav"},
        {"AMBForst_Rain_JD_Park_Take 03.wav", {{F::number, ""}}, "AMBForst_Rain_JD_Park_Take.wav"},
        {"AMBForst_Rain_JD_Park_Take 03.wav", {{F::userData, ""}}, "AMBForst_Rain_JD_Park_03.wav"},
        {"AMBForst_Rain_JD_Park_Take 03.wav", {{F::userData, ""}, {F::number, ""}}, "AMBForst_Rain_JD_Park.wav"},
        {"AMBForst_Rain_JD.wav", {{F::creatorID, ""}}, "AMBForst_Rain.wav"},
        {"AMBForst_Rain__Park.wav", {{F::sourceID, ""}}, "AMBForst_Rain_.wav"},
        {"AMBForst_Rain.wav", {{F::sourceID, "Park"}}, "AMBForst_Rain__Park.wav"},
        {"AMBForst_Rain_JD_Park.wav", {{F::userData, "Wide"}}, "AMBForst_Rain_JD_Park_Wide.wav"},
        {"AMBForst_Rain.wav", {{F::userData, "Wide"}}, "AMBForst_Rain___Wide.wav"},
        {"AMBForst_Rain_JD_Park_Take 03.wav", {{F::creatorID, ""}}, "AMBForst_Rain__Park_Take 03.wav"},
        {"AMBForst_Rain.wav", {{F::vendorCategory, "Lib"}}, "AMBForst_Lib-Rain.wav"},
        {"AMBForst_Lib-Rain.wav", {{F::vendorCategory, ""}}, "AMBForst_Rain.wav"},
        {"AMBForst-EXT_Rain.wav", {{F::userCategory, ""}}, "AMBForst_Rain.wav"},
        {"AMBForst_Rain.wav", {{F::categoryID, "RAINGen"}, {F::userCategory, "Roof"}}, "RAINGen-Roof_Rain.wav"},
        // Blocks the edit does not touch survive byte for byte, empty ones and "_" runs included.
        {"AMBForst_Rain__Park_A__B  07.WAV", {{F::fxName, "Wind"}}, "AMBForst_Wind__Park_A__B  07.WAV"},
        {"AMBForst_Rain_JD_Park_x_y_z.wav", {{F::sourceID, "Lot"}}, "AMBForst_Rain_JD_Lot_x_y_z.wav"},
        {"AMBForst_Rain_JD_Park__.wav", {{F::creatorID, "AB"}}, "AMBForst_Rain_AB_Park__.wav"},
        {"AMBForst_Rain_JD_Park__.wav", {{F::userData, ""}}, "AMBForst_Rain_JD_Park.wav"},
        {"ambforst_Rain", {{F::fxName, "Snow"}}, "ambforst_Snow"},
        // Plain names: a typed extension is never doubled and the file keeps its own.
        {"take.wav", {{F::stem, "Forest dawn.WAV"}}, "Forest dawn.wav"},
        {"take.WAV", {{F::stem, "Forest dawn"}}, "Forest dawn.WAV"},
        {"take.wav", {{F::stem, "Forest.mp3"}}, "Forest.mp3.wav"},
        {"take", {{F::stem, "Forest.wav"}}, "Forest.wav"},
        {"take.\xC3\x84IF", {{F::stem, "Wald.\xC3\xA4if"}}, "Wald.\xC3\x84IF"},
    };
    for (const Case& c : cases) {
        UCSFileName name = parse(c.name);
        // Edits are applied one after another to the same object, so a case with two of them also
        // checks that they combine.
        for (const auto& [field, value] : c.edits) name.set(field, value);
        EXPECT_EQ(name.proposedName(), c.proposed) << c.name;
    }
}

// Parsing the proposed name gives back the edited values, and every other field as it was.
TEST(UCSFileName, ProposedNamesParseBackToTheirFields) {
    // The originals range from a full name to one with just a category and FXName, so an edit may
    // have to replace a value, fill an empty block or add the blocks leading up to it.
    const std::vector<std::string> names{
        "AMBForst-EXT_Lib-Birds at dawn_JD_Park_Take 03.wav",
        "AMBForst_Rain.wav",
        "AMBForst_Rain__Park_A_B_07.WAV",
        "AMBForst_Lib-Rain_JD",
    };
    // The values hold no `_` or `-`, and the identifier is in the fixture catalogue, so each of
    // these edits is valid on each original.
    const std::vector<std::pair<F, std::string>> edits{
        {F::categoryID, "DOORWood"}, {F::userCategory, "Hall"}, {F::vendorCategory, "Kit"}, {F::fxName, "Wind"},
        {F::creatorID, "AB"},        {F::sourceID, "Lot"},      {F::userData, "Wide"},      {F::number, "9"},
    };
    for (const std::string& original : names) {
        for (const auto& [field, value] : edits) {
            UCSFileName name = parse(original);
            name.set(field, value);
            // Throws if the edited name is refused, so every combination is checked for validity
            // as well.
            const std::string proposed = name.validatedName();
            const UCSFileName reparsed = parse(proposed);
            // A plain result would make the field comparison below meaningless, so the test stops
            // at once.
            ASSERT_TRUE(reparsed.isUCS()) << proposed;
            for (F f : allUCSFileFields) {
                // The stem is the whole name without its extension, not one of the separate fields
                // this comparison is about.
                if (f == F::stem) continue;
                // `name` already holds the edit, so this one comparison covers the changed field
                // and the untouched ones.
                EXPECT_EQ(reparsed.value(f), name.value(f)) << original << " -> " << proposed << ": " << rawValue(f);
            }
        }
    }
}

TEST(UCSFileName, Validation) {
    struct Case {
        std::string name;
        std::vector<std::pair<F, std::string>> edits;
        std::string message;  // empty: valid, and `proposed` is returned
        std::string proposed;
    };
    // The messages are written out in full because the user reads them; the tests tell the rules
    // apart by nothing else.
    const std::string catID = "请选择有效的 UCS CatID。";
    const std::string fx = "声音名称不能为空。";
    const std::string hyphen = "这里的连字符会被识别为素材库子类与声音名称的分隔符。";
    const std::string digits = "尾部编号只接受数字。";
    const std::string stem = "文件名不能为空。";
    // One message serves several refusals: slash, colon, an invisible character such as the
    // zero-width space, a leading dot in a plain name, and a name that is too long.
    const std::string unsafe = "文件名含有路径字符或超过 255 字节。";
    const std::string ucs = "AMBForst_Rain_JD_Park.wav";
    // An underscore is refused in the fields tested here except user data, which takes in every
    // block from the fifth on. For `1_2` that check comes before the one for digits. The hyphen
    // matters where it would become the first in its block: `Birds-dawn` alone would be read back
    // as vendor `Birds` and name `dawn`, but after `Lib-` it stands. For the same reason clearing
    // the vendor of `Lib-Rain-x` is refused. Lengths count bytes with the extension: 251 + 4 fits,
    // 252 + 4 does not.
    const std::vector<Case> cases{
        {ucs, {}, "", ucs},
        {ucs, {{F::categoryID, "XYZWhat"}}, catID, ""},
        {ucs, {{F::categoryID, ""}}, catID, ""},
        // Any case of a catalogue identifier is accepted, as it is recognised.
        {ucs, {{F::categoryID, "doorwood"}}, "", "doorwood_Rain_JD_Park.wav"},
        {ucs, {{F::fxName, " \t\xE3\x80\x80"}}, fx, ""},
        {ucs, {{F::fxName, ""}}, fx, ""},
        {ucs, {{F::creatorID, "J_D"}}, "「录音者」中的下划线会改变 UCS 字段位置。", ""},
        {ucs, {{F::sourceID, "P_k"}}, "「项目或素材库」中的下划线会改变 UCS 字段位置。", ""},
        {ucs, {{F::fxName, "R_n"}}, "「声音名称」中的下划线会改变 UCS 字段位置。", ""},
        {ucs, {{F::categoryID, "DOORWood"}, {F::userCategory, "a_b"}}, "「自定义分类」中的下划线会改变 UCS 字段位置。", ""},
        {ucs, {{F::number, "1_2"}}, "「尾部编号」中的下划线会改变 UCS 字段位置。", ""},
        {ucs, {{F::userData, "A_B"}}, "", "AMBForst_Rain_JD_Park_A_B.wav"},
        {ucs, {{F::vendorCategory, "North-Park"}}, hyphen, ""},
        {ucs, {{F::fxName, "Birds-dawn"}}, hyphen, ""},
        {"AMBForst_Lib-Rain.wav", {{F::fxName, "Birds-dawn"}}, "", "AMBForst_Lib-Birds-dawn.wav"},
        {"AMBForst_Lib-Rain-x.wav", {{F::vendorCategory, ""}}, hyphen, ""},
        // An unedited hyphen in FXName is left to stand.
        {"AMBForst_Lib-Rain-x.wav", {{F::creatorID, "AB"}}, "", "AMBForst_Lib-Rain-x_AB.wav"},
        {ucs, {{F::userCategory, "a-b"}}, "", "AMBForst-a-b_Rain_JD_Park.wav"},
        {ucs, {{F::number, "0x"}}, digits, ""},
        {ucs, {{F::number, "\xEF\xBC\x93"}}, digits, ""},
        {ucs, {{F::number, " 3"}}, digits, ""},
        {"AMBForst_Rain_JD_Park_Take 03.wav", {{F::number, ""}}, "", "AMBForst_Rain_JD_Park_Take.wav"},
        {ucs, {{F::creatorID, "a/b"}}, unsafe, ""},
        {ucs, {{F::creatorID, "a:b"}}, unsafe, ""},
        {ucs, {{F::userData, "x\xE2\x80\x8By"}}, unsafe, ""},
        {"take.wav", {{F::stem, "  "}}, stem, ""},
        {"take.wav", {{F::stem, ".hidden"}}, unsafe, ""},
        {"take.wav", {{F::stem, "a/b"}}, unsafe, ""},
        {"take.wav", {{F::stem, "a:b"}}, unsafe, ""},
        {"take.wav", {{F::stem, std::string(251, 's')}}, "", std::string(251, 's') + ".wav"},
        {"take.wav", {{F::stem, std::string(252, 's')}}, unsafe, ""},
        {"take.wav", {{F::stem, std::string(248, 's') + "\xE6\xA3\xAE"}}, "", std::string(248, 's') + "\xE6\xA3\xAE.wav"},
        {"take.wav", {{F::stem, std::string(249, 's') + "\xE6\xA3\xAE"}}, unsafe, ""},
        {"take.wav", {{F::stem, "Forest_dawn-1"}}, "", "Forest_dawn-1.wav"},
    };
    for (const Case& c : cases) {
        UCSFileName name = parse(c.name);
        for (const auto& [field, value] : c.edits) name.set(field, value);
        // Copied before validation, for the comparison at the end of the loop.
        const auto changes = name.changes();
        if (c.message.empty()) {
            EXPECT_EQ(name.validatedName(), c.proposed) << c.name;
        } else {
            EXPECT_EQ(validationMessage(name), c.message) << c.name;
        }
        // Validation only reads: the edits must be the same afterwards, also when it has thrown,
        // so that the user can correct them.
        EXPECT_EQ(name.changes(), changes);
    }
}

}  // namespace
