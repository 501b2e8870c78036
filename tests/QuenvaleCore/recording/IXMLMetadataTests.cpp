/*
 * Checks how IXMLMetadata reads a recording's start time from iXML text and moves it without
 * disturbing the rest of the chunk. Constructing it detects the encoding, splits off a byte order
 * mark and decodes the text; timeReference then looks for a clock in SPEED and BEXT, and shifted
 * rewrites the clocks and returns bytes in the same encoding. A clock is a 64-bit sample count
 * split into a high and a low 32-bit half. The helpers build documents from small pieces, and the
 * tests run tables of them against an expected time, expected bytes or an exact error message.
 */
#include "QuenvaleCore/recording/IXMLMetadata.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"
#include "support/WavBuilder.h"

namespace quenvale {
namespace {

using test::TextEncoding;
using test::encodeText;

// 3600 seconds times 48,000 samples per second.
constexpr std::uint64_t oneHourAt48k = 172'800'000;
// The messages are compared in full, so a change of wording has to be made here as well.
const std::string unpaired = "iXML 缺少成对的时间参考高位或低位字段。";
const std::string badRate = "iXML 的时间参考采样率无效。";
const std::string undecodable = "无法读取此录音的 iXML 文本编码。";
const std::string zeroRate = "时间参考的采样率无效。";
const std::string beyond64 = "时间参考超出 64 位样本范围。";
// The message names the refused element, so a case also pins down which half of which block
// failed.
std::string bad32(const std::string& element) { return "iXML 的 " + element + " 时间参考不是有效的 32 位样本数。"; }

// The halves come without their block, so that a case can put them inside a comment, in a CDATA
// section or outside SPEED.
std::string speedHalves(const std::string& hi, const std::string& lo) {
    return "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>" + hi + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>" +
           "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>" + lo + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>";
}
// Without a rate the element is left out altogether, which is a different text from an empty
// element. The note and the line breaks put unrelated content around the fields, which the search
// has to skip.
std::string speed(const std::string& hi, const std::string& lo, const std::optional<std::string>& rate = {}) {
    std::string out = "<SPEED><NOTE>x</NOTE>\n";
    if (rate) out += "<TIMESTAMP_SAMPLE_RATE>" + *rate + "</TIMESTAMP_SAMPLE_RATE>\n";
    return out + speedHalves(hi, lo) + "\n</SPEED>";
}
// BEXT carries no rate of its own, so its count is understood in samples at the file's rate.
std::string bextHalves(const std::string& hi, const std::string& lo) {
    return "<BWF_TIME_REFERENCE_HIGH>" + hi + "</BWF_TIME_REFERENCE_HIGH>" + "<BWF_TIME_REFERENCE_LOW>" + lo +
           "</BWF_TIME_REFERENCE_LOW>";
}
std::string bext(const std::string& hi, const std::string& lo) { return "<BEXT>" + bextHalves(hi, lo) + "</BEXT>"; }
// The XML declaration and the version element stand in front of the body, so the search has to get
// past other tags before it meets a clock.
std::string document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<IXML_VERSION>2.10</IXML_VERSION>\n" + body +
           "\n</BWFXML>\n";
}

// The strings already hold UTF-8, so their bytes are copied as they are.
Bytes utf8(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An empty result means that nothing was thrown, so a case that expects a message fails when the
// call succeeds. Only QuenvaleError is caught; another type of exception leaves the helper and
// fails the test.
template <class F>
std::string thrownMessage(F&& f) {
    try {
        f();
    } catch (const QuenvaleError& e) {
        return e.message;
    }
    return {};
}

// The label is iXML for SPEED and BEXT alike, so a case tells the two apart by count and rate
// alone.
WaveTimeReference ref(std::uint64_t samples, std::uint32_t rate) { return {samples, rate, "iXML"}; }

// ---------------------------------------------------------------------------------------------
// Reading the time reference

struct ReadCase {
    std::string name;
    std::string text;
    std::optional<WaveTimeReference> expected{};
    std::string error{};
    // Passed to timeReference, where it serves a clock that has no rate of its own.
    std::uint32_t fileRate = 48000;
};

// The count is the high half times 2^32 plus the low half, so SPEED with 1 and 2 is 4294967298.
// SPEED wins over BEXT if it has halves, and only the first SPEED block is looked at, even when it
// is empty. Comments and CDATA hide the tags inside them, yet a value is taken from the text as
// written: 12 followed by a comment is refused and not read as 12.
TEST(IXMLMetadataRead, FindsClocksAsTheTextSays) {
    const std::string hourSpeed = speed("0", "172800000", "48000");
    // A half may lie between -2147483648 and 4294967295, and a negative one stands for its 32-bit
    // pattern, so -1 is 4294967295. Both blocks are read before one is chosen, which is why a
    // broken BEXT fails despite a good SPEED. The high half is parsed before the low one and
    // before the pair is checked, and this order decides which message appears.
    const std::vector<ReadCase> cases = {
        {"one hour at 48 kHz", document(hourSpeed), ref(oneHourAt48k, 48000)},
        {"SPEED preferred to BEXT", document(bext("0", "5") + speed("1", "2", "96000")), ref((1ull << 32) + 2, 96000)},
        {"SPEED without halves falls back to BEXT",
         document("<SPEED><TIMESTAMP_SAMPLE_RATE>96000</TIMESTAMP_SAMPLE_RATE></SPEED>" + bext("0", "7")), ref(7, 44100),
         "", 44100},
        {"BEXT counts at the file's rate", document(bext("2", "3")), ref((2ull << 32) + 3, 96000), "", 96000},
        {"SPEED without a rate counts at the file's rate", document(speed("0", "9")), ref(9, 44100), "", 44100},
        {"no clock elements", document("<PROJECT>x</PROJECT>"), std::nullopt},
        {"empty text", "", std::nullopt},
        // Masking
        {"field inside a comment is ignored",
         document("<SPEED><!--" + speedHalves("0", "1") + "-->" + speedHalves("0", "2") + "</SPEED>"), ref(2, 48000)},
        {"block inside a comment is ignored", document("<!--" + speed("0", "1") + "-->" + bext("0", "3")), ref(3, 48000)},
        {"field inside CDATA is ignored",
         document("<SPEED><![CDATA[" + speedHalves("0", "1") + "]]>" + speedHalves("0", "4") + "</SPEED>"), ref(4, 48000)},
        {"closing tag inside a comment does not end the block",
         document("<SPEED><!-- </SPEED> -->" + speedHalves("0", "5") + "</SPEED>"), ref(5, 48000)},
        {"an unclosed comment hides nothing", document("<!-- " + speed("0", "6")), ref(6, 48000)},
        {"comment spanning lines", document("<!--\n" + speed("0", "1") + "\n-->" + speed("0", "8")), ref(8, 48000)},
        // Tags
        {"block with attributes", document("<SPEED kind=\"a\"\nx='1'>" + speedHalves("0", "11") + "</SPEED>"),
         ref(11, 48000)},
        {"closing tags with white space before >",
         document("<SPEED>" + std::string("<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI \n>") +
                  "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>12</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO\t>" + "</SPEED >"),
         ref(12, 48000)},
        {"ideographic space after the name", document("<SPEED\u3000a=\"b\">" + speedHalves("0", "13") + "</SPEED>"),
         ref(13, 48000)},
        {"no-break space is white space", document("<SPEED\u00A0>" + speedHalves("0", "14") + "</SPEED>"),
         ref(14, 48000)},
        {"zero-width space is not", document("<SPEED\u200B>" + speedHalves("0", "15") + "</SPEED>" + bext("0", "1")),
         ref(1, 48000)},
        {"lower-case block is not SPEED", document("<speed>" + speedHalves("0", "1") + "</speed>"), std::nullopt},
        {"longer name is not SPEED", document("<SPEEDS>" + speedHalves("0", "1") + "</SPEEDS>" + bext("0", "2")),
         ref(2, 48000)},
        {"self-closing block is not found", document("<SPEED/>" + bext("0", "2")), ref(2, 48000)},
        {"opening without a closing later", document("<SPEED>" + speedHalves("0", "1")), std::nullopt},
        {"only the first SPEED block counts",
         document("<SPEED></SPEED>" + speed("0", "1") + bext("0", "16")), ref(16, 48000)},
        {"halves outside the block are not read", document("<SPEED></SPEED>" + speedHalves("0", "1")), std::nullopt},
        {"first half element wins", document("<SPEED>" + speedHalves("0", "17") + speedHalves("0", "99") + "</SPEED>"),
         ref(17, 48000)},
        {"nested blocks: first closing ends the outer",
         document("<SPEED><SPEED>" + speedHalves("0", "18") + "</SPEED>" + speedHalves("0", "99") + "</SPEED>"),
         ref(18, 48000)},
        // Values
        {"blanks and leading zeros", document(speed(" \n0 ", " 0012\t")), ref(12, 48000)},
        {"ideographic spaces are trimmed", document(speed("\u30000", "7\u3000")), ref(7, 48000)},
        {"plus sign", document(speed("+0", "+5")), ref(5, 48000)},
        {"negative low is a 32-bit pattern", document(speed("0", "-1")), ref(0xFFFFFFFFull, 48000)},
        {"negative high", document(speed("-1", "0")), ref(0xFFFFFFFFull << 32, 48000)},
        {"lowest signed value", document(speed("0", "-2147483648")), ref(0x80000000ull, 48000)},
        {"largest unsigned value", document(speed("4294967295", "4294967295")), ref(~0ull, 48000)},
        {"many leading zeros", document(speed("0", "000000000000000000000042")), ref(42, 48000)},
        {"minus zero", document(speed("0", "-0")), ref(0, 48000)},
        // Failures
        {"low beyond 32 bits", document(speed("0", "4294967296")), {}, bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")},
        {"fractional low", document(bext("0", "12.5")), {}, bad32("BWF_TIME_REFERENCE_LOW")},
        {"below the lowest signed value", document(speed("-2147483649", "0")), {},
         bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI")},
        {"blank inside", document(speed("0", "1 2")), {}, bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")},
        {"sign alone", document(speed("-", "1")), {}, bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI")},
        {"two signs", document(speed("0", "+-1")), {}, bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")},
        {"full-width digits", document(bext("\uFF11", "0")), {}, bad32("BWF_TIME_REFERENCE_HIGH")},
        {"huge number", document(speed("0", std::string(40, '9'))), {}, bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")},
        {"CDATA inside a value is not decoded", document(speed("0", "<![CDATA[12]]>")), {},
         bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")},
        {"comment inside a value is not removed", document(speed("0", "12<!-- x -->")), {},
         bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")},
        {"entity is not decoded", document(bext("0", "&#49;")), {}, bad32("BWF_TIME_REFERENCE_LOW")},
        {"high without low", document("<SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
                                      "</SPEED>"),
         {}, unpaired},
        {"low without high", document("<BEXT>" + std::string("<BWF_TIME_REFERENCE_LOW>5</BWF_TIME_REFERENCE_LOW></BEXT>")),
         {}, unpaired},
        {"empty high counts as absent", document(speed(" ", "5")), {}, unpaired},
        {"high is read before the pair is checked",
         document("<SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>x</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI></SPEED>"), {},
         bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI")},
        {"high before low", document(speed("x", "y")), {}, bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI")},
        {"a broken BEXT fails even after a good SPEED", document(hourSpeed + bext("0", "x")), {},
         bad32("BWF_TIME_REFERENCE_LOW")},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Construction stands outside the check for errors: a bad clock value is reported when the
        // time is asked for, not when the text is loaded.
        const IXMLMetadata meta(utf8(c.text));
        if (c.error.empty()) {
            EXPECT_EQ(meta.timeReference(c.fileRate), c.expected);
        } else {
            EXPECT_EQ(thrownMessage([&] { (void)meta.timeReference(c.fileRate); }), c.error);
        }
    }
}

// No expected rate means that the text must be refused as a bad rate. The file's rate differs from
// the usual 48,000 in the table, so a fallback cannot be mistaken for a rate that was read.
struct RateCase {
    std::optional<std::string> written;  // none: no rate element
    std::optional<std::uint32_t> expected;
    std::uint32_t fileRate = 44100;
};

// A missing or blank element and a plain 0 mean that no rate is given, and the file's 44,100 is
// used. Otherwise a number or a fraction without inner blanks must give a whole number from 1 to
// 4294967295: 96000/2 is 48,000, but 48000/1001 is about 47.95 and is refused. Both parts must be
// positive, so -48000/-1 fails although its quotient would do. Zero spelled 00, 0.0 or -0 is not
// the plain 0 and fails.
TEST(IXMLMetadataRead, ClockRateIsAWholePositiveNumber) {
    // strtod would accept 0x1p3, inf and nan, so passing these cases takes stricter rules than
    // that function has. 1e-320 is smaller than the smallest normal double but still not zero, so
    // dividing it by itself has to give 1.
    const std::vector<RateCase> cases = {
        {std::nullopt, 44100},
        {"", 44100},
        {"  \n ", 44100},
        {"0", 44100},
        {" 0 ", 44100},
        {"48000", 48000},
        {" 96000\n", 96000},
        {"+48000", 48000},
        {"48000/1", 48000},
        {"96000/2", 48000},
        {"4.8e4", 48000},
        {"48000.0", 48000},
        {"4294967295", 4294967295u},
        {"1", 1},
        {".5/.5", 1},
        {"1e-320/1e-320", 1},
        {"48000/1001", std::nullopt},
        {"0/1", std::nullopt},
        {"-48000", std::nullopt},
        {"48000/0", std::nullopt},
        {"48000/-1", std::nullopt},
        {"-48000/-1", std::nullopt},
        {"00", std::nullopt},
        {"0.0", std::nullopt},
        {"-0", std::nullopt},
        {"0.5", std::nullopt},
        {"4294967296", std::nullopt},
        {"48000.5", std::nullopt},
        {"48000/1/1", std::nullopt},
        {"48000 /1", std::nullopt},
        {"48000/ 1", std::nullopt},
        {"48 000", std::nullopt},
        {"48000/", std::nullopt},
        {"/1", std::nullopt},
        {"/", std::nullopt},
        {"48kHz", std::nullopt},
        {"4.8e4x", std::nullopt},
        {"0x1p3", std::nullopt},
        {"0xBB80", std::nullopt},
        {"inf", std::nullopt},
        {"infinity", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"48000/1e400", std::nullopt},
        {"++48000", std::nullopt},
        {"+-48000", std::nullopt},
        {"+", std::nullopt},
        {"\uFF14\uFF18\uFF10\uFF10\uFF10", std::nullopt},
        {"48000\u3000/1", std::nullopt},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.written.value_or("(no element)"));
        // The count stays 100 for all rates that are accepted: the rate says how to understand the
        // count and does not convert it.
        const IXMLMetadata meta(utf8(document(speed("0", "100", c.written))));
        if (c.expected) {
            EXPECT_EQ(meta.timeReference(c.fileRate), ref(100, *c.expected));
        } else {
            EXPECT_EQ(thrownMessage([&] { (void)meta.timeReference(c.fileRate); }), badRate);
        }
    }
}

// The rate has to lie inside the SPEED block and outside a comment, and its tag may carry
// attributes. It may stand before or after the halves. The first element wins, so the x in a
// second one does no harm.
TEST(IXMLMetadataRead, ClockRateElementFollowsTheSameSearchRules) {
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"<SPEED><!--<TIMESTAMP_SAMPLE_RATE>96000</TIMESTAMP_SAMPLE_RATE>-->" + speedHalves("0", "1") + "</SPEED>", 44100},
        {"<TIMESTAMP_SAMPLE_RATE>96000</TIMESTAMP_SAMPLE_RATE>" + speed("0", "1"), 44100},
        {"<SPEED>" + speedHalves("0", "1") + "<TIMESTAMP_SAMPLE_RATE a='1'>96000</TIMESTAMP_SAMPLE_RATE ></SPEED>",
         96000},
        {"<SPEED><TIMESTAMP_SAMPLE_RATE>88200</TIMESTAMP_SAMPLE_RATE><TIMESTAMP_SAMPLE_RATE>x</TIMESTAMP_SAMPLE_RATE>" +
             speedHalves("0", "1") + "</SPEED>",
         88200},
    };
    for (const auto& [body, rate] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(IXMLMetadata(utf8(document(body))).timeReference(44100), ref(1, rate));
    }
    // The rate is read only for a complete pair.
    const std::string noPair = "<SPEED><TIMESTAMP_SAMPLE_RATE>bad</TIMESTAMP_SAMPLE_RATE></SPEED>" + bext("0", "3");
    // SPEED has the rate "bad" but no halves. Reading that rate would throw; instead BEXT supplies
    // the count 3 at the file's rate.
    EXPECT_EQ(IXMLMetadata(utf8(document(noPair))).timeReference(44100), ref(3, 44100));
}

// ---------------------------------------------------------------------------------------------
// Decoding

struct EncodingCase {
    std::string name;
    Bytes data;
    IXMLMetadata::Encoding encoding;
    Bytes bom;
    std::optional<std::string> text;  // none: the data does not decode
};

// A UTF-16 mark decides first, then a leading < with a zero byte before or after it, and then
// whether the bytes are valid UTF-8. What is left is read as Latin-1, where a byte is a character
// whatever its value, so only UTF-16 can fail to decode. It fails on an odd number of bytes or on
// a surrogate without its partner.
TEST(IXMLMetadataDecode, DetectsTheEncodingFromTheFirstBytes) {
    using E = IXMLMetadata::Encoding;
    // The last character lies above U+FFFF, so it takes four bytes in UTF-8 and a surrogate pair
    // in UTF-16.
    const std::string sample = "<A>é 録音 \xF0\x9F\x8E\xA4</A>";
    // In UTF-8, 0xE9 starts a sequence of three bytes and 0xFF cannot continue it, so these bytes
    // can only be Latin-1.
    Bytes latin = {'<', 'A', '>', 0xE9, 0xFF, '<', '/', 'A', '>'};
    // The mark is split off but does not settle the encoding: 0xE9 at the end is an unfinished
    // UTF-8 sequence, so the rest is read as Latin-1.
    Bytes bomThenLatin = {0xEF, 0xBB, 0xBF, 'x', 0xE9};
    // The bytes 0x00 0xD8 are 0xD800 in little-endian order, a lead surrogate with nothing after
    // it.
    Bytes loneLead = encodeText("<A>", TextEncoding::utf16LittleEndian);
    loneLead.insert(loneLead.end(), {0x00, 0xD8});
    // 0xDC00 is a trail surrogate. The x after it shows that the missing lead is what fails, not
    // the end of the data.
    Bytes loneTrail = encodeText("<A>", TextEncoding::utf16BigEndian, true);
    loneTrail.insert(loneTrail.end(), {0xDC, 0x00, 0x00, 'x'});
    Bytes odd = encodeText("<A>", TextEncoding::utf16LittleEndian, true);
    odd.push_back('x');
    // Dropping the last byte leaves 0x00 0x3C at the front, so the data is still taken for
    // big-endian and then fails on its five bytes.
    Bytes oddBigEndian = encodeText("<A>", TextEncoding::utf16BigEndian);
    oddBigEndian.pop_back();
    const std::vector<EncodingCase> cases = {
        {"UTF-8", encodeText(sample, TextEncoding::utf8), E::utf8, {}, sample},
        {"UTF-8 with mark", encodeText(sample, TextEncoding::utf8, true), E::utf8, {0xEF, 0xBB, 0xBF}, sample},
        {"UTF-16LE with mark", encodeText(sample, TextEncoding::utf16LittleEndian, true), E::utf16LittleEndian,
         {0xFF, 0xFE}, sample},
        {"UTF-16LE starting with <", encodeText(sample, TextEncoding::utf16LittleEndian), E::utf16LittleEndian, {},
         sample},
        {"UTF-16BE with mark", encodeText(sample, TextEncoding::utf16BigEndian, true), E::utf16BigEndian, {0xFE, 0xFF},
         sample},
        {"UTF-16BE starting with <", encodeText(sample, TextEncoding::utf16BigEndian), E::utf16BigEndian, {}, sample},
        {"Latin-1", latin, E::latin1, {}, "<A>\u00E9\u00FF</A>"},
        {"UTF-8 mark before Latin-1", bomThenLatin, E::latin1, {0xEF, 0xBB, 0xBF}, "x\u00E9"},
        {"UTF-16 mark inside the text stays", {0xFF, 0xFE, 0xFF, 0xFE}, E::utf16LittleEndian, {0xFF, 0xFE}, "\uFEFF"},
        {"only a UTF-16LE mark", {0xFF, 0xFE}, E::utf16LittleEndian, {0xFF, 0xFE}, ""},
        {"only a UTF-16BE mark", {0xFE, 0xFF}, E::utf16BigEndian, {0xFE, 0xFF}, ""},
        {"only a UTF-8 mark", {0xEF, 0xBB, 0xBF}, E::utf8, {0xEF, 0xBB, 0xBF}, ""},
        {"empty", {}, E::utf8, {}, ""},
        {"odd length UTF-16LE", odd, E::utf16LittleEndian, {0xFF, 0xFE}, std::nullopt},
        {"odd length UTF-16BE", oddBigEndian, E::utf16BigEndian, {}, std::nullopt},
        {"unpaired lead surrogate", loneLead, E::utf16LittleEndian, {}, std::nullopt},
        {"unpaired trail surrogate", loneTrail, E::utf16BigEndian, {0xFE, 0xFF}, std::nullopt},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IXMLMetadata meta(c.data);
        EXPECT_EQ(meta.original, c.data);
        EXPECT_EQ(meta.encoding, c.encoding);
        EXPECT_EQ(meta.bom, c.bom);
        EXPECT_EQ(meta.text, text::toUtf16(c.text.value_or("")));
        // None of these texts holds a clock. Undecodable data has empty text, so asking it for the
        // time gives no clock instead of an error.
        EXPECT_EQ(meta.timeReference(48000), std::nullopt);
        // Without a clock, a rewrite leaves decodable data alone and refuses undecodable data.
        EXPECT_EQ(thrownMessage([&] { EXPECT_EQ(meta.shifted(1, 48000, std::nullopt), c.data); }),
                  c.text ? "" : undecodable);
        // With offset 0 and no override, the bytes come back even when they cannot be decoded.
        EXPECT_EQ(meta.shifted(0, 48000, std::nullopt), c.data);
    }
}

// The text says 96,000 and the call passes 48,000, so the result shows that the rate element was
// found in the decoded text and not replaced by the fallback.
TEST(IXMLMetadataDecode, ReadsTheClockInEveryEncoding) {
    const std::string xml = document("<NOTE>Café 録音 \xF0\x9F\x8E\xA4</NOTE>" + speed("1", "2", "96000"));
    // The Japanese characters and the emoji do not exist in Latin-1, so that encoding needs a note
    // of its own.
    const std::string latinXml = document("<NOTE>Café ÿ</NOTE>" + speed("1", "2", "96000"));
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"UTF-8", encodeText(xml, TextEncoding::utf8)},
        {"UTF-8 with mark", encodeText(xml, TextEncoding::utf8, true)},
        {"UTF-16LE", encodeText(xml, TextEncoding::utf16LittleEndian)},
        {"UTF-16LE with mark", encodeText(xml, TextEncoding::utf16LittleEndian, true)},
        {"UTF-16BE", encodeText(xml, TextEncoding::utf16BigEndian)},
        {"UTF-16BE with mark", encodeText(xml, TextEncoding::utf16BigEndian, true)},
        {"Latin-1", encodeText(latinXml, TextEncoding::latin1)},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IXMLMetadata(data).timeReference(48000), ref((1ull << 32) + 2, 96000));
    }
}

// ---------------------------------------------------------------------------------------------
// Rewriting

struct ShiftCase {
    std::string name;
    std::string before;
    std::uint64_t offset;
    std::optional<std::uint64_t> startOverride;
    std::string after;  // the expected text; unused when `error` is set
    std::string error{};
    std::uint32_t fileRate = 48000;
};

// Offset and override are converted from the file's rate to the clock's: 48,000 samples at 48 kHz
// are 96,000 at 96 kHz, so SPEED goes from 1000 to 97000 and BEXT from 500 to 48500. Override 100
// plus offset 10 gives 110 for BEXT and 220 for SPEED. One sample at 96 kHz is 0.5 samples at 48
// kHz, which rounds up to 1, but about 0.46 at 44.1 kHz, which rounds to 0.
TEST(IXMLMetadataShift, MovesEveryClockInItsOwnRate) {
    // 1000 samples at 96 kHz and 500 at 48 kHz are the same moment, so an override of 500 leaves
    // both clocks as they are.
    const std::string both = document(speed("0", "1000", "96000") + "\n" + bext("0", "500"));
    // A half is rewritten only if its value changes, and blanks around the digits stay while
    // leading zeros go. A half written as negative stays signed as long as its new pattern is
    // negative: -10 plus 5 gives -5. From -2147483648, the pattern 0x80000000, adding 0x80000003
    // gives 0x100000003, so high becomes 1 and low 3.
    const std::vector<ShiftCase> cases = {
        {"one second: SPEED at 96 kHz, BEXT at the file's 48 kHz", both, 48000, std::nullopt,
         document(speed("0", "97000", "96000") + "\n" + bext("0", "48500"))},
        {"start override with offset 0 sets both clocks", both, 0, 48000ull * 3600,
         document(speed("0", "345600000", "96000") + "\n" + bext("0", "172800000"))},
        {"start override plus offset", both, 10, 100, document(speed("0", "220", "96000") + "\n" + bext("0", "110"))},
        {"rounding to the nearest sample, halves up", document(speed("0", "0", "48000")), 1, std::nullopt,
         document(speed("0", "1", "48000")), "", 96000},
        {"rounding down below a half", document(speed("0", "0", "44100")), 1, std::nullopt,
         document(speed("0", "0", "44100")), "", 96000},
        {"low overflows into high", document(speed("7", "4294967295")), 1, std::nullopt, document(speed("8", "0"))},
        {"signed low overflows into high", document(speed("0", "-1")), 2, std::nullopt, document(speed("1", "1"))},
        {"signed low stays signed", document(bext("0", "-10")), 5, std::nullopt, document(bext("0", "-5"))},
        {"signed low grows positive", document(bext("0", "-2147483648")), 0x80000000u + 3, std::nullopt,
         document(bext("1", "3"))},
        {"unsigned low stays unsigned", document(bext("0", "2147483647")), 1, std::nullopt,
         document(bext("0", "2147483648"))},
        {"signed high written signed", document(bext("-2", "4294967295")), 1, std::nullopt, document(bext("-1", "0"))},
        {"plus sign is replaced with the digits", document(bext("+0", "+7")), 1, std::nullopt,
         document(bext("+0", "8"))},
        {"untouched halves keep blanks and zeros", document(speed(" 000 ", " 0012 ")), 1, std::nullopt,
         document(speed(" 000 ", " 13 "))},
        {"only the digits of a padded value change", document(speed("\n\t0\n", "\u3000 0012 \u3000")), 48000,
         std::nullopt, document(speed("\n\t0\n", "\u3000 48012 \u3000"))},
        {"fields in comments stay", document("<!--" + bext("0", "1") + "-->" + bext("0", "1")), 1, std::nullopt,
         document("<!--" + bext("0", "1") + "-->" + bext("0", "2"))},
        {"override equal to the value changes nothing", both, 0, 500, both},
        {"no clock", document("<NOTE>1</NOTE>"), 100, 5, document("<NOTE>1</NOTE>")},
        {"largest value reached exactly", document(bext("4294967295", "4294967294")), 1, std::nullopt,
         document(bext("4294967295", "4294967295"))},
        // Failures
        {"file rate 0", both, 1, std::nullopt, "", zeroRate, 0},
        {"file rate 0 with an override", both, 0, 1, "", zeroRate, 0},
        {"value beyond 64 bits", document(bext("4294967295", "4294967295")), 1, std::nullopt, "", beyond64},
        {"delta beyond 64 bits", document(speed("0", "0", "4294967295")), ~0ull, std::nullopt, "", beyond64, 1},
        {"override plus offset beyond 64 bits", both, 1, ~0ull, "", beyond64},
        {"override beyond 64 bits once converted", both, 0, ~0ull / 2 + 1, "", beyond64},
        {"broken clock", document(speed("0", "x")), 1, std::nullopt, "", bad32("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")},
        {"broken rate", document(speed("0", "1", "1/3")), 1, std::nullopt, "", badRate},
        {"unpaired", document("<BEXT><BWF_TIME_REFERENCE_LOW>5</BWF_TIME_REFERENCE_LOW></BEXT>"), 1, std::nullopt, "",
         unpaired},
    };
    // The 64-bit limit holds after conversion as well: an override of 2^63 fits at the file's 48
    // kHz, but doubled to 96 kHz it is 2^64 and is refused.
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IXMLMetadata meta(utf8(c.before));
        if (c.error.empty()) {
            EXPECT_EQ(meta.shifted(c.offset, c.fileRate, c.startOverride), utf8(c.after));
        } else {
            EXPECT_EQ(thrownMessage([&] { (void)meta.shifted(c.offset, c.fileRate, c.startOverride); }), c.error);
        }
    }
}

// Offset 0 without an override returns the original bytes before anything is examined. A broken
// low half, UTF-16 with an odd length and a file rate of 0 are errors once something has to move,
// but they must not stop data that is passed on unchanged.
TEST(IXMLMetadataShift, NothingIsParsedWithoutAnOffsetOrOverride) {
    for (const Bytes& data : {utf8(document(speed("0", "x"))), Bytes{0xFF, 0xFE, 0x00}, Bytes{}}) {
        EXPECT_EQ(IXMLMetadata(data).shifted(0, 0, std::nullopt), data);
    }
}

// The text is decoded, changed in a few digits and encoded again, and the rest has to come back
// identical: the mark, CRLF line ends, tabs, the note and the clock inside the comment.
TEST(IXMLMetadataShift, RewritesByteForByteInTheChunksEncoding) {
    // The commented BEXT holds 9 and 9 and must keep them, while the real one has blanks, a tab
    // and leading zeros around its digits to show what a rewrite preserves.
    const auto xml = [](const std::string& hi, const std::string& lo, const std::string& note) {
        return "<?xml version=\"1.0\"?>\r\n<BWFXML>\r\n\t<NOTE>" + note + "</NOTE>\r\n" + speed(hi, lo, "96000") +
               "\r\n<!-- " + bext("9", "9") + " -->\r\n" + bext(" 0 ", "\t0099 ") + "\r\n</BWFXML>";
    };
    const std::string unicodeNote = "Café 録音 \xF0\x9F\x8E\xA4";
    // In Latin-1, ÿ is the byte 0xFF and the no-break space 0xA0, neither of which is valid UTF-8
    // in that place. Here they are given in UTF-8 and converted by encodeText.
    const std::string latinNote = "Café \xC3\xBF \xC2\xA0";
    struct Case {
        std::string name;
        TextEncoding encoding;
        bool bom;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"UTF-8", TextEncoding::utf8, false, unicodeNote},
        {"UTF-8 with mark", TextEncoding::utf8, true, unicodeNote},
        {"UTF-16LE", TextEncoding::utf16LittleEndian, false, unicodeNote},
        {"UTF-16LE with mark", TextEncoding::utf16LittleEndian, true, unicodeNote},
        {"UTF-16BE", TextEncoding::utf16BigEndian, false, unicodeNote},
        {"UTF-16BE with mark", TextEncoding::utf16BigEndian, true, unicodeNote},
        {"Latin-1", TextEncoding::latin1, false, latinNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = encodeText(xml(" 0 ", "4294967000", c.note), c.encoding, c.bom);
        // 1 s at 48 kHz: SPEED grows by 96,000 at its own rate and carries into the high half; BEXT by 48,000.
        const Bytes after = encodeText(
            "<?xml version=\"1.0\"?>\r\n<BWFXML>\r\n\t<NOTE>" + c.note + "</NOTE>\r\n" + speed(" 1 ", "95704", "96000") +
                "\r\n<!-- " + bext("9", "9") + " -->\r\n" + bext(" 0 ", "\t48099 ") + "\r\n</BWFXML>",
            c.encoding, c.bom);
        const IXMLMetadata meta(before);
        const Bytes rewritten = meta.shifted(48000, 48000, std::nullopt);
        EXPECT_EQ(rewritten, after);
        // The rewritten chunk reads back as the same encoding with the new time.
        const IXMLMetadata again(rewritten);
        EXPECT_EQ(again.encoding, meta.encoding);
        EXPECT_EQ(again.bom, meta.bom);
        // SPEED is preferred over BEXT, so the time read back has its new count and its rate of
        // 96,000, even though the call passes 48,000.
        EXPECT_EQ(again.timeReference(48000), ref((1ull << 32) + 95704, 96000));
    }
}

}  // namespace
}  // namespace quenvale
