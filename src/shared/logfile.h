#pragma once

#include <QString>
#include <exception>

// The diagnostic log. Both operations record only through the "quorvel.log" logging category,
// which is off by default (QT_LOGGING_RULES="quorvel.log.debug=true" turns it on); they never
// throw and never change the caller's flow. Any thread. It lies in src/shared so that every folder
// may log without including a folder above its own.
namespace logfile {

void Log(const QString& message);

// A failure together with the place that swallowed or passed it on.
void LogException(const std::exception& e, const QString& context);
void LogException(const std::exception_ptr& e, const QString& context);

}  // namespace logfile
