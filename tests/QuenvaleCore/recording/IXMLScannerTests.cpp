/*
 * Runs ICU regular expressions and the ixml scanner over the same random text and requires
 * identical ranges. Each round compares nonElementMarkup on the raw text, then masked, then
 * firstElement on the masked result within several regions, so a mismatch is reported at the
 * earliest stage where it shows. Both sides count UTF-16 code units, so ICU offsets go into
 * FrameRange and ElementMatch without conversion. A second test pins short inputs to fixed ranges
 * and needs no ICU.
 */
#include "QuenvaleCore/recording/IXMLScanner.h"

#include <gtest/gtest.h>
#include <unicode/regex.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QuenvaleCore/support/Text.h"

namespace quenvale {
namespace {

// The scanner must find exactly what the two patterns find under ICU's regular expressions, which
// work on UTF-16 like the engine the patterns were written for. Both run here on generated text
// made of the pieces that matter: the names, tags cut short, attributes, comments and CDATA opened
// and closed in every order, every kind of white space, and characters outside the BMP.

std::unique_ptr<icu::RegexPattern> compile(const std::u16string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    // DOTALL lets the dot cross line ends; without it the reference would miss a comment or
    // element whose content holds a newline.
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())),
                                   UREGEX_DOTALL, status));
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return compiled;
}

// The ICU matcher refers to the input instead of copying it, so both pattern and input must
// outlive the returned object.
std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern& pattern, const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(input, status));
    EXPECT_TRUE(U_SUCCESS(status));
    return m;
}

// Index 0 is the whole match and 1 the content between the tags. ICU reports -1 for a group that
// took no part, which the cast would turn into a huge offset, but group 1 takes part in every
// match of the element patterns.
FrameRange group(icu::RegexMatcher& m, int index) {
    UErrorCode status = U_ZERO_ERROR;
    const auto start = static_cast<std::uint64_t>(m.start(index, status));
    const auto end = static_cast<std::uint64_t>(m.end(index, status));
    EXPECT_TRUE(U_SUCCESS(status));
    return {start, end};
}

std::vector<FrameRange> referenceMarkup(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    auto m = matcher(pattern, text);
    std::vector<FrameRange> out;
    while (m->find()) out.push_back(group(*m, 0));
    return out;
}

std::optional<ixml::ElementMatch> referenceElement(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                                                   FrameRange within) {
    auto m = matcher(pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    // The region must be set before find. It bounds where a match may start and end, yet the
    // reported offsets still count from the start of the text, as firstElement's do.
    m->region(static_cast<int64_t>(within.lower), static_cast<int64_t>(within.upper), status);
    EXPECT_TRUE(U_SUCCESS(status));
    if (!m->find()) return std::nullopt;
    return ixml::ElementMatch{group(*m, 0), group(*m, 1)};
}

// SPEED must stay first: the main test uses elementPatterns[0] to find the enclosing block. The
// last two names share the prefix TIMESTAMP_SAMPLE, so a comparison that stops early would confuse
// them.
const std::vector<std::u16string> names = {u"SPEED", u"BEXT", u"TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI",
                                           u"TIMESTAMP_SAMPLE_RATE"};

// U+200B and U+FEFF are near misses: Unicode does not class them as white space, while U+0085,
// U+1680 and U+3000 are.
const std::vector<std::u16string> pieces = {
    u"<SPEED", u"<SPEED>", u"</SPEED>", u"</SPEED", u"</SPEED \n>", u"<SPEED a='>'>", u"<SPEED\u3000", u"<speed>",
    u"<SPEEDS>", u"<SPEED/>", u"<SPEED />", u"<BEXT>", u"</BEXT>", u"<BEXT", u"</BEXT\t>", u"</BEXT\u0085>",
    u"<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>", u"</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>",
    u"<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI\v", u"<TIMESTAMP_SAMPLE_RATE x>", u"</TIMESTAMP_SAMPLE_RATE\r\n>",
    u"<TIMESTAMP_SAMPLE_RATE>", u"</TIMESTAMP_SAMPLE_RATE", u"<!--", u"-->", u"--", u"->", u"<!-", u"<![CDATA[",
    u"]]>", u"]]", u"]", u"<![CDATA", u"<", u">", u"/", u"</", u"<!", u" ", u"\t", u"\n", u"\r\n", u"\u3000",
    u"\u0085", u"\v", u"\f", u"\u00A0", u"\u2028", u"\u200B", u"\uFEFF", u"\u1680", u"12", u"-1", u"x", u"\u00E9",
    u"\U0001F600", u"a=\"b\"",
};

bool hasSurrogate(const std::u16string& s) {
    for (char16_t u : s)
        if (u >= 0xD800 && u <= 0xDFFF) return true;
    return false;
}

std::u16string generate(std::mt19937& random) {
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 8)(random) == 0
                                  ? std::uniform_int_distribution<std::size_t>(0, 300)(random)
                                  : std::uniform_int_distribution<std::size_t>(0, 24)(random);
    std::u16string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string& piece = pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        // One piece in four is cut to a random prefix, which may be empty. Pieces with a surrogate
        // stay whole, to keep the UTF-16 well formed.
        if (!hasSurrogate(piece) && std::uniform_int_distribution<int>(0, 3)(random) == 0)
            out += piece.substr(0, std::uniform_int_distribution<std::size_t>(0, piece.size())(random));
        else
            out += piece;
    }
    return out;
}

