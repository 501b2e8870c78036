#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include <QMimeDatabase>

#include "ProgramRun.h"
#include "QuenvaleCore/naming/UCSCategory.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The width and height a PNG file's header gives, or none when it is no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::filesystem::path& file) {
    const std::string bytes = contents(file);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
    auto big = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return std::pair{big(16), big(20)};
}

TEST(Install, IntoATemporaryPrefix) {
    test::TempDir prefix;
    const test::Finished install =
        test::ProgramRun{QUENVALE_CMAKE, {"--install", QUENVALE_BINARY_DIR, "--prefix", prefix.path().string()}}.run();
    ASSERT_EQ(install.exitCode, 0) << install.err;

    const std::filesystem::path share = prefix / "share";
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "bin" / "quenvale"));
    const std::filesystem::path desktop = share / "applications" / "quenvale.desktop";
    const test::Finished valid = test::ProgramRun{"/usr/bin/desktop-file-validate", {desktop.string()}}.run();
    EXPECT_EQ(valid.exitCode, 0);
    EXPECT_EQ(valid.out + valid.err, "") << "no warnings either";
    const std::string entry = contents(desktop);
    EXPECT_NE(entry.find("\nExec=quenvale %F\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=audio/x-wav;audio/vnd.wave;application/x-quenvale-workspace;\n"), std::string::npos);

    // The icon the entry names, in the icon theme every desktop falls back to: the drawing itself
    // and its renderings at the sizes menus, docks and task switchers ask for.
    EXPECT_NE(entry.find("\nIcon=quenvale\n"), std::string::npos);
    const std::filesystem::path icons = share / "icons" / "hicolor";
    EXPECT_EQ(contents(icons / "scalable" / "apps" / "quenvale.svg"),
              contents(std::filesystem::path(QUENVALE_SOURCE_DIR) / "src" / "Quenvale" / "resources" / "icons" / "quenvale.svg"));
    for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(icons / folder / "apps" / "quenvale.png"), (std::pair{size, size})) << folder;
    }

    const test::Finished mime = test::ProgramRun{"/usr/bin/update-mime-database", {(share / "mime").string()}}.run();
    ASSERT_EQ(mime.exitCode, 0) << mime.err;
    // This process's first look into the file-type database, so it reads the prefix's too.
    ::setenv("XDG_DATA_DIRS", (share.string() + ":/usr/share").c_str(), 1);
    const QMimeDatabase types;
    EXPECT_EQ(types.mimeTypeForFile(QStringLiteral("a.quenvale"), QMimeDatabase::MatchExtension).name(),
              QStringLiteral("application/x-quenvale-workspace"));
    EXPECT_EQ(types.mimeTypeForFile(QStringLiteral("a.wav"), QMimeDatabase::MatchExtension).name(),
              QStringLiteral("audio/x-wav"));

    // The installed program looks for its catalogue beside itself: it finds the installed one.
    const auto catalogue = UCSCatalogue::resourceFile(prefix / "bin");
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(*catalogue, share / "quenvale" / "Quenvale_QuenvaleCore.bundle" / "ucs-categories.json");
    EXPECT_FALSE(UCSCatalogue::load(*catalogue).empty());
}

}  // namespace
}  // namespace quenvale
