/*
 * Scans the export sources as text and fails when a call that could overwrite an existing file
 * appears in them. Each source first passes through codeOnly, then replacingCalls matches the
 * remaining code against a table of patterns, line by line, and checks renameat2 calls across line
 * breaks. One test proves the scanner on small snippets, the other runs it over the .h and .cpp
 * files below the export folder, with an exact list of findings expected for the file names in
 * seamsOwn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Comments and string or character literals blanked out (line breaks kept), so that a comment
// explaining why a call is avoided is not taken for the call.
std::string codeOnly(const std::string& source) {
    std::string out = source;
    enum class State { code, line, block, string, character } state = State::code;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = source[i];
        // The '\0' stands in for a missing next character at the end of the source, so the
        // branches that also blank out[i + 1] stay inside the string.
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        switch (state) {
            case State::code:
                if (c == '/' && next == '/') state = State::line;
                else if (c == '/' && next == '*') state = State::block;
                else if (c == '"') state = State::string;
                else if (c == '\'') state = State::character;
                else continue;
                // Reached only when a comment or literal opens, since plain code takes the
                // continue above. This blanks the opening character; the next pass handles the
                // rest in the new state.
                out[i] = ' ';
                break;
            case State::line:
                if (c == '\n') state = State::code;
                else out[i] = ' ';
                break;
            case State::block:
                if (c == '*' && next == '/') {
                    out[i] = out[i + 1] = ' ';
                    ++i;
                    state = State::code;
                } else if (c != '\n') {
                    out[i] = ' ';
                }
                break;
            case State::string:
            case State::character:
                // An escaped pair is consumed as a whole, so the quote in \" does not end the
                // literal and let the text after it count as code.
                if (c == '\\' && next != '\0') {
                    out[i] = out[i + 1] = ' ';
                    ++i;
                    break;
                }
                // The state changes before the blanking below, so the closing quote is blanked
                // along with the contents.
                if ((state == State::string && c == '"') || (state == State::character && c == '\'')) state = State::code;
                if (c != '\n') out[i] = ' ';
                break;
        }
    }
    return out;
}

// The calls that can put a new file in the place of an existing one: renames without the
// no-replace flag, copies, truncating opens and output streams.
std::vector<std::string> replacingCalls(const std::string& source) {
    // The word boundaries and the required parenthesis keep similar names apart: copy_file does
    // not match copy_file_range(, rename does not match renameNoReplace(, and ifstream passes
    // because no boundary lies between its i and fstream.
    static const std::vector<std::pair<std::regex, std::string>> forbidden = {
        {std::regex(R"(\brename\s*\()"), "rename"},
        {std::regex(R"(\brenameReplacing\s*\()"), "renameReplacing"},
        {std::regex(R"(\brenameat\s*\()"), "renameat"},
        {std::regex(R"(\bRENAME_EXCHANGE\b)"), "RENAME_EXCHANGE"},
        {std::regex(R"(\bcopy_file\s*\()"), "copy_file"},
        {std::regex(R"(\b(filesystem|fs)::copy\s*\()"), "filesystem::copy"},
        {std::regex(R"(\boverwrite_existing\b)"), "overwrite_existing"},
        {std::regex(R"(\bO_TRUNC\b)"), "O_TRUNC"},
        {std::regex(R"(\b(o|)fstream\b)"), "fstream"},
        {std::regex(R"(\bf(re|)open\s*\()"), "fopen"},
        {std::regex(R"(\bcreat\s*\()"), "creat"},
    };
    const std::string code = codeOnly(source);
    std::vector<std::string> found;
    std::istringstream lines(code);
    std::string line;
    // Numbers count from 1 and fit the original source because codeOnly keeps its line breaks.
    // Findings come in line order, then in table order within a line, and one line can yield
    // several.
    for (int number = 1; std::getline(lines, line); ++number)
        for (const auto& [pattern, name] : forbidden)
            if (std::regex_search(line, pattern)) found.push_back(name + " on line " + std::to_string(number));
    // renameat2 is allowed only with RENAME_NOREPLACE among its arguments.
    static const std::regex renameat2(R"(\brenameat2\s*\(([^;]*))");
    // This search runs over the whole text because a call may span lines: the group takes
    // everything up to the next semicolon, newlines included. The iterator refers to both code and
    // the regex, so both must outlive the loop.
    for (auto it = std::sregex_iterator(code.begin(), code.end(), renameat2); it != std::sregex_iterator(); ++it)
        if ((*it)[1].str().find("RENAME_NOREPLACE") == std::string::npos) found.push_back("renameat2 without RENAME_NOREPLACE");
    return found;
}

TEST(NoReplacingCalls, TheCheckFindsReplacingCalls) {
    struct Case {
        std::string code;
        bool flagged;
    };
    const std::vector<Case> cases = {
        {"::rename(from, to);", true},
        {"std::filesystem::rename(from, to);", true},
        {"renameat(AT_FDCWD, a, AT_FDCWD, b);", true},
        {"renameat2(AT_FDCWD, a, AT_FDCWD, b, 0);", true},
        {"renameat2(AT_FDCWD, a,\n          AT_FDCWD, b, RENAME_NOREPLACE);", false},
        {"renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);", true},
        {"fs::copy_file(a, b, fs::copy_options::overwrite_existing);", true},
        {"std::filesystem::copy(a, b);", true},
        {"copy_file_range(in, &i, out, &o, n, 0);", false},
        {"std::copy(a.begin(), a.end(), b.begin());", false},
        {"::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644);", true},
        {"::open(p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);", false},
        {"std::ofstream out(path, std::ios::binary);", true},
        {"std::fstream io(path);", true},
        {"std::ifstream in(path);", false},
        {"FILE* f = fopen(p, \"wb\");", true},
        {"int fd = creat(p, 0644);", true},
        {"FileHandle::create(fs, to);", false},
        {"fs.renameNoReplace(from, to);", false},
        {"fs.renameReplacing(from, to);", true},
        {"// rename(2) would replace the file\n/* O_TRUNC as well */", false},
        {"throw Error(\"rename( failed\"); char q = '\"'; int x = 0; // ofstream", false},
    };
    for (const Case& c : cases) {
        // Names the snippet in the failure message, as the comparison alone shows only two
        // booleans.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(!replacingCalls(c.code).empty(), c.flagged);
    }
}

