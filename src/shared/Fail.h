#pragma once

#include <QString>
#include <stdexcept>

namespace vonk {

// Raises std::runtime_error whose what() is message in UTF-8: the program's one way of reporting
// a failure with a text for the user or the log. Any thread.
[[noreturn]] inline void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

}  // namespace vonk
