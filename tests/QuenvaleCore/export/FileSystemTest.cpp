/*
 * Runs the file operations against real files in temporary folders and checks both what is left on
 * disk and which errno a refused call reports. Failing calls go through `errnoOf`, which turns an
 * exception into a number, so one expectation covers success and each kind of error. Every test
 * builds its own folder, and the tables of cases drive the same steps with different inputs. Two
 * tests also touch state of the whole process, the umask and the table of open descriptors. The
 * last test checks the fault-injecting file system itself, with its call counts, hooks and planned
 * errors.
 */
#include "QuenvaleCore/export/FileSystem.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/ReadHandle.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using Op = FileSystem::Operation;

FileSystem& posix() { return FileSystem::posix(); }

// The errno of the std::system_error that `run` throws; 0 when it succeeds, -1 for anything else.
int errnoOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::system_error& error) {
        // The category must match as well as the number: a `system_error` in another category
        // gives -1 even if its value equals the expected errno.
        return error.code().category() == std::generic_category() ? error.code().value() : -1;
    } catch (...) {
        // No errno is negative, so a `QuenvaleError` or other exception can't pass for an expected
        // code.
        return -1;
    }
    return 0;
}

// No terminating zero is added, so `text("world")` is exactly 5 bytes, which the offsets and sizes
// below rely on.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(FileSystem, NothingThatExistsIsReplaced) {
    struct Case {
        std::string name;
        std::function<void(const test::TempDir&)> run;
        int error;
    };
    const std::vector<Case> cases = {
        {"exclusive create", [](const test::TempDir& d) { FileHandle::create(posix(), d / "b"); }, EEXIST},
        {"non-replacing rename", [](const test::TempDir& d) { posix().renameNoReplace(d / "a", d / "b"); }, EEXIST},
        {"hard link", [](const test::TempDir& d) { posix().link(d / "a", d / "b"); }, EEXIST},
        {"new folder", [](const test::TempDir& d) { posix().makeDirectory(d / "b"); }, EEXIST},
        {"exclusive create over a dangling link",
         [](const test::TempDir& d) {
             // Turns "b" into a link whose target doesn't exist. A create that followed the link
             // would succeed and make "nowhere", so the name itself has to count as taken.
             fs::remove(d / "b");
             fs::create_symlink(d / "nowhere", d / "b");
             FileHandle::create(posix(), d / "b");
         },
         EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, since the dangling link case replaces "b".
        test::TempDir dir;
        test::writeFile(dir / "a", text("first"));
        test::writeFile(dir / "b", text("second"));
        EXPECT_EQ(errnoOf([&] { c.run(dir); }), c.error);
        EXPECT_EQ(test::readFile(dir / "a"), text("first"));
        // Reading "b" through the dangling link would find no file, so its content is compared
        // only while it is still a regular file.
        if (!fs::is_symlink(dir / "b")) {
            EXPECT_EQ(test::readFile(dir / "b"), text("second"));
        }
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
}

TEST(FileSystem, RenamesLinksAndRemovesFiles) {
    test::TempDir dir;
    test::writeFile(dir / "a", text("body"));
    posix().renameNoReplace(dir / "a", dir / "b");
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(test::readFile(dir / "b"), text("body"));

    posix().link(dir / "b", dir / "c");
    // Equal inode numbers show that "c" is a second name for the same file, not a copy with the
    // same bytes.
    EXPECT_EQ(posix().lstat(dir / "b").st_ino, posix().lstat(dir / "c").st_ino);
    // Removing one name leaves the content reachable through the other.
    posix().unlink(dir / "b");
    EXPECT_EQ(test::readFile(dir / "c"), text("body"));
    EXPECT_EQ(errnoOf([&] { posix().unlink(dir / "b"); }), ENOENT);
    EXPECT_EQ(errnoOf([&] { posix().renameNoReplace(dir / "b", dir / "d"); }), ENOENT);
}

TEST(FileSystem, ListsEveryEntryIncludingHiddenOnes) {
    test::TempDir dir;
    test::writeFile(dir / ".hidden", {});
    test::writeFile(dir / "Visible.wav", {});
    posix().makeDirectory(dir / ".Quenvale-X");
    fs::create_symlink(dir / "nowhere", dir / "link");
    std::vector<std::string> names = posix().list(dir.path());
    // Directory order is unspecified, so the names are sorted by byte value: uppercase comes
    // before lowercase, which puts ".Quenvale-X" ahead of ".hidden". The expected list also shows
    // that "." and ".." are left out and that a dangling link is listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".Quenvale-X", ".hidden", "Visible.wav", "link"}));
    EXPECT_EQ(errnoOf([&] { posix().list(dir / "missing"); }), ENOENT);
    EXPECT_EQ(errnoOf([&] { posix().list(dir / "Visible.wav"); }), ENOTDIR);
}

TEST(FileSystem, RemovesATreeWithoutFollowingLinks) {
    test::TempDir dir;
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    test::writeFile(outside / "keep.wav", text("keep"));

    const fs::path tree = dir / ".Quenvale-tree";
    fs::create_directories(tree / "a" / "b");
    test::writeFile(tree / "one.wav", text("1"));
    test::writeFile(tree / "a" / "b" / "two.wav", text("2"));
    // A removal that descended through this link would delete keep.wav outside the tree.
    fs::create_directory_symlink(outside, tree / "a" / "into-outside");
    fs::create_symlink(outside / "keep.wav", tree / "file-link");

    posix().removeTree(tree);
    // `symlink_status` looks at the entry itself, whereas `fs::exists` on a path follows links and
    // would miss a dangling one left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(test::readFile(outside / "keep.wav"), text("keep"));

    // A single file, and a link given as the tree itself.
    test::writeFile(dir / "single", text("x"));
    posix().removeTree(dir / "single");
    EXPECT_FALSE(fs::exists(dir / "single"));
    fs::create_directory_symlink(outside, dir / "top-link");
    posix().removeTree(dir / "top-link");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "top-link")));
    EXPECT_TRUE(fs::exists(outside / "keep.wav"));
    EXPECT_EQ(errnoOf([&] { posix().removeTree(dir / "missing"); }), ENOENT);
}

