#include "QuenvaleCore/support/Text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/ucoleitr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <mutex>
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
    out.reserve(utf8.size());
    ByteView b(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    for (std::size_t i = 0; i < b.size();) {
        std::size_t subpart;
        char32_t cp;
        std::size_t n = sequenceAt(b, i, subpart, cp);
        if (n == 0) {
            cp = 0xFFFD;
            n = subpart;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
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
    std::u32string out;
    out.reserve(utf8.size());
    ByteView b(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    for (std::size_t i = 0; i < b.size();) {
        std::size_t subpart;
        char32_t cp;
        std::size_t n = sequenceAt(b, i, subpart, cp);
        if (n == 0) {
            cp = 0xFFFD;
            n = subpart;
        }
        out.push_back(cp);
        i += n;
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
std::string chosenLocale;  // empty: not chosen, ICU's default applies
std::atomic<unsigned> localeGeneration{0};

// One thread's collators for the current locale: ICU's are not safe to share between threads.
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
        generation_ = generation;
    }

    bool equalIgnoringCase(const std::u16string& a, const std::u16string& b) {
        return ucol_strcoll(secondary_, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                            reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size())) == UCOL_EQUAL;
    }

    // Primary strength ignores case, accents and width, which is what a user's search wants.
    void primaryWeights(std::u16string_view text, std::vector<std::uint16_t>& out) {
        out.clear();
        setText(text);
        UErrorCode status = U_ZERO_ERROR;
        for (;;) {
            const int32_t element = ucol_next(elements_, &status);
            check(status);
            if (element == UCOL_NULLORDER) break;
            if (const auto weight = primary(element)) out.push_back(weight);
        }
    }

    // Every term occurs in `text` starting at the first weight of a character and ending at the last
    // weight of one, so that no match begins or ends inside an expansion such as "ß" or "ǆ". Each
    // term is known to occur as a plain run of weights.
    bool allAtCharacterBounds(std::u16string_view text, const std::vector<std::vector<std::uint16_t>>& terms) {
        setText(text);
        found_.assign(terms.size(), 0);
        std::size_t missing = terms.size();
        weights_.clear();
        firstOfCharacter_.clear();
        // When a character is complete, the terms that end with its last weight are checked.
        auto characterEnds = [&] {
            for (std::size_t t = 0; t < terms.size(); ++t) {
                const auto& term = terms[t];
                if (found_[t] || term.size() > weights_.size()) continue;
                const std::size_t start = weights_.size() - term.size();
                if (firstOfCharacter_[start] &&
                    std::equal(term.begin(), term.end(), weights_.begin() + static_cast<std::ptrdiff_t>(start))) {
                    found_[t] = 1;
                    --missing;
                }
            }
        };
        UErrorCode status = U_ZERO_ERROR;
        int32_t offset = 0;
        bool characterHasWeight = false;
        while (missing > 0) {
            const int32_t element = ucol_next(elements_, &status);
            check(status);
            if (element == UCOL_NULLORDER) {
                if (characterHasWeight) characterEnds();
                break;
            }
            // The first element of a character moves the offset; the rest of an expansion does not.
            const int32_t after = ucol_getOffset(elements_);
            if (after != offset) {
                if (characterHasWeight) characterEnds();
                characterHasWeight = false;
                offset = after;
            }
            if (const auto weight = primary(element)) {
                weights_.push_back(weight);
                firstOfCharacter_.push_back(characterHasWeight ? 0 : 1);
                characterHasWeight = true;
            }
        }
        return missing == 0;
    }

private:
    void close() {
        if (elements_) ucol_closeElements(elements_);
        if (primary_) ucol_close(primary_);
        if (secondary_) ucol_close(secondary_);
        elements_ = nullptr;
        primary_ = secondary_ = nullptr;
    }

    void setText(std::u16string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        ucol_setText(elements_, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                     &status);
        check(status);
    }

    static std::uint16_t primary(int32_t element) {
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(element) >> 16);
    }

    unsigned generation_ = 0;
    std::vector<std::uint16_t> weights_;
    std::vector<std::uint8_t> firstOfCharacter_;
    std::vector<std::uint8_t> found_;
    UCollator* secondary_ = nullptr;
    UCollator* primary_ = nullptr;
    UCollationElements* elements_ = nullptr;
};

LocaleTools& localeTools() {
    thread_local LocaleTools tools;
    tools.refresh();
    return tools;
}

bool occursIn(const std::vector<std::uint16_t>& term, const std::vector<std::uint16_t>& weights) {
    return std::search(weights.begin(), weights.end(), term.begin(), term.end()) != weights.end();
}

}  // namespace

void setCurrentLocale(const std::string& localeID) {
    std::lock_guard lock(localeMutex);
    chosenLocale = localeID;
    localeGeneration.fetch_add(1, std::memory_order_release);
}

std::string currentLocale() {
    std::lock_guard lock(localeMutex);
    if (!chosenLocale.empty()) return chosenLocale;
    return uloc_getDefault();
}

bool localizedCaseInsensitiveEqual(std::string_view a, std::string_view b) {
    return localeTools().equalIgnoringCase(toUtf16(a), toUtf16(b));
}

bool localizedStandardContains(std::string_view text, std::string_view term) {
    return StandardSearch({std::string(term)}).allFoundIn(text);
}

StandardSearch::StandardSearch(const std::vector<std::string>& terms) {
    LocaleTools& tools = localeTools();
    for (const std::string& term : terms) {
        if (term.empty()) {
            impossible_ = true;
            continue;
        }
        std::vector<std::uint16_t> weights;
        tools.primaryWeights(toUtf16(term), weights);
        // A term of ignorable characters only (a zero-width space, a lone accent) holds nothing to miss.
        if (!weights.empty()) terms_.push_back(std::move(weights));
    }
}

bool StandardSearch::allFoundIn(std::string_view text) const {
    // Called for every row of a list on each keystroke: ICU's converter into a reused buffer.
    thread_local std::u16string buffer;
    buffer.resize(text.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(buffer.data()), static_cast<int32_t>(buffer.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    check(status);
    return allFoundIn(std::u16string_view(buffer.data(), static_cast<std::size_t>(length)));
}

bool StandardSearch::allFoundIn(std::u16string_view text) const {
    if (impossible_) return false;
    if (terms_.empty()) return true;
    LocaleTools& tools = localeTools();
    // Most texts lack some term; the plain run of weights tells that without tracking characters.
    thread_local std::vector<std::uint16_t> weights;
    tools.primaryWeights(text, weights);
    for (const auto& term : terms_)
        if (!occursIn(term, weights)) return false;
    return tools.allAtCharacterBounds(text, terms_);
}

}  // namespace quenvale::text
