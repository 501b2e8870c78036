/*
 * Turns sixteen bytes from the kernel's random source into version-4 UUID text and checks strings
 * for the same 8-4-4-4-12 shape; the check reads neither version nor variant, so it accepts more
 * than the maker produces.
 */
#include "QuenvaleCore/support/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quenvale {

std::string makeUUID() {
    std::uint8_t b[16];
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked, so each pass continues at b + done.
    while (done < sizeof b) {
        ssize_t n = ::getrandom(b + done, sizeof b - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        done += static_cast<std::size_t>(n);
    }
    // The version nibble becomes 4 (0xAB gives 0x4B) and the top two bits of b[8] become 10 (0xFF
    // gives 0xBF).
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0x0F]);
    }
    return out;
}

bool isUUIDText(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace quenvale
