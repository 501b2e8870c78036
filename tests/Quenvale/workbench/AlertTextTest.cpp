#include "Quenvale/workbench/AlertText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenvale {
namespace {

// The import's failure lines for `count` files, joined as the model joins them.
std::string failureLines(std::size_t count, const std::string& stem = "take ") {
    std::string out;
    for (std::size_t i = 1; i <= count; ++i)
        out += (out.empty() ? "" : "\n\n") + (stem + std::to_string(i) + ".wav · 文件或文件夹不存在。");
    return out;
}

// Names of more than 16 bytes keep their first 6 and last 8, around "…".
std::string shortened(const std::string& name) {
    return name.size() <= 16 ? name : name.substr(0, 6) + "\xE2\x80\xA6" + name.substr(name.size() - 8);
}

TEST(AlertText, ALongListOfFilesShowsItsFirstTenAndKeepsTheRestInTheDetails) {
    struct Case {
        const char* what;
        std::string message;
        AlertText shown;
    };
    const std::string longNames = failureLines(2, "Forest dawn chorus ");
    const std::string shortenedNames =
        "Forest\xE2\x80\xA6" "us 1.wav · 文件或文件夹不存在。\n\nForest\xE2\x80\xA6" "us 2.wav · 文件或文件夹不存在。";
    const std::vector<Case> cases = {
        {"one sentence", "请单独打开一个工作台文件。", {"请单独打开一个工作台文件。", std::nullopt}},
        {"a file and its reason on two lines", "「a.wav」\n声音名称不能为空。", {"「a.wav」\n声音名称不能为空。", std::nullopt}},
        {"ten files", failureLines(10), {failureLines(10), std::nullopt}},
        {"eleven files", failureLines(11), {failureLines(10) + "\n\n以及另外 1 个文件。", failureLines(11)}},
        {"a thousand files", failureLines(1000), {failureLines(10) + "\n\n以及另外 990 个文件。", failureLines(1000)}},
        {"long names", longNames, {shortenedNames, longNames}},
        // A paragraph of several lines (the start's recovery report) is no file line.
        {"lines of a report", "无法恢复：\nForest dawn chorus 1.wav · 文件或文件夹不存在。",
         {"无法恢复：\nForest dawn chorus 1.wav · 文件或文件夹不存在。", std::nullopt}},
        {"an empty message", "", {"", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(alertText(c.message, shortened), c.shown);
    }
}

}  // namespace
}  // namespace quenvale