TEST(FileSystem, HandlesReadAndWriteAtExplicitOffsets) {
    test::TempDir dir;
    {
        FileHandle out = FileHandle::create(posix(), dir / "f");
        // The later part is written first, so each write has to land at its given offset rather
        // than at a running position: 6 + 5 bytes give the size of 11 below.
        out.writeAll(text("world"), 6);
        out.writeAll(text("hello "), 0);
        out.sync();
        EXPECT_EQ(out.status().st_size, 11);
        // The umask can only be read by setting it, so it is cleared and put back at once. With a
        // mask of 022 the expected mode is 0644, with 077 it is 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(out.status().st_mode & 0777, 0644 & ~mask);
    }
    EXPECT_EQ(test::readFile(dir / "f"), text("hello world"));
    {
        FileHandle rw = FileHandle::openReadWrite(posix(), dir / "f");
        rw.writeAll(text("W"), 6);
        // Cuts "hello World" to its first 9 bytes, "hello Wor".
        rw.truncate(9);
        Bytes buffer(9);
        rw.readExactly(buffer, 0);
        EXPECT_EQ(buffer, text("hello Wor"));
        Bytes tail(20);
        // Asking for more than is left is no error here: from offset 6 of 9 bytes, 3 are returned.
        EXPECT_EQ(rw.readAvailable(tail, 6), 3u);
        Bytes beyond(4);
        try {
            // Only 2 bytes remain from offset 7, so a request for exactly 4 must throw. The end of
            // a file sets no errno, hence a `QuenvaleError` with a message instead of a
            // `system_error`.
            rw.readExactly(beyond, 7);
            ADD_FAILURE() << "read past the end";
        } catch (const QuenvaleError& error) {
            EXPECT_EQ(error.message, unexpectedEndMessage);
        }
    }
    FileHandle in = FileHandle::openRead(posix(), dir / "f");
    EXPECT_EQ(errnoOf([&] { in.writeAll(text("x"), 0); }), EBADF);
    EXPECT_EQ(errnoOf([&] { FileHandle::openRead(posix(), dir / "missing"); }), ENOENT);
}

TEST(FileSystem, CopiesRangesInTheKernel) {
    test::TempDir dir;
    test::writeFile(dir / "src", text("0123456789"));
    FileHandle in = FileHandle::openRead(posix(), dir / "src");
    FileHandle out = FileHandle::create(posix(), dir / "dst");
    out.writeAll(text("ab"), 0);
    // Takes "3456" from offset 3 of the source and puts it at offset 2, right after "ab". Both
    // offsets are explicit, and the return value is the number of bytes copied.
    EXPECT_EQ(posix().copyRange(in.fd(), 3, out.fd(), 2, 4), 4u);
    EXPECT_EQ(posix().copyRange(in.fd(), 10, out.fd(), 6, 4), 0u);  // at the source's end
    out.close();
    EXPECT_EQ(test::readFile(dir / "dst"), text("ab3456"));
    // Tells a copy the kernel declines, such as one across devices, from a real I/O failure. The
    // same number in the system category doesn't count.
    EXPECT_TRUE(isCopyRefusal(std::system_error(EXDEV, std::generic_category())));
    EXPECT_FALSE(isCopyRefusal(std::system_error(EIO, std::generic_category())));
    EXPECT_FALSE(isCopyRefusal(std::system_error(EXDEV, std::system_category())));
}

