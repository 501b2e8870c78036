#include "QuenvaleCore/support/Text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/ucoleitr.h>
#include <unicode/usearch.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <mutex>
#include <memory>
#include <new>
#include <vector>

namespace quenvale::text {

namespace {

// Length of the well-formed sequence at `i`, or 0 when the bytes there are ill-formed; `subpart`
// receives the length of the maximal ill-formed prefix to replace by one U+FFFD.
std::size_t sequenceAt(ByteView b, std::size_t i, std::size_t& subpart, char32_t& cp) {
    const std::uint8_t c = b[i];
    subpart = 1;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= b.size()) return 0;
        const std::uint8_t t = b[i + k];
        const std::uint8_t l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
        if (t < l || t > h) return 0;
        cp = (cp << 6) | (t & 0x3F);
        subpart = k + 1;
    }
    return need + 1;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    ByteView b(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    for (std::size_t i = 0; i < b.size();) {
        if (b[i] < 0x80) {  // most text is ASCII: no sequence to decode
            ++i;
            continue;
        }
        std::size_t subpart;
        char32_t cp;
        std::size_t n = sequenceAt(b, i, subpart, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string decodeUtf8Lossy(ByteView b) {
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size();) {
        std::size_t subpart;
        char32_t cp;
        std::size_t n = sequenceAt(b, i, subpart, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += subpart;
        } else {
            appendUtf8(out, cp);
            i += n;
        }
    }
    return out;
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    out.resize(utf8.size());  // never more code units than bytes
    std::size_t length = 0;
    ByteView b(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    for (std::size_t i = 0; i < b.size();) {
        if (b[i] < 0x80) {
            out[length++] = static_cast<char16_t>(b[i++]);
            continue;
        }
        std::size_t subpart;
        char32_t cp;
        std::size_t n = sequenceAt(b, i, subpart, cp);
        if (n == 0) {
            cp = 0xFFFD;
            n = subpart;
        }
        if (cp >= 0x10000) {
            out[length++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[length++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[length++] = static_cast<char16_t>(cp);
        }
        i += n;
    }
    out.resize(length);
    return out;
}

bool fromUtf16(std::u16string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (U16_IS_LEAD(c)) {
            if (i + 1 >= s.size() || !U16_IS_TRAIL(s[i + 1])) return false;
            c = U16_GET_SUPPLEMENTARY(c, s[i + 1]);
            ++i;
        } else if (U16_IS_TRAIL(c)) {
            return false;
        }
        appendUtf8(out, c);
    }
    return true;
}

bool isWhitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string trimmed(std::string_view s) {
    ByteView b(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    std::size_t first = s.size(), last = 0;
    for (std::size_t i = 0; i < b.size();) {
        std::size_t subpart;
        char32_t cp;
        std::size_t n = sequenceAt(b, i, subpart, cp);
        if (n == 0) {
            n = subpart;
            cp = 0xFFFD;
        }
        if (!isWhitespace(cp)) {
            if (first == s.size()) first = i;
            last = i + n;
        }
        i += n;
    }
    if (first == s.size()) return {};
    return std::string(s.substr(first, last - first));
}

std::u16string_view trimmed(std::u16string_view s) {
    // No white-space character lies outside the Basic Multilingual Plane, so code units suffice.
    std::size_t a = 0, z = s.size();
    while (a < z && isWhitespace(s[a])) ++a;
    while (z > a && isWhitespace(s[z - 1])) --z;
    return s.substr(a, z - a);
}

std::u32string codePoints(std::string_view utf8) {
    const std::u16string units = toUtf16(utf8);
    std::u32string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // toUtf16 pairs every surrogate it writes.
        if (U16_IS_LEAD(unit) && i + 1 < units.size()) {
            out.push_back(static_cast<char32_t>(U16_GET_SUPPLEMENTARY(unit, units[i + 1])));
            ++i;
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

std::string fromCodePoints(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) appendUtf8(out, c);
    return out;
}

bool isControl(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; }

bool isFormat(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR; }

namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void check(UErrorCode status) {
    // ICU fails here only when it cannot allocate; its data is linked in.
    if (U_FAILURE(status)) throw std::bad_alloc();
}

icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

const icu::Normalizer2& nfc() {
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        check(status);
        return n;
    }();
    return *instance;
}

icu::UnicodeString composedUnicode(const icu::UnicodeString& s) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfc().normalize(s, status);
    check(status);
    return out;
}

}  // namespace

std::string composed(std::string_view s) {
    if (isAscii(s)) return std::string(s);
    return utf8(composedUnicode(unicode(s)));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return composed(a) == composed(b);
}

std::string nameKey(std::string_view s) {
    icu::UnicodeString u = composedUnicode(unicode(s));
    u.foldCase(U_FOLD_CASE_DEFAULT);
    return utf8(composedUnicode(u));
}

std::string lowercased(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = unicode(s);
    u.toLower(icu::Locale::getRoot());
    return utf8(u);
}

namespace {

// Grapheme clusters of UTF-16 text; the breaker is per thread because ICU's iterators are not shared.
class ClusterBreaker {
public:
    ClusterBreaker() {
        UErrorCode status = U_ZERO_ERROR;
        breaker_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        check(status);
    }
    ~ClusterBreaker() { ubrk_close(breaker_); }
    ClusterBreaker(const ClusterBreaker&) = delete;
    ClusterBreaker& operator=(const ClusterBreaker&) = delete;

    void setText(const std::u16string& s) {
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(breaker_, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &status);
        check(status);
    }
    bool isBoundary(std::size_t offset) { return ubrk_isBoundary(breaker_, static_cast<int32_t>(offset)) != 0; }
    std::size_t count() {
        std::size_t n = 0;
        ubrk_first(breaker_);
        while (ubrk_next(breaker_) != UBRK_DONE) ++n;
        return n;
    }
    // The offset `n` clusters before the end (0 when the text has fewer).
    std::size_t offsetBeforeEnd(std::size_t n) {
        int32_t at = ubrk_last(breaker_);
        for (std::size_t i = 0; i < n && at > 0; ++i) at = ubrk_previous(breaker_);
        return at < 0 ? 0 : static_cast<std::size_t>(at);
    }

private:
    UBreakIterator* breaker_ = nullptr;
};

ClusterBreaker& clusterBreaker() {
    thread_local ClusterBreaker breaker;
    return breaker;
}

}  // namespace

std::optional<std::string> droppingSuffixIgnoringCase(std::string_view text, std::string_view suffix) {
    if (suffix.empty()) return std::nullopt;
    const std::u16string lowerText = toUtf16(composed(lowercased(text)));
    const std::u16string lowerSuffix = toUtf16(composed(lowercased(suffix)));
    if (lowerSuffix.size() > lowerText.size()) return std::nullopt;
    const std::size_t cut = lowerText.size() - lowerSuffix.size();
    if (std::u16string_view(lowerText).substr(cut) != lowerSuffix) return std::nullopt;
    ClusterBreaker& breaker = clusterBreaker();
    breaker.setText(lowerText);
    if (!breaker.isBoundary(cut)) return std::nullopt;
    const std::u16string original = toUtf16(text);
    breaker.setText(toUtf16(suffix));
    const std::size_t clusters = breaker.count();
    breaker.setText(original);
    const std::size_t keep = breaker.offsetBeforeEnd(clusters);
    std::string out;
    fromUtf16(std::u16string_view(original).substr(0, keep), out);
    return out;
}

FileNameParts splitFileName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

namespace {

std::mutex localeMutex;
std::string chosenLocale;  // empty: the interface's
std::atomic<unsigned> localeGeneration{0};

// One thread's collators and searchers for the current locale: ICU's are not safe to share
// between threads.
//
// The user-search containment is ICU's string search at primary strength (case, accents and width
// ignored). Searching every row of a list that way on each keystroke is slow, so a text is first
// reduced to its primary weights, a fast necessary test: a text whose weights do not hold a term's
// weights in a row cannot contain the term. Only texts that pass it are searched.
class LocaleTools {
public:
    LocaleTools() = default;
    ~LocaleTools() { close(); }
    LocaleTools(const LocaleTools&) = delete;
    LocaleTools& operator=(const LocaleTools&) = delete;

    void refresh() {
        const unsigned generation = localeGeneration.load(std::memory_order_acquire);
        if (secondary_ && generation == generation_) return;
        close();
        const std::string locale = currentLocale();
        UErrorCode status = U_ZERO_ERROR;
        secondary_ = ucol_open(locale.c_str(), &status);
        check(status);
        ucol_setStrength(secondary_, UCOL_SECONDARY);
        primary_ = ucol_open(locale.c_str(), &status);
        check(status);
        ucol_setStrength(primary_, UCOL_PRIMARY);
        elements_ = ucol_openElements(primary_, nullptr, 0, &status);
        check(status);
        // Where the locale shifts spaces and punctuation (Thai does), they weigh nothing at primary strength.
        shifted_ = ucol_getAttribute(primary_, UCOL_ALTERNATE_HANDLING, &status) == UCOL_SHIFTED;
        check(status);
        variableTop_ = shifted_ ? ucol_getVariableTop(primary_, &status) >> 16 : 0;
        check(status);
        buildAsciiTable();
        generation_ = generation;
    }

    bool equalIgnoringCase(const std::u16string& a, const std::u16string& b) {
        return ucol_strcoll(secondary_, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                            reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size())) == UCOL_EQUAL;
    }

    // The primary weights of a UTF-8 text, in order, each with the byte offset of its character
    // when that is one ASCII character standing alone with this one weight, else `complex`.
    static constexpr std::uint32_t complex = UINT32_MAX;
    struct Weights {
        std::vector<std::uint16_t> weights;
        std::vector<std::uint32_t> offsets;
    };
    void primaryWeights(std::string_view text, Weights& out) {
        out.weights.clear();
        out.offsets.clear();
        out.weights.reserve(text.size());
        out.offsets.reserve(text.size());
        std::size_t i = 0;
        while (i < text.size()) {
            if (standalone(text, i)) {
                const AsciiWeights& entry = ascii_[static_cast<unsigned char>(text[i])];
                const std::uint32_t offset = entry.count == 1 ? static_cast<std::uint32_t>(i) : complex;
                for (std::uint8_t k = 0; k < entry.count; ++k) {
                    out.weights.push_back(entry.weights[k]);
                    out.offsets.push_back(offset);
                }
                ++i;
                continue;
            }
            // The run up to the next standalone character holds every contraction it takes part in.
            std::size_t end = i + 1;
            while (end < text.size() && !standalone(text, end)) ++end;
            setText(text.substr(i, end - i));
            appendWeights(out.weights);
            out.offsets.resize(out.weights.size(), complex);
            i = end;
        }
    }

    // ICU's string search of `pattern` in `text`.
    bool contains(const std::u16string& text, const std::u16string& pattern) {
        if (text.empty() || pattern.empty()) return false;
        UStringSearch* search = searcher(pattern);
        UErrorCode status = U_ZERO_ERROR;
        usearch_setText(search, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
        check(status);
        const int32_t found = usearch_first(search, &status);
        check(status);
        return found != USEARCH_DONE;
    }

private:
    // The primary weights of one ASCII character, and when they do not depend on its neighbours.
    struct AsciiWeights {
        std::array<std::uint16_t, 4> weights{};
        std::uint8_t count = 0;
        bool standalone = false;  // in no contraction with another ASCII character
        bool leads = false;       // begins a contraction whose rest is not ASCII (zh: "a" + tone mark)
        bool follows = false;     // ends one that begins with a character that is not ASCII
    };

    // Most of a search's text is ASCII; looking its weights up skips ICU's iterator, which is the
    // cost of the test. The locale's contractions and prefix rules (the Danish "aa", the Slovak "ch",
    // the Catalan "l·", the Chinese tone marks) tell where a character's weights are those it has
    // alone: never for one that contracts with another ASCII character, and for the others wherever
    // their neighbour on the contracting side is ASCII too.
    void buildAsciiTable() {
        ascii_ = {};
        std::array<bool, 128> paired{}, leads{}, follows{};
        UErrorCode status = U_ZERO_ERROR;
        USet* contractions = uset_openEmpty();
        ucol_getContractionsAndExpansions(primary_, contractions, nullptr, true, &status);
        std::vector<UChar> item(64);
        for (int32_t i = 0, n = U_SUCCESS(status) ? uset_getItemCount(contractions) : 0; i < n; ++i) {
            UChar32 first = 0, last = 0;
            UErrorCode itemStatus = U_ZERO_ERROR;
            int32_t length =
                uset_getItem(contractions, i, &first, &last, item.data(), static_cast<int32_t>(item.size()), &itemStatus);
            if (itemStatus == U_BUFFER_OVERFLOW_ERROR) {
                item.resize(static_cast<std::size_t>(length));
                itemStatus = U_ZERO_ERROR;
                length = uset_getItem(contractions, i, &first, &last, item.data(), static_cast<int32_t>(item.size()),
                                      &itemStatus);
            }
            if (U_FAILURE(itemStatus)) {
                status = itemStatus;
                break;
            }
            if (length == 0) continue;  // single code points carry no context
            const std::u16string_view unit(reinterpret_cast<const char16_t*>(item.data()), static_cast<std::size_t>(length));
            const auto asciiCount = std::count_if(unit.begin(), unit.end(), [](char16_t c) { return c < 128; });
            for (std::size_t k = 0; k < unit.size(); ++k) {
                const char16_t c = unit[k];
                if (c >= 128) continue;
                if (asciiCount > 1) paired[c] = true;
                if (k + 1 < unit.size()) leads[c] = true;
                if (k > 0) follows[c] = true;
            }
        }
        uset_close(contractions);
        // Without the list of contractions nothing is known to stand alone; ICU then does all the work.
        if (U_FAILURE(status)) return;
        std::vector<std::uint16_t> weights;
        for (std::size_t index = 0; index < ascii_.size(); ++index) {
            if (paired[index]) continue;
            const char c = static_cast<char>(index);
            setText(std::string_view(&c, 1));
            weights.clear();
            appendWeights(weights);
            AsciiWeights& entry = ascii_[index];
            if (weights.size() > entry.weights.size()) continue;
            std::copy(weights.begin(), weights.end(), entry.weights.begin());
            entry.count = static_cast<std::uint8_t>(weights.size());
            entry.leads = leads[index];
            entry.follows = follows[index];
            entry.standalone = true;
        }
    }

    // `text` is UTF-8: ASCII bytes are whole characters, so neighbours are one byte away.
    bool standalone(std::string_view text, std::size_t i) const {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 128 || !ascii_[c].standalone) return false;
        if (ascii_[c].leads && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 128) return false;
        if (ascii_[c].follows && i > 0 && static_cast<unsigned char>(text[i - 1]) >= 128) return false;
        return true;
    }

    void setText(std::string_view utf8) {
        run_.resize(utf8.size());
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(run_.data()), static_cast<int32_t>(run_.size()), &length,
                             utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
        check(status);
        ucol_setText(elements_, reinterpret_cast<const UChar*>(run_.data()), length, &status);
        check(status);
    }

    // The primary weights of the iterator's text. A long primary comes as two elements, the second
    // marked as its continuation; a shifted (variable) primary is left out with its continuation.
    void appendWeights(std::vector<std::uint16_t>& out) {
        UErrorCode status = U_ZERO_ERROR;
        bool skipping = false;
        for (;;) {
            const int32_t element = ucol_next(elements_, &status);
            check(status);
            if (element == UCOL_NULLORDER) break;
            const auto bits = static_cast<std::uint32_t>(element);
            const auto weight = static_cast<std::uint16_t>(bits >> 16);
            if ((bits & 0xC0) == 0xC0) {  // continuation
                if (!skipping && weight != 0) out.push_back(weight);
                continue;
            }
            skipping = shifted_ && weight != 0 && weight <= variableTop_;
            if (!skipping && weight != 0) out.push_back(weight);
        }
    }

    UStringSearch* searcher(const std::u16string& pattern) {
        for (auto& [text, search] : searchers_)
            if (*text == pattern) return search;
        // A few queries' terms are in use at a time; the oldest searcher makes way.
        if (searchers_.size() >= 16) {
            usearch_close(searchers_.front().second);
            searchers_.erase(searchers_.begin());
        }
        // The searcher keeps pointers to its pattern and text: the pattern lives beside it.
        auto text = std::make_unique<std::u16string>(pattern);
        UErrorCode status = U_ZERO_ERROR;
        UStringSearch* search =
            usearch_openFromCollator(reinterpret_cast<const UChar*>(text->data()), static_cast<int32_t>(text->size()),
                                     reinterpret_cast<const UChar*>(text->data()), static_cast<int32_t>(text->size()),
                                     primary_, nullptr, &status);
        check(status);
        searchers_.emplace_back(std::move(text), search);
        return search;
    }

    void close() {
        for (auto& entry : searchers_) usearch_close(entry.second);
        searchers_.clear();
        if (elements_) ucol_closeElements(elements_);
        if (primary_) ucol_close(primary_);
        if (secondary_) ucol_close(secondary_);
        elements_ = nullptr;
        primary_ = secondary_ = nullptr;
    }

    unsigned generation_ = 0;
    UCollator* secondary_ = nullptr;
    UCollator* primary_ = nullptr;
    UCollationElements* elements_ = nullptr;
    bool shifted_ = false;
    std::uint32_t variableTop_ = 0;
    std::array<AsciiWeights, 128> ascii_{};
    std::u16string run_;  // the UTF-16 form of the text the iterator is reading
    std::vector<std::pair<std::unique_ptr<std::u16string>, UStringSearch*>> searchers_;
};

LocaleTools& localeTools() {
    thread_local LocaleTools tools;
    tools.refresh();
    return tools;
}

bool occursIn(const std::vector<std::uint16_t>& term, const std::vector<std::uint16_t>& weights) {
    return std::search(weights.begin(), weights.end(), term.begin(), term.end()) != weights.end();
}

// An occurrence of the term's weights made only of single ASCII characters with ASCII (or nothing)
// on both sides lies on character boundaries, where ICU's search finds it too; others need the search.
// (CR LF is the one pair of ASCII characters that forms a single character.)
bool plainlyFoundIn(const std::vector<std::uint16_t>& term, std::string_view text, const LocaleTools::Weights& in) {
    auto ascii = [&](std::size_t at) {
        return static_cast<unsigned char>(text[at]) < 128 && text[at] != '\r' && text[at] != '\n';
    };
    const auto& weights = in.weights;
    for (auto it = weights.begin();
         (it = std::search(it, weights.end(), term.begin(), term.end())) != weights.end(); ++it) {
        const auto first = static_cast<std::size_t>(it - weights.begin()), last = first + term.size() - 1;
        if (std::any_of(in.offsets.begin() + static_cast<std::ptrdiff_t>(first),
                        in.offsets.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                        [](std::uint32_t o) { return o == LocaleTools::complex; }))
            continue;
        const std::size_t before = in.offsets[first], after = in.offsets[last] + 1;
        if ((before == 0 || ascii(before - 1)) && (after == text.size() || ascii(after))) return true;
    }
    return false;
}

}  // namespace

void setCurrentLocale(const std::string& localeID) {
    std::lock_guard lock(localeMutex);
    chosenLocale = localeID;
    localeGeneration.fetch_add(1, std::memory_order_release);
}

std::string currentLocale() {
    std::lock_guard lock(localeMutex);
    return chosenLocale.empty() ? std::string(interfaceLocale) : chosenLocale;
}

bool localizedCaseInsensitiveEqual(std::string_view a, std::string_view b) {
    return localeTools().equalIgnoringCase(toUtf16(a), toUtf16(b));
}

bool localizedStandardContains(std::string_view text, std::string_view term) {
    return StandardSearch({std::string(term)}).allFoundIn(text);
}

StandardSearch::StandardSearch(const std::vector<std::string>& terms) {
    LocaleTools& tools = localeTools();
    LocaleTools::Weights weights;
    for (const std::string& term : terms) {
        if (term.empty()) {
            impossible_ = true;
            continue;
        }
        tools.primaryWeights(term, weights);
        // A term of ignorable characters only (a zero-width space, a lone accent) is found anywhere.
        if (!weights.weights.empty()) terms_.push_back(Term{toUtf16(term), weights.weights});
    }
}

bool StandardSearch::allFoundIn(std::string_view text) const {
    if (impossible_) return false;
    if (terms_.empty()) return true;
    // Huge texts are out of ICU's reach (32-bit lengths); nobody searches one.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    LocaleTools& tools = localeTools();
    thread_local LocaleTools::Weights weights;
    tools.primaryWeights(text, weights);
    for (const Term& term : terms_)
        if (!occursIn(term.weights, weights.weights)) return false;
    std::u16string utf16;
    for (const Term& term : terms_) {
        if (plainlyFoundIn(term.weights, text, weights)) continue;
        if (utf16.empty()) utf16 = toUtf16(text);
        if (!tools.contains(utf16, term.text)) return false;
    }
    return true;
}

}  // namespace quenvale::text
