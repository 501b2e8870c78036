/*
 * Chooses the text for an exception by its dynamic type: the program's own types first, then
 * system errors by their code, then memory exhaustion, and what() for the rest. The exception_ptr
 * overload rethrows to recover the object and hands it to the other one.
 */
#include "QuenvaleCore/support/QuenvaleError.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "QuenvaleCore/support/Cancellation.h"

namespace quenvale {

namespace {

// Linux reports these in English; the user reads Chinese everywhere else, so the common ones get a
// sentence of our own.
const char* posixSentence(int code) {
    switch (code) {
        case ENOENT: return "文件或文件夹不存在。";
        case EACCES: return "没有访问这个文件或文件夹的权限。";
        case EPERM: return "系统不允许这项操作。";
        case ENOSPC: return "磁盘空间不足。";
        case EDQUOT: return "已超出磁盘配额。";
        case EROFS: return "磁盘是只读的。";
        case EEXIST: return "同名的文件已经存在。";
        case EISDIR: return "这是一个文件夹，不是文件。";
        case ENOTDIR: return "路径中的某一部分不是文件夹。";
        case EIO: return "读写磁盘时发生输入输出错误。";
        case EXDEV: return "不能在不同的磁盘之间移动文件。";
        case ENAMETOOLONG: return "文件名或路径太长。";
        case EMFILE: return "程序打开的文件过多。";
        case ENFILE: return "系统打开的文件过多。";
        case EBUSY: return "文件或设备正忙。";
        case ETXTBSY: return "文件正被其他程序使用。";
        case ELOOP: return "符号链接的层级过多。";
        case EINVAL: return "操作的参数无效。";
        // Null sends describe() on to the error code's own message.
        default: return nullptr;
    }
}

}  // namespace

std::string describe(const std::exception& error) {
    if (auto* q = dynamic_cast<const QuenvaleError*>(&error)) return q->message;
    if (dynamic_cast<const CancellationError*>(&error)) return cancellationSentence;
    if (dynamic_cast<const DecodingError*>(&error)) return decodingFailureSentence;
    if (auto* s = dynamic_cast<const std::system_error*>(&error)) {
        const auto& category = s->code().category();
        // The errno numbers mean what the table says only in these two categories. A stream
        // failure, for example, carries std::io_errc::stream, whose value 1 is also that of EPERM.
        if (category == std::generic_category() || category == std::system_category()) {
            if (const char* sentence = posixSentence(s->code().value())) return sentence;
        }
        // The code's message alone, without the context or paths that what() may add.
        return s->code().message();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "内存不足。";
    return error.what();
}

std::string describe(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so no error gives an empty text.
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        // Reached by thrown values that do not derive from std::exception.
        return "发生未知错误。";
    }
}

}  // namespace quenvale
