/*
 * Holds the support helpers to exact results, from error texts and cancellation to byte order,
 * file reading, JSON and Unicode. Errors are mostly compared by their sentence, which messageOf
 * takes from a failing call and describe builds from an exception, so a changed wording fails here
 * too. The file tests write small files of their own into a TempDir. The cancellation test alters
 * the state of the running thread and ends by checking that its scope has undone it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/Json.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/RateConversion.h"
#include "QuenvaleCore/support/ReadHandle.h"
#include "QuenvaleCore/support/Text.h"
#include "QuenvaleCore/support/UUID.h"
#include "support/TempDir.h"

using namespace quenvale;
using namespace quenvale::test;

namespace {

// Gives the message of the QuenvaleError that f throws. If f returns normally the placeholder
// comes back and fails the comparison as a wrong text; an exception that is no QuenvaleError
// passes through and fails the test.
template <class F>
std::string messageOf(F f) {
    try {
        f();
    } catch (const QuenvaleError& e) {
        return e.message;
    }
    return "<no error>";
}

}  // namespace

TEST(Describe, GivesTheUserTextOfEveryError) {
    EXPECT_EQ(describe(QuenvaleError("录音文件太短，缺少 WAV 文件头。")), "录音文件太短，缺少 WAV 文件头。");
    EXPECT_EQ(describe(CancellationError()), "操作已取消。");
    EXPECT_EQ(describe(DecodingError("missing key bytes")), "数据格式不正确，无法读取。");
    const std::vector<std::pair<int, std::string>> posix = {
        {ENOENT, "文件或文件夹不存在。"}, {EACCES, "没有访问这个文件或文件夹的权限。"},
        {EPERM, "系统不允许这项操作。"}, {ENOSPC, "磁盘空间不足。"},
        {EDQUOT, "已超出磁盘配额。"}, {EROFS, "磁盘是只读的。"},
        {EEXIST, "同名的文件已经存在。"}, {EISDIR, "这是一个文件夹，不是文件。"},
        {ENOTDIR, "路径中的某一部分不是文件夹。"}, {EIO, "读写磁盘时发生输入输出错误。"},
        {EXDEV, "不能在不同的磁盘之间移动文件。"}, {ENAMETOOLONG, "文件名或路径太长。"},
        {EMFILE, "程序打开的文件过多。"}, {ENFILE, "系统打开的文件过多。"},
        {EBUSY, "文件或设备正忙。"}, {ETXTBSY, "文件正被其他程序使用。"},
        {ELOOP, "符号链接的层级过多。"}, {EINVAL, "操作的参数无效。"},
    };
    // The same code arrives in two ways, and both must give one sentence: the what() of a
    // filesystem_error also carries its own text, here "x", which must not show.
    for (const auto& [code, sentence] : posix) {
        SCOPED_TRACE(code);
        EXPECT_EQ(describe(std::system_error(code, std::generic_category())), sentence);
        EXPECT_EQ(describe(std::filesystem::filesystem_error("x", std::error_code(code, std::system_category()))),
                  sentence);
    }
    EXPECT_EQ(describe(std::make_exception_ptr(QuenvaleError("好"))), "好");
    EXPECT_EQ(describe(std::exception_ptr()), "");
}

// Compares whole code points, as these characters take three bytes in UTF-8. The full stop 。 is
// U+3002 and lies outside the range, so punctuation around a number does not pass.
bool holdsChinese(const std::string& text) {
    for (const char32_t c : text::codePoints(text))
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}

// Single bytes are enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or above and
// cannot pass for ASCII letters.
bool holdsLatinLetters(const std::string& text) {
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

// No English reaches the user, whatever the system reports: the errors a file system, a disk or a
// device gives have sentences of their own, the rest their number.
TEST(Describe, EveryErrnoIsAChineseSentence) {
    for (int code = 1; code <= 133; ++code) {
        SCOPED_TRACE(code);
        const std::string sentence = describe(std::system_error(code, std::generic_category()));
        EXPECT_TRUE(holdsChinese(sentence)) << sentence;
        EXPECT_FALSE(holdsLatinLetters(sentence)) << sentence;
        EXPECT_TRUE(sentence.ends_with("。")) << sentence;
        EXPECT_EQ(describe(std::filesystem::filesystem_error("x", std::error_code(code, std::system_category()))), sentence);
    }
    for (const int own : {ENXIO, ENODEV, ESTALE, ETIMEDOUT, EAGAIN, EOVERFLOW, EFBIG, ENOTEMPTY, EBADF, ENOMEM, EINTR,
                          ENOTSUP, ECANCELED, ENOLCK, ENOTCONN, EHOSTDOWN, EPIPE, ENOMEDIUM, EILSEQ, EUCLEAN}) {
        SCOPED_TRACE(own);
        EXPECT_FALSE(describe(std::system_error(own, std::generic_category())).starts_with("系统错误")) << "a sentence of its own";
    }
    EXPECT_EQ(describe(std::system_error(ESRCH, std::generic_category())), "系统错误（错误码 3）。");
    EXPECT_EQ(describe(std::system_error(ERFKILL, std::generic_category())), "系统错误（错误码 132）。");
    EXPECT_EQ(describe(std::system_error(4095, std::generic_category())), "系统错误（错误码 4095）。");
}

// The name shown is the last component of the path. The root has none, so the whole path "/" fills
// the brackets.
TEST(Describe, AFileFailureNamesItsFile) {
    const std::system_error gone(ENOENT, std::generic_category());
    EXPECT_EQ(fileFailure("/takes/场记 02.wav", gone).message, "「场记 02.wav」文件或文件夹不存在。");
    EXPECT_EQ(fileFailure("/takes/out", QuenvaleError(notLocalRecordingMessage)).message, "「out」请选择一个本地录音文件。");
    EXPECT_EQ(fileFailure("/", gone).message, "「/」文件或文件夹不存在。");
}

TEST(Cancellation, ChecksTheCurrentThreadsToken) {
    EXPECT_NO_THROW(checkCancellation());
    std::stop_source source;
    {
        CancellationScope scope(source.get_token());
        EXPECT_NO_THROW(checkCancellation());
        source.request_stop();
        EXPECT_THROW(checkCancellation(), CancellationError);
        {
            // An empty stop_token can never be stopped, so this scope shields its block from the
            // request already made outside. With parentheses instead of braces the line would
            // declare a function.
            CancellationScope inner{std::stop_token()};
            EXPECT_NO_THROW(checkCancellation());
        }
        EXPECT_TRUE(isCancellationRequested());
    }
    EXPECT_NO_THROW(checkCancellation());
}

TEST(ByteOrder, LittleEndianHelpers) {
    EXPECT_EQ(littleEndian<std::uint64_t>(0x0102030405060708ULL), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(littleEndian<std::uint32_t>(0xA1B2C3D4u), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
    Bytes b(6, 0);
    replaceLE<std::uint32_t>(b, 0x11223344u, 2);
    EXPECT_EQ(b, (Bytes{0, 0, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(loadLE<std::uint32_t>(b, 2), 0x11223344u);
    // Four bytes from offset 3 would end at 7 in a buffer of 6; offset 2 is the last that fits.
    EXPECT_THROW(replaceLE<std::uint32_t>(b, 1, 3), std::out_of_range);
}

// The result is count * to / from with a half rounded up: 1 from 2 to 1 is 0.5 and gives 1, 1 from
// 3 to 1 gives 0. The largest count is odd, so halving it gives max / 2 + 1. With 4294967295 on
// both sides the product exceeds 64 bits although the result fits, so a plain 64-bit product would
// not do.
TEST(RateConversionTest, RoundsHalfUpAndRefusesWhatDoesNotFit) {
    struct Case {
        std::uint64_t count;
        std::uint32_t from, to;
        std::optional<std::uint64_t> result;
        std::string message;
    };
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases = {
        {1, 2, 1, 1, ""},
        {1, 3, 1, 0, ""},
        {2, 3, 1, 1, ""},
        {48000, 48000, 96000, 96000, ""},
        {max, 1, 1, max, ""},
        {max, 2, 1, max / 2 + 1, ""},
        {max, 1, 2, {}, "时间参考超出 64 位样本范围。"},
        {max, 4294967295u, 4294967295u, max, ""},
        {5, 0, 48000, {}, "时间参考的采样率无效。"},
        {5, 48000, 0, {}, "时间参考的采样率无效。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        if (c.result) EXPECT_EQ(convertSampleCount(c.count, c.from, c.to), *c.result);
        else EXPECT_EQ(messageOf([&] { convertSampleCount(c.count, c.from, c.to); }), c.message);
    }
}

// The first argument is the count, the second an offset to start from; without it reading goes on
// at the current position. Three bytes from offset 1 leave the position at 4, and a negative count
// leaves it there. Eight bytes from offset 6 would need 14 of the 10 there are, which is an error
// and not a short result.
TEST(ReadHandleTest, ReadsExactlyOrReportsTheEndOfTheFile) {
    TempDir dir;
    writeFile(dir / "f", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ReadHandle h = ReadHandle::open(dir / "f");
    EXPECT_EQ(h.readExactly(0, 7), Bytes{});
    EXPECT_EQ(h.position(), 7u);
    EXPECT_EQ(h.readExactly(2), (Bytes{7, 8}));
    EXPECT_EQ(h.readExactly(3, 1), (Bytes{1, 2, 3}));
    EXPECT_EQ(h.readExactly(-5), Bytes{});
    EXPECT_EQ(h.position(), 4u);
    EXPECT_EQ(messageOf([&] { h.readExactly(8, 6); }), "读取到意外的文件尾。请检查原录音是否完整。");
    EXPECT_THROW(h.seek(std::numeric_limits<std::uint64_t>::max()), std::system_error);
}

TEST(ReadHandleTest, OpensOnlyRegularFilesWithoutBlocking) {
    TempDir dir;
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(messageOf([&] { ReadHandle::open(dir / "fifo"); }), "请选择一个本地录音文件。");
    EXPECT_EQ(messageOf([&] { ReadHandle::open(dir.path()); }), "请选择一个本地录音文件。");
    writeFile(dir / "f", Bytes{1});
    ReadHandle h = ReadHandle::open(dir / "f");
    EXPECT_EQ(::fcntl(h.fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(h.fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(ReadHandleTest, ClosesItsDescriptor) {
    TempDir dir;
    writeFile(dir / "f", Bytes{1});
    int fd;
    {
        ReadHandle h = ReadHandle::open(dir / "f");
        fd = h.fd();
        ReadHandle moved = std::move(h);
        EXPECT_FALSE(h.isOpen());
        EXPECT_EQ(moved.fd(), fd);
    }
    // A closed descriptor's number can be given out again by the next open, so the check follows
    // the block directly.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(StrictJson, RefusesWhatNlohmannWouldBend) {
    // The second argument serves for its type alone. An exception other than DecodingError is no
    // refusal and fails the test.
    auto decodes = [](const std::string& text, auto type) {
        try {
            json::requireInteger<decltype(type)>(json::parse(text), "v");
            return true;
        } catch (const DecodingError&) {
            return false;
        }
    };
    EXPECT_TRUE(decodes(R"({"v": 7, "other": "ignored"})", std::uint32_t{}));
    EXPECT_FALSE(decodes(R"({"v": 1.5})", std::uint64_t{}));
    EXPECT_FALSE(decodes(R"({"v": 1.0})", std::int64_t{}));
    EXPECT_FALSE(decodes(R"({"v": -1})", std::uint64_t{}));
    EXPECT_TRUE(decodes(R"({"v": -1})", std::int64_t{}));
    // This is 2^32, one above the largest uint32_t. Below, 2^64 - 1 is the largest uint64_t and
    // 2^63 is one above the largest int64_t.
    EXPECT_FALSE(decodes(R"({"v": 4294967296})", std::uint32_t{}));
    EXPECT_TRUE(decodes(R"({"v": 18446744073709551615})", std::uint64_t{}));
    EXPECT_FALSE(decodes(R"({"v": 9223372036854775808})", std::int64_t{}));
    EXPECT_FALSE(decodes(R"({"v": null})", std::int64_t{}));
    EXPECT_FALSE(decodes(R"({"v": "7"})", std::int64_t{}));
    EXPECT_FALSE(decodes(R"({"w": 7})", std::int64_t{}));
    EXPECT_FALSE(decodes(R"([7])", std::int64_t{}));
    EXPECT_THROW(json::parse(std::string_view("{\"v\": ")), DecodingError);
    EXPECT_THROW(json::parse(std::string_view("\"\xff\"")), DecodingError);
    EXPECT_EQ(json::optional(json::parse(std::string_view(R"({"v": null})")), "v"), nullptr);
}

TEST(TextHelpers, Utf8AndWhiteSpace) {
    EXPECT_TRUE(text::isValidUtf8("录音 take"));
    EXPECT_FALSE(text::isValidUtf8("\xC0\x80"));        // overlong
    EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80"));    // surrogate
    EXPECT_FALSE(text::isValidUtf8("\xF4\x90\x80\x80")); // beyond U+10FFFF
    const Bytes mixed = {'a', 0xF0, 0x9F, 0x98, 'b', 0x80, 0xE6, 0x97};
    // Each broken run gives one U+FFFD, not each byte: the cut-off F0 9F 98, the stray 80 and the
    // cut-off E6 97 give three in all. The literal is split before the b, a hex digit that would
    // otherwise join the escape.
    EXPECT_EQ(text::decodeUtf8Lossy(mixed), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(text::trimmed("\u3000 \t10:30:00\r\n\u00A0"), "10:30:00");
    EXPECT_EQ(text::trimmed(u"\u2028 48000 \u0085"), u"48000");
    EXPECT_EQ(text::trimmed("   "), "");
    EXPECT_FALSE(text::isWhitespace(0x200B));  // zero-width space is a format character, not white space
    std::string back;
    EXPECT_TRUE(text::fromUtf16(text::toUtf16("𝄞音"), back));
    EXPECT_EQ(back, "𝄞音");
    EXPECT_FALSE(text::fromUtf16(std::u16string(1, u'\xD800'), back));
}

TEST(UUIDText, RandomVersionFourInUpperCase) {
    const std::string a = makeUUID(), b = makeUUID();
    EXPECT_NE(a, b);
    EXPECT_TRUE(isUUIDText(a));
    // In groups of 8-4-4-4-12, index 14 is the version digit that opens the third group. Index 19
    // opens the fourth, whose leading bits 10 allow 8, 9, A or B.
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos);
    for (char c : a) EXPECT_FALSE(c >= 'a' && c <= 'z');
    EXPECT_FALSE(isUUIDText("not-a-uuid"));
}
