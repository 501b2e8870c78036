/*
 * Checks a settings store kept as a file in the XDG configuration folder: where the file lies,
 * what it gives back, how older files fill its gaps and what a failed write leaves behind. A
 * ConfigHome comes first in each test, because it redirects the folder through an environment
 * variable that must be set before a store is made. What was saved is checked through a second
 * store for the same identifier, or by opening a file with QSettings directly.
 */
#include "Quenvale/platform/qt/QtStandardDefaults.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "Quenvale/platform/qt/QtPlatform.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a temporary folder for the test's lifetime.
class ConfigHome {
public:
    // The old value, and whether there was one, are read while the members are initialised, before
    // the body overwrites the variable.
    ConfigHome() : previous_(qgetenv("XDG_CONFIG_HOME")), had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path().string()));
    }
    ~ConfigHome() {
        // A variable set to an empty text is not the same as an unset one, so the two are restored
        // differently.
        if (had_) {
            qputenv("XDG_CONFIG_HOME", previous_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    fs::path path() const { return dir_.path(); }

private:
    test::TempDir dir_;
    QByteArray previous_;
    bool had_;
};

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Writes an INI file as another program (an older version) would have left it.
void writeSuite(const fs::path& file, const std::map<QString, QVariant>& values) {
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    for (const auto& [k, v] : values) settings.setValue(k, v);
    // Writes the values out at once and brings the status up to date for the check below. A failed
    // ASSERT there ends only this helper, not the test.
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
}

TEST(QtStandardDefaults, TheStoreIsTheIdentifiersFileInTheProgramsConfigurationFolder) {
    ConfigHome home;
    EXPECT_EQ(QtStandardDefaults::configurationFolder(), home.path() / "quenvale");
    QtStandardDefaults store(bundleIdentifier);
    EXPECT_EQ(store.file(), home.path() / "quenvale" / "local.quenvale.app.editing-r4.conf");
    EXPECT_FALSE(fs::exists(store.file())) << "reading writes nothing";
    EXPECT_EQ(store.text("Quenvale.appearance"), std::nullopt);
    store.setText("Quenvale.appearance", "feishu");
    EXPECT_TRUE(fs::exists(store.file())) << "a write is on disk when it returns";
}

TEST(QtStandardDefaults, ValuesSurviveTheProcessByKind) {
    ConfigHome home;
    struct Case {
        const char* key;
        std::optional<std::string> text;
        std::optional<Bytes> data;
    };
    // Each entry fills one kind and leaves the other empty, so the loop at the end checks the
    // value and also the absence of the other kind. Empty text and empty data are values, distinct
    // from a missing key. The long text holds characters that mean something in an INI file, such
    // as quotes, a line break and a backslash.
    const std::vector<Case> cases = {
        {"Quenvale.appearance", "wechat", std::nullopt},
        {"Quenvale.text", "命名 @预设, \"引号\"\n第二行 % \\ ;", std::nullopt},
        {"Quenvale.empty", "", std::nullopt},
        {"Quenvale.data", std::nullopt, bytes({0x7B, 0x00, 0xFF, 0x0A, 0x40, 0x22, 0x5C})},
        {"Quenvale.emptyData", std::nullopt, Bytes{}},
    };
    {
        // The inner block destroys the writing store before the next one is made, much as a
        // restart of the program would.
        QtStandardDefaults store(bundleIdentifier);
        for (const Case& c : cases) {
            if (c.text) store.setText(c.key, *c.text);
            if (c.data) store.setData(c.key, *c.data);
        }
    }
    QtStandardDefaults again(bundleIdentifier);
    for (const Case& c : cases) {
        EXPECT_EQ(again.text(c.key), c.text) << c.key;
        EXPECT_EQ(again.data(c.key), c.data) << c.key << ": a text is no data and data no text";
    }
}

TEST(QtStandardDefaults, SuitesAnswerOnlyForKeysTheStoreLacksInTheOrderAdded) {
    ConfigHome home;
    const fs::path folder = home.path() / "quenvale";
    fs::create_directories(folder);
    writeSuite(folder / "older.conf", {{"a", QString("older a")}, {"b", QString("older b")}, {"bytes", QByteArray("\x01\x02", 2)}});
    writeSuite(folder / "oldest.conf", {{"b", QString("oldest b")}, {"c", QString("oldest c")}});
    // Taken after the suites are written and before the store exists, so a later difference would
    // come from the store.
    const auto olderBefore = fs::last_write_time(folder / "older.conf");

    QtStandardDefaults store(bundleIdentifier);
    store.setText("a", "own a");
    // The absent suite comes first and must not stop the search. Of the other two, "older" wins
    // for b, which both hold, and only "oldest" has c.
    store.addSuite("missing");
    store.addSuite("older");
    store.addSuite("oldest");
    EXPECT_EQ(store.text("a"), "own a");
    EXPECT_EQ(store.text("b"), "older b");
    EXPECT_EQ(store.text("c"), "oldest c");
    EXPECT_EQ(store.data("bytes"), bytes({1, 2}));
    EXPECT_EQ(store.text("d"), std::nullopt);

    store.setText("b", "own b");
    EXPECT_EQ(store.text("b"), "own b");
    // older.conf still holds a text under a, yet none is found afterwards: the lookup stops at the
    // store's own value even when it is of the other kind.
    store.setData("a", bytes({9}));
    EXPECT_EQ(store.text("a"), std::nullopt) << "the store's own value of another kind hides the suites";
    EXPECT_FALSE(fs::exists(folder / "missing.conf")) << "a missing suite is not made";
    EXPECT_EQ(fs::last_write_time(folder / "older.conf"), olderBefore) << "suites are never written";
    QSettings older(QString::fromStdString((folder / "older.conf").string()), QSettings::IniFormat);
    EXPECT_EQ(older.value("b").toString(), "older b");
}

TEST(QtStandardDefaults, AWriteThatCannotReachTheDiskThrowsAndIsNotKept) {
    ConfigHome home;
    // The program's folder is taken by a file: nothing can be written below it, also as root.
    test::writeFile(home.path() / "quenvale", bytes({1}));
    QtStandardDefaults store(bundleIdentifier);
    const std::string expected = "无法写入设置文件「" + store.file().string() + "」。";
    EXPECT_EQ(test::thrownMessage([&] { store.setText("Quenvale.appearance", "feishu"); }), expected);
    EXPECT_EQ(store.text("Quenvale.appearance"), std::nullopt) << "the failed value is not shown as stored";
    EXPECT_EQ(test::thrownMessage([&] { store.setData("Quenvale.namingPresets", bytes({1, 2})); }), expected);
    EXPECT_EQ(store.data("Quenvale.namingPresets"), std::nullopt);

    // Once the disk takes writes again, they succeed: no failure sticks to the store.
    fs::remove(home.path() / "quenvale");
    EXPECT_EQ(test::thrownMessage([&] { store.setText("Quenvale.appearance", "wechat"); }), "(no error)");
    // New stores are made for these checks, so the answers do not rest on what the first one
    // remembers. A value left pending after its failed write would have been saved along with the
    // later successful one.
    EXPECT_EQ(QtStandardDefaults(bundleIdentifier).text("Quenvale.appearance"), "wechat");
    EXPECT_EQ(QtStandardDefaults(bundleIdentifier).data("Quenvale.namingPresets"), std::nullopt)
        << "the failed write did not reach the disk later either";
}

}  // namespace
}  // namespace quenvale
