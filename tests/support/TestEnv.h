#pragma once

#include <QString>
#include <functional>

namespace quorvel::test {

// The private directory the test process runs in (holds home/ and tmp/).
QString TestRoot();
void SetTestRoot(const QString& root);

// A fresh empty directory under the test root.
QString MakeTempDir(const QString& prefix = "dir");

// Writes bytes to a file, creating parent folders; returns the path.
QString WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Runs the main thread's event loop until pred() holds or timeoutMs passes; returns pred().
bool ProcessEventsUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

}  // namespace quorvel::test