// Descriptors this process holds.
std::size_t openDescriptorCount() {
    // The iterator holds a descriptor of its own while it walks the folder, so the count includes
    // it. That cancels out when two results are compared.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// The files' fsyncs run together, yet the error is always that of the first failing file in list
// order, wherever it lies among the others and whichever finishes first.
TEST(FileSystem, SyncsFilesTogetherAndReportsTheFirstFailingOneInOrder) {
    struct Case {
        std::string name;
        std::map<std::size_t, std::string> broken;  // position in the list: how the entry there fails
        int error;
    };
    const std::vector<Case> cases = {
        {"every file there", {}, 0},
        {"a missing file before one under a file", {{3, "missing"}, {30, "under a file"}}, ENOENT},
        {"one under a file before a missing one", {{3, "under a file"}, {30, "missing"}}, ENOTDIR},
        {"two neighbours", {{20, "too long"}, {21, "missing"}}, ENAMETOOLONG},
        {"only the last", {{79, "missing"}}, ENOENT},
        {"a FIFO in a file's place, which must not hang the open", {{7, "fifo"}, {8, "missing"}}, EINVAL},
    };
    constexpr std::size_t count = 80;  // more than are synced at once
    test::TempDir dir;
    test::writeFile(dir / "plain", text("a file"));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::vector<fs::path> good;
    for (std::size_t i = 0; i < count; ++i) {
        good.push_back(dir / ("file " + std::to_string(i)));
        test::writeFile(good.back(), text("body " + std::to_string(i)));
    }
    // Each entry fails with a different errno: a path below a regular file gives ENOTDIR, a name
    // of 300 characters exceeds the usual limit of 255, and fsync on a FIFO gives EINVAL. The code
    // returned thus tells which entry was reported.
    const std::map<std::string, fs::path> brokenPaths = {
        {"missing", dir / "missing"},
        {"under a file", dir / "plain" / "x"},
        {"too long", dir / std::string(300, 'n')},
        {"fifo", dir / "fifo"},
    };
    // Taken before the first sync, as the level that each case must return to, including those
    // that fail partway.
    const std::size_t descriptors = openDescriptorCount();
    EXPECT_EQ(errnoOf([&] { posix().syncFiles({}); }), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> list = good;
        for (const auto& [at, how] : c.broken) list[at] = brokenPaths.at(how);
        // Repeated because the order in which concurrent syncs finish can differ from run to run,
        // while the reported error must not.
        for (int round = 0; round < 5; ++round) EXPECT_EQ(errnoOf([&] { posix().syncFiles(list); }), c.error);
        EXPECT_EQ(openDescriptorCount(), descriptors);
    }
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(test::readFile(good[i]), text("body " + std::to_string(i)));
}

TEST(FaultyFileSystem, FailsAndHooksTheChosenCalls) {
    test::TempDir dir;
    test::FaultyFileSystem files;
    std::vector<std::string> seen;
    // Call numbers start at 1, and 0 stands for every call. Hooks run even before a call that is
    // set to fail, and on the second call the numbered hook, registered first, runs first.
    files.fail(Op::makeDirectory, 2, EACCES)
        .before(Op::makeDirectory, 2, [&] { seen.push_back("before second"); })
        .before(Op::makeDirectory, 0, [&] { seen.push_back("before each"); });
    files.makeDirectory(dir / "one");
    EXPECT_EQ(errnoOf([&] { files.makeDirectory(dir / "two"); }), EACCES);
    files.makeDirectory(dir / "three");
    EXPECT_TRUE(fs::is_directory(dir / "one"));
    EXPECT_FALSE(fs::exists(dir / "two"));
    EXPECT_TRUE(fs::is_directory(dir / "three"));
    // The failed call is counted too.
    EXPECT_EQ(files.calls(Op::makeDirectory), 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"before each", "before second", "before each", "before each"}));

    {
        // Handles keep using the file system they were made with, so their writes and closes are
        // counted there, and both are closed when the block ends.
        FileHandle a = FileHandle::create(files, dir / "a");
        FileHandle b = FileHandle::openRead(files, dir / "a");
        EXPECT_EQ(files.openDescriptors(), 2);
        a.writeAll(text("x"), 0);
        EXPECT_EQ(files.calls(Op::write), 1);
    }
    EXPECT_EQ(files.openDescriptors(), 0);
    EXPECT_EQ(files.calls(Op::close), 2);
}

}  // namespace
}  // namespace quenvale
