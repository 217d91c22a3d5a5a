// What the word list does with a server that misbehaves: silent, cut off, sending garbage, a
// huge list, or dates that make no sense. Each case runs a real refresh against a real HTTP
// server on 127.0.0.1, over a local copy left by an earlier run.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <random>

#include "core/AppLocal.h"
#include "core/FileManager.h"
#include "core/SignWordsManager.h"
#include "support/HttpTestServer.h"
#include "support/ShortTimeouts.h"
#include "support/TestEnv.h"

using quorvel::test::MakeTempDir;
using quorvel::test::ReadFile;
using quorvel::test::THttpRequest;
using quorvel::test::THttpResponse;
using quorvel::test::THttpTestServer;
using quorvel::test::WriteFile;
using qv::TFileManager;
using qv::TSignWordsManager;

namespace {

using TWords = std::vector<std::pair<int32_t, QString>>;

const QByteArray kListPath = "/video/velko_video.js";
const QByteArray kOldList = "SignWordArray=[\"1:gammel\",\"2:ord\"];CallBackFromWordsFile();\n";
const TWords kOldWords = {{1, "gammel"}, {2, "ord"}};
const QDateTime kOldTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
const QByteArray kOldStamp = "Thu, 02 Jan 2020 03:04:05 GMT";

TWords Plain(const QVector<TSignWordsManager::TWordInfo>& words) {
    TWords result;
    result.reserve(size_t(words.size()));
    for (const auto& w : words) {
        result.emplace_back(w.WordId, w.WordText);
    }
    return result;
}

// A list of n words "ord1" ... with ids 1 ..., padded with a comment line to at least minBytes.
QByteArray WordList(int n, qsizetype minBytes = 0) {
    QByteArray list = "SignWordArray=[";
    for (int i = 1; i <= n; ++i) {
        list +=
            (i > 1 ? ",\"" : "\"") + QByteArray::number(i) + ":ord" + QByteArray::number(i) + "\"";
    }
    list += "];CallBackFromWordsFile();\n";
    if (list.size() < minBytes) {
        list += "// " + QByteArray(minBytes - list.size(), 'x') + "\n";
    }
    return list;
}

TWords Words(int n) {
    TWords words;
    for (int i = 1; i <= n; ++i) {
        words.emplace_back(i, "ord" + QString::number(i));
    }
    return words;
}

// Bytes of every value, with line breaks and the list's own markers strewn in, as a broken or
// hostile server might send them.
QByteArray Garbage(qsizetype size) {
    std::mt19937 random(14);
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        b = char(random() & 0xFF);
    }
    const QByteArray markers[] = {"SignWordArray=[", "\"7:hus\",", "];CallBackFromWordsFile", "\n",
                                  "\xEF\xBB\xBF",    "\\u0000"};
    for (qsizetype at = 0; at + 32 < size; at += 997) {
        const QByteArray& m = markers[random() % std::size(markers)];
        bytes.replace(at, m.size(), m);
    }
    return bytes;
}

class ServerFaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FLocal = qv::TAppLocal::GetAppLocalFolder() + "/velko_video.js";
        WriteFile(FLocal, kOldList);
        QFile file(FLocal);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(kOldTime, QFileDevice::FileModificationTime));
        FTemp = MakeTempDir("faults") + "/temp";
        FFileManager = std::make_shared<TFileManager>(FTemp);
    }
    void TearDown() override { QFile::remove(FLocal); }

    // One program start's refresh, to its end; its published words.
    TWords Start() {
        TSignWordsManager manager(FServer.BaseUrl(), FFileManager);
        manager.WaitForTaskCompleted();
        EXPECT_TRUE(manager.Task()->IsFinished());
        return Plain(*manager.GetSignWords());
    }
    QDateTime LocalTime() const { return QFileInfo(FLocal).lastModified().toUTC(); }
    QStringList Strays() const {
        QStringList names =
            QDir(FTemp).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QStringList local =
            QFileInfo(FLocal).dir().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        local.removeAll("velko_video.js");
        local.removeAll("quorvel.ini");
        return names + local;
    }

    THttpTestServer FServer;
    QString FLocal;
    QString FTemp;
    std::shared_ptr<TFileManager> FFileManager;
};

