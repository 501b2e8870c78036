/*
 * Maps a theme to the fixed label shown for it, falling back to "Live".
 */
#include "Quenvale/look/InkPalette.h"

namespace quenvale {

const char* pickerLabel(Ink ink) {
    switch (ink) {
        case Ink::live: return "Live";
        case Ink::feishu: return "飞书";
        case Ink::wechat: return "微信";
    }
    return "Live";
}

}  // namespace quenvale
