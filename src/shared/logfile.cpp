#include "shared/logfile.h"

#include <QLoggingCategory>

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
    try {
        if (e) {
            std::rethrow_exception(e);
        }
    } catch (const std::exception& ex) {
        LogException(ex, context);
    } catch (...) {
        qCDebug(lcLog).noquote() << context << ": unknown failure";
    }
}

}  // namespace logfile
