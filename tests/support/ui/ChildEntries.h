#pragma once

#include <map>
#include <string>

namespace quenvale::test {

// A second role of an interface test binary: started with a registered flag as its first argument,
// it runs that entry with a QApplication instead of its tests. Tests start such children to give
// them an environment of their own (a sound server, none at all), since the sound server a process
// first reaches is the one it keeps.
using ChildEntry = int (*)(int argc, char** argv);

inline std::map<std::string, ChildEntry>& childEntries() {
    static std::map<std::string, ChildEntry> entries;
    return entries;
}

struct ChildEntryRegistration {
    ChildEntryRegistration(const char* flag, ChildEntry entry) { childEntries()[flag] = entry; }
};

}  // namespace quenvale::test
