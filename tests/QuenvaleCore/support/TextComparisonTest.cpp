/*
 * Pins how the text helpers compare, fold, split and search names and phrases across Unicode forms
 * and languages. Most tests walk a table and print the failing pair. The localized functions take
 * no locale argument, so their tests install a LocaleScope first and the answer depends on the one
 * in force. Containment is checked in three ways: against fixed answers, against ICU's own string
 * search, and from several threads at once.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unicode/ucol.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>

#include "QuenvaleCore/support/Text.h"
#include "support/NamingFixtures.h"

using namespace quenvale;
using quenvale::test::LocaleScope;

namespace {

// Two pairs that look the same but differ in bytes, so a plain string comparison would tell them
// apart.
const std::string eAcute = "\xC3\xA9";           // é, precomposed
const std::string eCombining = "e\xCC\x81";      // e + U+0301
const std::string notLess = "\xE2\x89\xAE";      // ≮
const std::string notLessDecomposed = "<\xCC\xB8";  // < + U+0338

TEST(TextComparison, CanonicalEqualityAndComposition) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const std::vector<Case> cases{
        {"caf" + eAcute, "caf" + eCombining, true},
        {notLess, notLessDecomposed, true},
        {"Rain", "Rain", true},
        {"Rain", "rain", false},
        {"caf" + eAcute, "cafe", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        // canonicallyEqual and a comparison of composed forms must agree in every row, so callers
        // may store composed text and compare it directly. Case still counts: Rain and rain
        // differ.
        EXPECT_EQ(text::canonicallyEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(text::composed(c.a) == text::composed(c.b), c.equal) << c.a << " / " << c.b;
    }
    // Composition goes towards the single precomposed character, including for symbols such as ≮
    // and not just accented letters.
    EXPECT_EQ(text::composed("caf" + eCombining), "caf" + eAcute);
    EXPECT_EQ(text::composed(notLessDecomposed), notLess);
}

// Names that differ just in case or in composed form must share one key. Folding and composing
// work together: E + U+0301 has to fold to a small e and also meet the precomposed é. No
// LocaleScope is set, as the key must not change with the user's language.
TEST(TextComparison, NameKeyFoldsCaseAndForm) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::vector<Case> cases{
        {"Rain.wav", "rain.WAV", true},
        {"Caf" + eAcute + ".wav", "CAF" + std::string("E\xCC\x81") + ".WAV", true},
        {"Stra\xC3\x9F" "e.wav", "STRASSE.wav", true},  // full folding: ß is ss
        {"\xCE\xA3\xCE\xB1\xCF\x82", "\xCF\x83\xCE\xB1\xCF\x83", true},  // Σας / σασ: final sigma folds
        {"Rain.wav", "Rain.wave", false},
        {"Caf" + eAcute, "Cafe", false},
        // The fixed folding, not a Turkish one: dotted capital I does not become a plain i.
        {"\xC4\xB0", "i", false},
    };
    for (const Case& c : cases) EXPECT_EQ(text::nameKey(c.a) == text::nameKey(c.b), c.same) << c.a << " / " << c.b;
    // Pins the key itself and not just equality between keys, so a key that folded to capitals
    // would fail.
    EXPECT_EQ(text::nameKey("Rain.WAV"), "rain.wav");
}

// The result can be longer than the input: İ is two bytes and becomes i plus U+0307, three bytes.
// Code using the result must not carry over offsets from the original text.
TEST(TextComparison, RootLowerCasing) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"AMBForst", "ambforst"},
        {"\xC3\x80" "B", "\xC3\xA0" "b"},               // ÀB
        {"\xC4\xB0", "i\xCC\x87"},                       // İ keeps its dot as a combining mark
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},        // ΣΑ
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                // full-width A
        {"123_-.", "123_-."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::lowercased(in), out) << in;
}

TEST(TextComparison, CharacterClasses) {
    struct Case {
        char32_t c;
        bool control, format, whitespace;
    };
    // The classes overlap, so none can stand in for another. Tab, newline and U+0085 are both
    // control and white space, U+007F is control alone, and zero-width characters such as U+200B
    // are format characters but not white space. The no-break space U+00A0 does count as white
    // space.
    const std::vector<Case> cases{
        {U'a', false, false, false},   {U'\t', true, false, true},      {U'\n', true, false, true},
        {0x0085, true, false, true},   {0x007F, true, false, false},    {0x00AD, false, true, false},
        {0x200B, false, true, false},  {0x200D, false, true, false},    {0x200E, false, true, false},
        {0xFEFF, false, true, false},  {U' ', false, false, true},      {0x00A0, false, false, true},
        {0x3000, false, false, true},  {0x2028, false, false, true},    {0x2029, false, false, true},
        {U'_', false, false, false},   {0x4E2D, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::isControl(c.c), c.control) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(text::isFormat(c.c), c.format) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(text::isWhitespace(c.c), c.whitespace) << std::hex << static_cast<unsigned>(c.c);
    }
}

// The split is at the last dot, unless that dot is the first or the last character of the name;
// then the whole name is the stem. So "a..b" gives "a." and "b", while ".hidden" and "take." have
// no extension. The extension comes without its dot.
TEST(TextComparison, FileNameSplit) {
    struct Case {
        std::string name, stem, extension;
    };
    const std::vector<Case> cases{
        {"TAKE0001.WAV", "TAKE0001", "WAV"},
        {"take", "take", ""},
        {"a.b.wav", "a.b", "wav"},
        {"a..b", "a.", "b"},
        {".hidden", ".hidden", ""},
        {".hidden.wav", ".hidden", "wav"},
        {"take.", "take.", ""},
        {".", ".", ""},
        {"..", "..", ""},
        {"", "", ""},
        {"\xE6\xA3\xAE\xE6\x9E\x97.\xE5\xBD\x95\xE9\x9F\xB3", "\xE6\xA3\xAE\xE6\x9E\x97", "\xE5\xBD\x95\xE9\x9F\xB3"},
    };
    for (const Case& c : cases) {
        const text::FileNameParts parts = text::splitFileName(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
    }
}

// nullopt means that nothing was cut, which includes an empty suffix. An empty string means that
// the text consisted of the suffix alone, as with ".wav".
TEST(TextComparison, DroppingSuffixIgnoringCase) {
    struct Case {
        std::string text, suffix;
        std::optional<std::string> result;
    };
    const std::vector<Case> cases{
        {"Gate.WAV", ".wav", "Gate"},
        {"Gate.wav", ".WAV", "Gate"},
        {".wav", ".wav", ""},
        {"Gate.mp3", ".wav", std::nullopt},
        {"Gate.wav.mp3", ".wav", std::nullopt},
        {"Gate", ".wav", std::nullopt},
        {"Gate.wav", "", std::nullopt},
        // An accent on the last letter makes it another character: the suffix is not there.
        {"Gate.wav\xCC\x81", ".wav", std::nullopt},
        // Non-ASCII suffixes compare lower-cased and composed; the text's own characters are cut.
        {"T\xC3\xB6n.\xC3\x84IF", ".\xC3\xA4if", "T\xC3\xB6n"},
        {"T\xC3\xB6n.A\xCC\x88IF", ".\xC3\xA4if", "T\xC3\xB6n"},
    };
    // The cut cannot simply use the suffix's byte length. In the last row ".äif" is five bytes,
    // but the matching end of the text is six, because its Ä is written as A + U+0308. The part
    // that stays keeps its own case and bytes.
    for (const Case& c : cases) EXPECT_EQ(text::droppingSuffixIgnoringCase(c.text, c.suffix), c.result) << c.text;
}

// Case is ignored but accents count, unlike in the containment search below, where "foret" is
// found in "Forêt".
TEST(TextComparison, LocaleAwareCaseInsensitiveEquality) {
    struct Case {
        std::string locale, a, b;
        bool equal;
    };
    const std::vector<Case> cases{
        {"en_US", "Forest", "forest", true},
        {"en_US", "FOREST", "forest", true},
        {"en_US", "For\xC3\xAAt", "foret", false},  // accents count
        {"en_US", "For\xC3\xAAt", "FOR\xC3\x8AT", true},
        {"en_US", "caf" + eAcute, "CAF" + std::string("E\xCC\x81"), true},
        {"en_US", "Forest", "Forests", false},
        {"zh_CN", "\xE6\xA3\xAE\xE6\x9E\x97", "\xE6\xA3\xAE\xE6\x9E\x97", true},
        // Turkish pairs dotted i with dotted capital I, as a case difference only.
        {"tr_TR", "kit", "K\xC4\xB0T", true},
        {"en_US", "kit", "K\xC4\xB0T", false},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that one row's scope ends before the next row sets its own
        // locale.
        LocaleScope locale(c.locale);
        EXPECT_EQ(text::localizedCaseInsensitiveEqual(c.a, c.b), c.equal) << c.locale << ": " << c.a << " / " << c.b;
    }
}

// Containment compares base letters: case, accents and character width are ignored, on the side of
// the text and of the term alike. An empty term is not found in anything, unlike with
// std::string::find. ß counts as ss, so "SS" matches it whole, but "s" would end halfway through
// and is refused.
TEST(TextComparison, StandardContainment) {
    struct Case {
        std::string locale, text, term;
        bool contained;
    };
    const std::vector<Case> cases{
        {"en_US", "For\xC3\xAAt humide", "FORET", true},
        {"en_US", "foret", "For\xC3\xAAt", true},
        {"en_US", "caf" + eCombining, "cafe", true},
        {"en_US", "FOLYCloth", "cloth", true},
        {"en_US", "\xEF\xBD\x81\xEF\xBD\x82\xEF\xBD\x83", "ABC", true},  // full-width text
        {"en_US", "Stra\xC3\x9F" "e", "SS", true},
        {"en_US", "\xE6\xA3\xAE\xE6\x9E\x97", "\xE6\x9E\x97", true},
        {"en_US", "Forest", "forests", false},
        {"en_US", "abc", "", false},
        {"en_US", "", "a", false},
        // A match never ends inside one character's expansion.
        {"en_US", "\xC3\x9F", "s", false},
        // The locale decides what counts as an accent: Swedish ä is a letter of its own.
        {"en_US", "B\xC3\xA4r", "bar", true},
        {"sv_SE", "B\xC3\xA4r", "bar", false},
    };
    for (const Case& c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(text::localizedStandardContains(c.text, c.term), c.contained)
            << c.locale << ": " << c.term << " in " << c.text;
    }
}

TEST(TextComparison, SearchOfSeveralTerms) {
    LocaleScope locale("en_US");
    // All terms must occur, in any order and also inside longer words: "WÓOD" is found in
    // "DOORWood". The terms are fixed at construction, so one search object serves many texts.
    const text::StandardSearch search({"door", "W\xC3\x93OD"});
    EXPECT_TRUE(search.allFoundIn("DOORWood DOORS WOOD"));
    EXPECT_TRUE(search.allFoundIn("wood first, then door"));
    EXPECT_FALSE(search.allFoundIn("DOORMetal DOORS METAL"));
    // No terms at all hold for any text, but an empty term among others is never found and so
    // makes the whole search fail.
    EXPECT_TRUE(text::StandardSearch({}).allFoundIn("anything"));
    EXPECT_FALSE(text::StandardSearch({"door", ""}).allFoundIn("door"));
}

// ICU's own string search at primary strength, run directly: what the containment must answer,
// however it gets there.
bool stringSearchFinds(UCollator* collator, const std::string& text, const std::string& term) {
    // The search object keeps pointers into these two buffers instead of copying them, so both
    // strings must live until usearch_close.
    const icu::UnicodeString t = icu::UnicodeString::fromUTF8(text), q = icu::UnicodeString::fromUTF8(term);
    UErrorCode status = U_ZERO_ERROR;
    UStringSearch* search =
        usearch_openFromCollator(q.getBuffer(), q.length(), t.getBuffer(), t.length(), collator, nullptr, &status);
    // The search runs only if opening succeeded. A failed open thus reads as not found instead of
    // passing a null search on. USEARCH_DONE is the answer for no match.
    const bool found = U_SUCCESS(status) && usearch_first(search, &status) != USEARCH_DONE;
    usearch_close(search);
    return found;
}

// Texts and terms where the locale's contractions, prefix rules, shifted punctuation, expansions and
// clusters decide: the Danish "aa", the Slovak "ch", the Catalan "l·", Chinese tone marks, Thai
// punctuation, Japanese length marks, Hangul jamo.
TEST(TextComparison, ContainmentAgreesWithStringSearch) {
    // A few entries work as pairs with the terms below: "do\x01or" puts an ignorable control
    // character inside "door", and "x\r\ny" is searched for "\ny" and "x\r", whose edges fall
    // inside the CR LF pair.
    const std::vector<std::string> texts{
        "Haag", "Hag", "chata", "Chata", "cena", "ma\xCC\x84", "m\xC4\x81", "col\xC2\xB7lecci\xC3\xB3", "L\xC2\xB7L",
        "aa\xCC\x8A", "xAAx", "Stra\xC3\x9F" "e", "cafe\xCC\x81 au lait", "a-b c.d", "\xE3\x82\xAB\xE3\x83\xBC",
        "a\xE3\x83\xBC", "\xE1\x84\x80\xEA\xB0\x80", "\xEA\xB0\x80\xE1\x85\xA1", "\xC7\x86ungla",
        "\xC3\xA6on", "\xE6\xA3\xAE\xE6\x9E\x97 forest", "\xEF\xB7\x91L", "do\x01or", "\xE0\xB9\x80\xE0\xB8\x81",
        "x\r\ny", "x\ry",
    };
    const std::vector<std::string> terms{
        "a", "aa", "h", "c", "ch", "ma", "l", "ll", "col", "L", "s", "ss", "ab", "-", "b c", "cd",
        "\xE3\x83\xBC", "\xE3\x82\xAB", "\xEA\xB0\x80", "\xE1\x85\xA1", "d", "dz", "e", "on", "forest", "door",
        "\xE0\xB8\x81", "\xC3\xA5", "\xC4\x81", "\ny", "x\r", "y",
    };
    for (const char* locale : {"en_US", "zh_CN", "da", "sk", "ca", "th", "ja", "ko"}) {
        LocaleScope scope(locale);
        UErrorCode status = U_ZERO_ERROR;
        // The reference collator must be opened for the same locale that the scope installs, or
        // the two sides would answer for different languages.
        UCollator* collator = ucol_open(locale, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        // Primary strength looks at base letters alone, which is what makes case and accents drop
        // out. It has to be set before the searches use the collator.
        ucol_setStrength(collator, UCOL_PRIMARY);
        for (const std::string& t : texts)
            for (const std::string& q : terms)
                EXPECT_EQ(text::localizedStandardContains(t, q), stringSearchFinds(collator, t, q))
                    << locale << ": " << q << " in " << t;
        // The collator is a plain C handle and needs closing by hand. The checks above are
        // non-fatal, so a mismatch does not skip this line.
        ucol_close(collator);
    }
}

// Every thread gets its own collators: results under load equal the ones computed alone.
TEST(TextComparison, ContainmentFromManyThreads) {
    // Set once before the workers start and kept until after they are joined; the workers install
    // no scope themselves.
    LocaleScope locale("en_US");
    const std::vector<std::string> texts{"For\xC3\xAAt humide", "DOORWood", "Stra\xC3\x9F" "e", "B\xC3\xA4r", "rain"};
    const std::vector<std::string> terms{"foret", "wood", "ss", "bar", "RAIN", "x"};
    // Answers computed on one thread serve as the reference. They are stored with texts in the
    // outer loop and terms in the inner one, and the workers count through them in that same
    // order.
    std::vector<int> expected;
    for (const auto& t : texts)
        for (const auto& q : terms) expected.push_back(text::localizedStandardContains(t, q));
    std::vector<std::thread> threads;
    // One counter per thread, allocated up front, so the workers need no lock. The size must match
    // the number of threads started below.
    std::vector<int> mismatches(4, 0);
    for (int n = 0; n < 4; ++n) {
        // n is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive until the join.
        threads.emplace_back([&, n] {
            for (int round = 0; round < 50; ++round) {
                // Starts from 0 again in each round, or the second round would read past the end
                // of expected.
                std::size_t k = 0;
                for (const auto& t : texts)
                    for (const auto& q : terms)
                        if (text::localizedStandardContains(t, q) != static_cast<bool>(expected[k++])) ++mismatches[n];
                // Mixes in the other localized comparison, so both kinds run side by side under
                // load.
                if (text::localizedCaseInsensitiveEqual("Forest", "forest") != true) ++mismatches[n];
            }
        });
    }
    // The join must come before the counters are read; it also makes the workers' writes visible
    // to this thread. Destroying a thread that is still joinable would end the program.
    for (auto& t : threads) t.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
