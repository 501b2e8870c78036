/*
 * Turns exceptions into the sentence shown to the user. An exception_ptr is rethrown to recover
 * its type and then handed to the overload for std::exception, which tests the types in turn and
 * falls back on the error's own text. Error codes that are errno values go through a table of
 * Chinese sentences, then to a sentence with the bare number. fileFailure puts a file's name
 * before that result and wraps both in a QuenvaleError, which a later describe returns unchanged.
 */
#include "QuenvaleCore/support/QuenvaleError.h"

#include <cerrno>
#include <charconv>
#include <new>
#include <system_error>

#include "QuenvaleCore/support/Cancellation.h"

namespace quenvale {

namespace {

// Linux describes its errors in English; the user reads Chinese everywhere else. Every error that a
// file system, a disk, a removable or network volume or a device can report has a sentence of its
// own; the others, which no file operation of ours gives, are named by their number.
const char* posixSentence(int code) {
    // Linux gives some errors two names for one value: EWOULDBLOCK is EAGAIN and ENOTSUP is
    // EOPNOTSUPP. A case for the second name would be a duplicate label and not compile.
    switch (code) {
        case EPERM: return "系统不允许这项操作。";
        case ENOENT: return "文件或文件夹不存在。";
        case EINTR: return "操作被系统中断。";
        case EIO: return "读写磁盘时发生输入输出错误。";
        case ENXIO: return "设备不存在或无法访问。";
        case EBADF: return "文件句柄无效。";
        case EAGAIN: return "资源暂时不可用，请稍后再试。";
        case ENOMEM: return "内存不足。";
        case EACCES: return "没有访问这个文件或文件夹的权限。";
        case ENOTBLK: return "这项操作需要块设备。";
        case EBUSY: return "文件或设备正忙。";
        case EEXIST: return "同名的文件已经存在。";
        case EXDEV: return "不能在不同的磁盘之间移动文件。";
        case ENODEV: return "设备不存在，或不支持这项操作。";
        case ENOTDIR: return "路径中的某一部分不是文件夹。";
        case EISDIR: return "这是一个文件夹，不是文件。";
        case EINVAL: return "操作的参数无效。";
        case ENFILE: return "系统打开的文件过多。";
        case EMFILE: return "程序打开的文件过多。";
        case ENOTTY: return "设备不支持这项操作。";
        case ETXTBSY: return "文件正被其他程序使用。";
        case EFBIG: return "文件过大。";
        case ENOSPC: return "磁盘空间不足。";
        case ESPIPE: return "这个文件不能按位置读写。";
        case EROFS: return "磁盘是只读的。";
        case EMLINK: return "文件的链接过多。";
        case EPIPE: return "数据通道已断开。";
        case EDEADLK: return "操作会造成死锁，已被系统拒绝。";
        case ENAMETOOLONG: return "文件名或路径太长。";
        case ENOLCK: return "没有可用的文件锁。";
        case ENOSYS: return "系统不支持这项功能。";
        case ENOTEMPTY: return "文件夹不是空的。";
        case ELOOP: return "符号链接的层级过多。";
        case ENODATA: return "没有可用的数据。";
        case ENONET: return "计算机未连接到网络。";
        case ENOLINK: return "与远程设备的连接已断开。";
        case ECOMM: return "发送数据时通信出错。";
        case EPROTO: return "通信协议出错。";
        case EBADMSG: return "读取到的数据已损坏。";
        case EOVERFLOW: return "数值超出了系统能处理的范围。";
        case EBADFD: return "文件句柄状态异常。";
        case EILSEQ: return "文件名或文字含有无效的字符编码。";
        case EOPNOTSUPP: return "这个文件系统或设备不支持这项操作。";
        case ENETDOWN: return "网络已断开。";
        case ENETUNREACH: return "无法访问网络。";
        case ENETRESET: return "网络连接已被重置。";
        case ECONNABORTED: return "连接已中止。";
        case ECONNRESET: return "连接被对方重置。";
        case ENOBUFS: return "系统缓冲区不足。";
        case ENOTCONN: return "连接未建立或已断开。";
        case ESHUTDOWN: return "连接已关闭，无法再发送数据。";
        case ETIMEDOUT: return "连接超时。";
        case ECONNREFUSED: return "连接被拒绝。";
        case EHOSTDOWN: return "远程计算机已关闭。";
        case EHOSTUNREACH: return "无法连接到远程计算机。";
        case ESTALE: return "文件已失效，可能已在别处被移动或删除。";
        case EUCLEAN: return "文件系统已损坏，需要检查修复。";
        case EREMOTEIO: return "远程设备读写出错。";
        case EDQUOT: return "已超出磁盘配额。";
        case ENOMEDIUM: return "设备中没有存储介质。";
        case EMEDIUMTYPE: return "存储介质的类型不正确。";
        case ECANCELED: return "操作已取消。";
        case ENOKEY: return "缺少所需的密钥，加密的文件夹可能尚未解锁。";
        case EKEYEXPIRED: return "所需的密钥已过期。";
        case EKEYREVOKED: return "所需的密钥已被吊销。";
        case EKEYREJECTED: return "所需的密钥被拒绝。";
        case EHWPOISON: return "内存出现硬件错误。";
        // Null sends describe on to numberedSentence.
        default: return nullptr;
    }
}

// The sentence of an errno without one of its own.
std::string numberedSentence(int code) {
    // The longest int, -2147483648, takes 11 characters. to_chars writes no terminating zero, so
    // the string is built from the range up to `end`.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    return "系统错误（错误码 " + std::string(digits, end) + "）。";
}

}  // namespace

std::string describe(const std::exception& error) {
    if (auto* q = dynamic_cast<const QuenvaleError*>(&error)) return q->message;
    if (dynamic_cast<const CancellationError*>(&error)) return cancellationSentence;
    if (dynamic_cast<const DecodingError*>(&error)) return decodingFailureSentence;
    // Also catches types derived from system_error, such as std::filesystem::filesystem_error.
    // Only the code is used, so the paths in its what() do not reach the user.
    if (auto* s = dynamic_cast<const std::system_error*>(&error)) {
        const auto& category = s->code().category();
        // Only in these two categories is the value an errno. Other categories number their errors
        // themselves: a 1 from the iostream category would otherwise read as EPERM.
        if (category == std::generic_category() || category == std::system_category()) {
            if (const char* sentence = posixSentence(s->code().value())) return sentence;
            // ESRCH, for example, is 3 and has no case above, so it becomes "系统错误（错误码 3）。".
            return numberedSentence(s->code().value());
        }
        return s->code().message();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "内存不足。";
    return error.what();
}

std::string describe(const std::exception_ptr& error) {
    // std::rethrow_exception must not be given a null pointer; no error gives an empty string.
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // `e` is a reference to the thrown object, so its dynamic type survives for the casts in
        // the other overload.
        return describe(e);
    } catch (...) {
        // Reached when something not derived from std::exception was thrown, such as an int; it
        // has no text to ask for.
        return "发生未知错误。";
    }
}

QuenvaleError fileFailure(const std::filesystem::path& file, const std::exception& error) {
    std::string name = file.filename().string();
    // A path ending in a slash, such as "/music/", has an empty filename too and is named whole.
    if (name.empty()) name = file.string();
    // Only the text of `error` is kept. A CancellationError passed in comes out as a plain
    // QuenvaleError, so callers that treat cancellation differently must test for it first.
    return QuenvaleError("「" + name + "」" + describe(error));
}

}  // namespace quenvale