// A random region whose bounds do not split a surrogate pair.
FrameRange randomRegion(std::mt19937& random, const std::u16string& text) {
    auto bound = [&] {
        std::size_t b = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
        // For an x followed by one emoji, size 3, a bound of 2 falls on the low half and moves
        // back to 1.
        if (b > 0 && b < text.size() && text[b] >= 0xDC00 && text[b] <= 0xDFFF) --b;
        return static_cast<std::uint64_t>(b);
    };
    std::uint64_t a = bound(), b = bound();
    if (a > b) std::swap(a, b);
    return {a, b};
}

TEST(IXMLScanner, FindsWhatThePatternsFind) {
    const auto markupPattern = compile(u"<!--.*?-->|<!\\[CDATA\\[.*?\\]\\]>");
    std::vector<std::unique_ptr<icu::RegexPattern>> elementPatterns;
    // White space is required before attributes, so neither SPEEDS nor a slash right after the
    // name opens SPEED. The tag ends at the first closing bracket, even one inside quotes.
    for (const auto& n : names) elementPatterns.push_back(compile(u"<" + n + u"(?:\\s[^>]*)?>(.*?)</" + n + u"\\s*>"));

    std::mt19937 random(20240611);
    std::size_t markupSeen = 0, elementsSeen = 0, regionElementsSeen = 0;
    for (int iteration = 0; iteration < 20000; ++iteration) {
        const std::u16string text = generate(random);
        std::string shown;
        text::fromUtf16(text, shown);
        SCOPED_TRACE("text: " + shown);
        const icu::UnicodeString icuText(text.data(), static_cast<int32_t>(text.size()));

        const std::vector<FrameRange> expectedMarkup = referenceMarkup(*markupPattern, icuText);
        ASSERT_EQ(ixml::nonElementMarkup(text), expectedMarkup);
        markupSeen += expectedMarkup.size();

        std::u16string expectedMasked = text;
        for (const FrameRange& r : expectedMarkup)
            for (std::uint64_t i = r.lower; i < r.upper; ++i) expectedMasked[i] = u' ';
        const std::u16string masked = ixml::masked(text);
        ASSERT_EQ(masked, expectedMasked);
        const icu::UnicodeString icuMasked(masked.data(), static_cast<int32_t>(masked.size()));

        const FrameRange whole{0, masked.size()};
        const auto block = referenceElement(*elementPatterns[0], icuMasked, whole);
        // The whole text must be entry 0, since the counters below tell it apart by r == 0. The
        // random region may cut through tags, and the last one searches inside a SPEED element
        // already found.
        std::vector<FrameRange> regions = {whole, randomRegion(random, masked)};
        if (block) regions.push_back(block->content);
        for (std::size_t n = 0; n < names.size(); ++n) {
            for (std::size_t r = 0; r < regions.size(); ++r) {
                SCOPED_TRACE(testing::Message() << "name " << n << " region " << regions[r].lower << ".."
                                                << regions[r].upper);
                const auto expected = referenceElement(*elementPatterns[n], icuMasked, regions[r]);
                ASSERT_EQ(ixml::firstElement(masked, names[n], regions[r]), expected);
                if (expected) ++(r == 0 ? elementsSeen : regionElementsSeen);
            }
        }
    }
    // The generator must keep producing real matches, or the comparison proves nothing.
    EXPECT_GT(markupSeen, 1000u);
    EXPECT_GT(elementsSeen, 1000u);
    EXPECT_GT(regionElementsSeen, 1000u);
}

// A few cases spelt out, so that a reader sees what the patterns mean.
TEST(IXMLScanner, MarkupAndElementsByExample) {
    struct MarkupCase {
        std::u16string text;
        std::vector<FrameRange> expected;
    };
    // Opener and closer may not share dashes, so the shortest comment has 4 + 3 = 7 units. The
    // opener that comes first hides the other kind up to its closer, but one left unclosed hides
    // nothing.
    const std::vector<MarkupCase> markup = {
        {u"<!---->", {{0, 7}}},
        {u"<!-->", {}},
        {u"<!--->", {}},
        {u"<!-- a --> b <!-- c -->", {{0, 10}, {13, 23}}},
        {u"<!-- <![CDATA[ --> ]]>", {{0, 18}}},
        {u"<![CDATA[ <!-- ]]> -->", {{0, 18}}},
        {u"<!-- open <![CDATA[x]]>", {{10, 23}}},
        {u"<!--<!-- -->-->", {{0, 12}}},
    };
    for (const auto& c : markup) EXPECT_EQ(ixml::nonElementMarkup(c.text), c.expected);

    struct ElementCase {
        std::u16string text;
        std::optional<ixml::ElementMatch> expected;
    };
    // In the second case the tag ends at the quoted bracket at index 9, so the content runs from
    // 10 to 13 and includes the rest of the attribute. In the third, the open tag swallows the
    // second BEXT as if it were an attribute.
    const std::vector<ElementCase> elements = {
        {u"<BEXT>1</BEXT>", ixml::ElementMatch{{0, 14}, {6, 7}}},
        {u"<BEXT a='>'>1</BEXT >", ixml::ElementMatch{{0, 21}, {10, 13}}},
        {u"<BEXT <BEXT>1</BEXT>", ixml::ElementMatch{{0, 20}, {12, 13}}},
        {u"<BEXTX><BEXT>1</BEXT>", ixml::ElementMatch{{7, 21}, {13, 14}}},
        {u"<BEXT>1</BEXT x>", std::nullopt},
        {u"<BEXT\u3000\n>1</BEXT\u2028>", ixml::ElementMatch{{0, 17}, {8, 9}}},
        {u"<BEXT>1</BEXT", std::nullopt},
        {u"<BEXT 1</BEXT>", std::nullopt},
    };
    for (const auto& c : elements)
        EXPECT_EQ(ixml::firstElement(c.text, u"BEXT", {0, c.text.size()}), c.expected);
}

}  // namespace
}  // namespace quenvale
