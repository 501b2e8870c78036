#pragma once

#include <cstdint>

#include "Quenvale/workspace/Ink.h"

namespace quenvale {

// A colour given once per theme as 0xRRGGBB, in the order live, feishu, wechat. Every themed colour
// of the interface is one of these, so that a theme change re-colours everything at once.
struct InkColor {
    std::uint32_t live;
    std::uint32_t feishu;
    std::uint32_t wechat;

    constexpr std::uint32_t of(Ink ink) const {
        switch (ink) {
            case Ink::live: return live;
            case Ink::feishu: return feishu;
            case Ink::wechat: return wechat;
        }
        return live;
    }
    bool operator==(const InkColor&) const = default;
};

// The one constructor of themed colours: the triple's value for `ink`.
constexpr std::uint32_t color(Ink ink, std::uint32_t live, std::uint32_t feishu, std::uint32_t wechat) {
    return InkColor{live, feishu, wechat}.of(ink);
}

// The named colours several panes share.
namespace palette {
inline constexpr InkColor text{0x252622, 0x202C40, 0x222222};
inline constexpr InkColor secondaryText{0x42463F, 0x405169, 0x4C4C4C};
inline constexpr InkColor mutedText{0x555A51, 0x5B687C, 0x636663};
inline constexpr InkColor accent{0x974718, 0x245BDB, 0x13763E};
inline constexpr InkColor problem{0x932F25, 0xA03832, 0xA3332F};
inline constexpr InkColor background{0xD6D4CE, 0xFFFFFF, 0xF5F5F5};
inline constexpr InkColor panel{0xC5C3BD, 0xF2F5FA, 0xEAEAEA};
inline constexpr InkColor inset{0xE0DFD7, 0xF9FAFD, 0xF8F8F8};
inline constexpr InkColor bar{0xCCCAC2, 0xEDF2F8, 0xEEEEEE};
inline constexpr InkColor footer{0xB3B1A9, 0xECF0F7, 0xE9E9E9};
inline constexpr InkColor surface{0xEAE8E1, 0xFFFFFF, 0xFFFFFF};
inline constexpr InkColor border{0x92948A, 0xB4BFD0, 0xBEBEBE};
inline constexpr InkColor rule{0xAAA9A0, 0xD2DAE6, 0xD4D4D4};
inline constexpr InkColor selection{0xB2C7C1, 0xDEE9FC, 0xD7DDD8};
inline constexpr InkColor emphasis{0x50534E, 0x305CA8, 0x42694F};
inline constexpr InkColor selectionBar{0x526E66, 0x396ACC, 0x44835C};
}  // namespace palette

// Corner radius of surfaces, buttons, switches and the play button.
constexpr double radius(Ink ink) {
    switch (ink) {
        case Ink::live: return 3;
        case Ink::feishu: return 6;
        case Ink::wechat: return 4;
    }
    return 3;
}

// Height of one row of the segment table.
constexpr double tableRowHeight(Ink ink) {
    switch (ink) {
        case Ink::live: return 29;
        case Ink::feishu: return 33;
        case Ink::wechat: return 32;
    }
    return 29;
}

// The theme picker's label of a theme.
const char* pickerLabel(Ink ink);

}  // namespace quenvale
