/*
 * Installs the build into a temporary prefix and checks that the result works from there. The
 * desktop entry goes through the system's validator, the file types are looked up through Qt, and
 * the category catalogue is located from the installed bin folder. The order matters for the file
 * types: the prefix's database is built and put on the search path before Qt is asked.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QMimeDatabase>

#include "ProgramRun.h"
#include "QuenvaleCore/naming/UCSCategory.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Install, IntoATemporaryPrefix) {
    test::TempDir prefix;
    const test::Finished install =
        test::ProgramRun{QUENVALE_CMAKE, {"--install", QUENVALE_BINARY_DIR, "--prefix", prefix.path().string()}}.run();
    // Fatal, because the later checks read what this step installs.
    ASSERT_EQ(install.exitCode, 0) << install.err;

    const std::filesystem::path share = prefix / "share";
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "bin" / "quenvale"));
    const std::filesystem::path desktop = share / "applications" / "quenvale.desktop";
    const test::Finished valid = test::ProgramRun{"/usr/bin/desktop-file-validate", {desktop.string()}}.run();
    EXPECT_EQ(valid.exitCode, 0);
    EXPECT_EQ(valid.out + valid.err, "") << "no warnings either";
    const std::string entry = contents(desktop);
    // The newlines on both sides make this match a whole line, so an Exec line with anything added
    // fails.
    EXPECT_NE(entry.find("\nExec=quenvale %F\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=audio/x-wav;audio/vnd.wave;application/x-quenvale-workspace;\n"), std::string::npos);

    const test::Finished mime = test::ProgramRun{"/usr/bin/update-mime-database", {(share / "mime").string()}}.run();
    ASSERT_EQ(mime.exitCode, 0) << mime.err;
    // This process's first look into the file-type database, so it reads the prefix's too.
    ::setenv("XDG_DATA_DIRS", (share.string() + ":/usr/share").c_str(), 1);
    const QMimeDatabase types;
    // MatchExtension goes by the name alone, so no such file has to exist.
    EXPECT_EQ(types.mimeTypeForFile(QStringLiteral("a.quenvale"), QMimeDatabase::MatchExtension).name(),
              QStringLiteral("application/x-quenvale-workspace"));
    EXPECT_EQ(types.mimeTypeForFile(QStringLiteral("a.wav"), QMimeDatabase::MatchExtension).name(),
              QStringLiteral("audio/x-wav"));

    // The installed program looks for its catalogue beside itself: it finds the installed one.
    const auto catalogue = UCSCatalogue::resourceFile(prefix / "bin");
    // Fatal, because the optional is dereferenced next.
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(*catalogue, share / "quenvale" / "Quenvale_QuenvaleCore.bundle" / "ucs-categories.json");
    EXPECT_FALSE(UCSCatalogue::load(*catalogue).empty());
}

}  // namespace
}  // namespace quenvale
