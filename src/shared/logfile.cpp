/*
 * Writes messages and caught failures as debug lines to a category that starts at info level, so
 * they stay silent unless enabled.
 */
#include "shared/logfile.h"

#include <QLoggingCategory>

#include "shared/Errors.h"

namespace {
Q_LOGGING_CATEGORY(lcLog, "quorvel.log", QtInfoMsg)
}

namespace logfile {

void Log(const QString& message) {
    qCDebug(lcLog).noquote() << message;
}

void LogException(const std::exception& e, const QString& context) {
    qCDebug(lcLog).noquote() << context << ":" << QString::fromUtf8(e.what());
}

void LogException(const std::exception_ptr& e, const QString& context) {
    // A null exception_ptr logs nothing, rather than "unknown failure".
    if (e) {
        qCDebug(lcLog).noquote() << context << ":" << QString::fromUtf8(vonk::ExceptionMessage(e));
    }
}

}  // namespace logfile
