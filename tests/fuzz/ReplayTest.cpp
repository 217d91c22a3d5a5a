/*
 * Replays stored inputs through each fuzz target's Check, with one test instance per entry of
 * Targets(), named by the target. The seeds under fuzz/corpus/<name> must exist. Saved findings
 * under tests/fuzz/regressions/<name> may be absent. An input passes when Check returns an empty
 * string.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfoList>

#include "checks/Targets.h"

using quorvel::fuzz::Targets;
using quorvel::fuzz::TTarget;

namespace {

QFileInfoList Inputs(const QString& folder) {
    // Files only, sorted by name, so inputs replay in a stable order.
    return QDir(folder).entryInfoList(QDir::Files, QDir::Name);
}

QByteArray Bytes(const QFileInfo& file) {
    QFile f(file.filePath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.filePath().toStdString();
    return f.readAll();
}

class FuzzReplayTest : public ::testing::TestWithParam<TTarget> {};

// Every seed and every saved finding of the target still passes its check (and, under the
// sanitizer build, runs clean).
TEST_P(FuzzReplayTest, SeedsAndRegressionInputsPass) {
    const TTarget target = GetParam();
    const QString seeds = QStringLiteral(QUORVEL_SOURCE_DIR "/fuzz/corpus/") + target.Name;
    const QString regressions =
        QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fuzz/regressions/") + target.Name;
    const QFileInfoList seedFiles = Inputs(seeds);
    // Requiring seeds keeps a wrong folder from passing with nothing checked.
    ASSERT_FALSE(seedFiles.isEmpty()) << "no seeds in " << seeds.toStdString();
    for (const QFileInfo& file : seedFiles + Inputs(regressions)) {
        // The file path is printed with a failing input so it can be replayed alone.
        EXPECT_EQ(target.Check(Bytes(file)).toStdString(), "") << file.filePath().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, ::testing::ValuesIn(Targets()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
