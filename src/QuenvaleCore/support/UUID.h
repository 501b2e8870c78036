#pragma once

#include <string>

namespace quenvale {

// A random version-4 UUID in upper-case text, e.g. "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
std::string makeUUID();

// True for the 36-character text form (either case) of any UUID.
bool isUUIDText(const std::string& text);

}  // namespace quenvale
