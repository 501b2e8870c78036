#include "QuenvaleCore/support/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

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

}  // namespace quenvale::text
