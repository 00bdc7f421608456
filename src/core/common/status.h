#pragma once
// The outcome of an operation that can fail: success, or a message for the
// user that names the file or value and says what is wrong. A cancelled
// operation is a failure of its own kind, so that callers can stay quiet
// about it.

#include <QString>
#include <utility>

namespace pc {

class [[nodiscard]] Status {
public:
    enum class Code {
        Ok,
        Failed,
        Cancelled,
        // The operation would replace files of something else (another
        // project's library and pictures); nothing was written.
        FolderInUse,
        // Another long operation is running; nothing was started.
        Busy,
    };

    Status() = default;
    static Status Ok() { return Status(); }
    static Status Error(QString message) { return Status(Code::Failed, std::move(message)); }
    static Status Error(Code code, QString message) { return Status(code, std::move(message)); }
    static Status Cancelled() { return Status(Code::Cancelled, QStringLiteral("Cancelled")); }

    bool ok() const { return code_ == Code::Ok; }
    explicit operator bool() const { return ok(); }
    Code code() const { return code_; }
    bool cancelled() const { return code_ == Code::Cancelled; }
    const QString& message() const { return message_; }

    // Copies the message into an optional text (for callers that keep one).
    bool ToError(QString* error) const
    {
        if (!ok() && error)
            *error = message_;
        return ok();
    }

private:
    Status(Code code, QString message) : code_(code), message_(std::move(message)) {}
    Code code_ = Code::Ok;
    QString message_;
};

// A status from the older "false and a message" form.
inline Status StatusOf(bool ok, const QString& message)
{
    return ok ? Status::Ok() : Status::Error(message);
}

} // namespace pc