// The start that meets a silent server ends once the request's limit has passed, with the words
// of the local copy; the copy stays as it was.
TEST_F(ServerFaultsTest, ServerThatAcceptsAndSaysNothingIsGivenUpAndTheCopyServes) {
    constexpr long kLimitSec = 2;
    quorvel::test::TShortTimeouts limits(kLimitSec);
    THttpResponse silent = THttpResponse::Make(200, "OK", WordList(3));
    silent.StallBeforeHead = true;
    FServer.SetResponse(kListPath, silent);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Start(), kOldWords);
    const qint64 ms = clock.elapsed();
    ASSERT_EQ(FServer.Requests().size(), 1);
    EXPECT_EQ(FServer.Requests()[0].Header("If-Modified-Since"), kOldStamp);
    EXPECT_GE(ms, kLimitSec * 1000 - 200) << "given up before the limit";
    EXPECT_LT(ms, kLimitSec * 1000 + 8000) << "not given up at the limit";
    EXPECT_EQ(ReadFile(FLocal), kOldList);
    EXPECT_EQ(LocalTime(), kOldTime);
    EXPECT_EQ(Strays(), QStringList());
    FServer.ReleaseStalls();
}

struct TAnswerCase {
    const char* Name;
    THttpResponse Answer;
    // What this start publishes and leaves as the local copy.
    TWords Words;
    QByteArray Copy;
    // The copy's file time afterwards: Time, or with an invalid Time the earliest the file system
    // holds ("no date"), or with Future any time after 2099 (file systems cut dates to their
    // range). The If-Modified-Since of the next start (empty: none).
    QDateTime Time;
    QByteArray NextSince;
    bool Future = false;
};

void PrintTo(const TAnswerCase& c, std::ostream* os) {
    *os << c.Name;
}

THttpResponse CutOff(bool reset) {
    THttpResponse r = THttpResponse::Make(200, "OK", WordList(50, 200000))
                          .With("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
    r.CutOffAfter = 100000;
    r.ResetAtCutOff = reset;
    return r;
}

THttpResponse Dated(const QByteArray& lastModified) {
    return THttpResponse::Make(200, "OK", WordList(3)).With("Last-Modified", lastModified);
}

std::vector<TAnswerCase> AnswerCases() {
    const QByteArray garbage = Garbage(10 * 1024 * 1024);
    const QByteArray many = WordList(100000);
    return {
        {"ResetMidBody", CutOff(true), kOldWords, kOldList, kOldTime, kOldStamp},
        {"ClosedMidBody", CutOff(false), kOldWords, kOldList, kOldTime, kOldStamp},
        // A 2xx answer is the server's list, whatever it holds: no words this time.
        {"TenMegabytesOfGarbage", THttpResponse::Make(200, "OK", garbage), {}, garbage, {}, {}},
        {"HundredThousandWords", THttpResponse::Make(200, "OK", many), Words(100000), many, {}, {}},
        // Kept as the copy's time, but never sent back: a server that compares plainly would
        // answer 304 until that day.
        {"LastModifiedInTheFuture",
         Dated("Fri, 01 Jan 2100 00:00:00 GMT"),
         Words(3),
         WordList(3),
         QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc()),
         {}},
        {"LastModifiedFarInTheFuture",
         Dated("Fri, 31 Dec 9999 23:59:59 GMT"),
         Words(3),
         WordList(3),
         {},
         {},
         true},
        {"LastModifiedUnreadable", Dated("gestern um vier"), Words(3), WordList(3), {}, {}},
    };
}

class ServerAnswerTest : public ServerFaultsTest,
                         public ::testing::WithParamInterface<TAnswerCase> {};

TEST_P(ServerAnswerTest, WordsCopyAndTheNextStartsQuestion) {
    const TAnswerCase& c = GetParam();
    FServer.SetResponse(kListPath, c.Answer);
    EXPECT_EQ(Start(), c.Words);
    EXPECT_TRUE(ReadFile(FLocal) == c.Copy)
        << "the local copy is " << QFileInfo(FLocal).size() << " bytes";
    if (c.Future) {
        EXPECT_GE(LocalTime().date().year(), 2100);
    } else if (c.Time.isValid()) {
        EXPECT_EQ(LocalTime(), c.Time);
    } else {
        EXPECT_LT(LocalTime().date().year(), 1903) << "no date";
    }
    EXPECT_EQ(Strays(), QStringList());

    // The next start asks with the copy's date and is told nothing changed.
    FServer.SetResponse(kListPath, THttpResponse::Make(304, "Not Modified"));
    EXPECT_EQ(Start(), c.Words);
    ASSERT_EQ(FServer.Requests().size(), 2);
    EXPECT_EQ(FServer.Requests()[1].Header("If-Modified-Since"), c.NextSince);
    EXPECT_TRUE(ReadFile(FLocal) == c.Copy);
    EXPECT_EQ(Strays(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(, ServerAnswerTest, ::testing::ValuesIn(AnswerCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