// The one replacing call of the file-system seam, for the whole-file writes outside the export: its
// declaration, and its definition over rename(2).
const std::map<std::string, std::vector<std::string>> seamsOwn = {
    {"FileSystem.h", {"renameReplacing on line "}},
    {"FileSystem.cpp", {"renameReplacing on line ", "rename on line "}},
};

TEST(NoReplacingCalls, TheExportCodeHasNone) {
    const fs::path folder = fs::path(QUENVALE_SOURCE_DIR) / "src" / "QuenvaleCore" / "export";
    // Ends the test here if the folder is missing, before the directory iterator would throw on
    // it.
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        ++files;
        std::ifstream in(entry.path());
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> found = replacingCalls(source);
        if (const auto own = seamsOwn.find(entry.path().filename().string()); own != seamsOwn.end()) {
            std::vector<std::string> kinds;
            for (const std::string& call : found) kinds.push_back(call.substr(0, call.rfind(' ') + 1));
            EXPECT_EQ(kinds, own->second) << entry.path();
            // These findings were already compared exactly, so the general check below must not
            // report them again.
            found.clear();
        }
        EXPECT_TRUE(found.empty()) << entry.path() << ": " << (found.empty() ? "" : found.front());
    }
    // Without this, a folder with no matching files would pass with nothing scanned.
    EXPECT_GT(files, 0);
}

}  // namespace
