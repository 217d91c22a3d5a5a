#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

namespace vonk {

// Raises std::runtime_error whose what() is message in UTF-8: the program's one way of reporting
// a failure with a text for the user or the log. Any thread.
[[noreturn]] inline void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// The what() of a caught failure, or "unknown failure" for one that is no std::exception (or
// none at all). Never raises.
inline std::string ExceptionMessage(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown failure";
}

}  // namespace vonk
