// The list of signs seen lately: newest first, each word once, at most ten; and the kernel's
// list lives with the kernel only, never in the settings file.
#include <gtest/gtest.h>

#include <QFile>
#include <vector>

#include "core/Kernel.h"
#include "core/RecentSigns.h"
#include "support/TestEnv.h"

using namespace qv;

namespace {

struct TCase {
    const char* Name;
    // Word ids seen in order; each word's text is "w" and its id.
    std::vector<int> Seen;
    // The ids in the list afterwards, newest first.
    std::vector<int> Expected;
};

QStringList Ids(const TRecentSigns& recent) {
    QStringList ids;
    for (const TRecentSigns::TSign& sign : recent.Signs()) {
        ids << sign.WordId;
        EXPECT_EQ(sign.WordText, "w" + sign.WordId) << "a word keeps its own text";
    }
    return ids;
}

QStringList Ids(const std::vector<int>& ids) {
    QStringList out;
    for (int id : ids) {
        out << QString::number(id);
    }
    return out;
}

TEST(RecentSignsTest, NewestFirstEachOnceAtMostTen) {
    const TCase cases[] = {
        {"nothing seen", {}, {}},
        {"one", {5}, {5}},
        {"newest first", {1, 2, 3}, {3, 2, 1}},
        {"seen again moves to the front", {1, 2, 3, 1}, {1, 3, 2}},
        {"the newest seen again stays", {1, 2, 2, 2}, {2, 1}},
        {"ten fit", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"the eleventh pushes the oldest out",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {"a word seen again in a full list pushes none out",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1},
         {1, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {"a word pushed out comes back at the front",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1},
         {1, 11, 10, 9, 8, 7, 6, 5, 4, 3}},
        {"word id 0 is a word", {0, 7, 0}, {0, 7}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecentSigns recent;
        for (int id : c.Seen) {
            recent.Add(QString::number(id), "w" + QString::number(id));
        }
        EXPECT_EQ(Ids(recent), Ids(c.Expected));
        EXPECT_EQ(recent.IsEmpty(), c.Expected.empty());
    }
}

TEST(RecentSignsTest, AWordSeenAgainTakesItsNewTextAndAnEmptyIdIsIgnored) {
    TRecentSigns recent;
    recent.Add("3", "morgen");
    recent.Add("", "nothing");
    recent.Add("4", "hus");
    recent.Add("3", "god morgen");
    const QList<TRecentSigns::TSign> expected = {{"3", "god morgen"}, {"4", "hus"}};
    EXPECT_EQ(recent.Signs(), expected);
}

TEST(RecentSignsTest, TheKernelsListLivesOnlyAsLongAsTheKernel) {
    QString ini;
    {
        TKernel kernel("http://127.0.0.1:1");
        ini = kernel.GetConfig().SettingsPath + "quorvel.ini";
        kernel.GetRecentSigns().Add("4711", "hus");
        EXPECT_EQ(kernel.GetRecentSigns().Signs().size(), 1);
        // A settings write while the list holds a word leaves the word out of the file.
        TAppConfig config = kernel.GetConfig();
        config.FontSizePercents = 150;
        kernel.SetConfig(config);
        const QByteArray written = quorvel::test::ReadFile(ini);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_FALSE(written.contains("hus")) << written.toStdString();
        EXPECT_FALSE(written.contains("4711")) << written.toStdString();
    }
    TKernel next("http://127.0.0.1:1");
    EXPECT_TRUE(next.GetRecentSigns().IsEmpty()) << "a new run starts with an empty list";
    QFile::remove(ini);
}

}  // namespace
