/*
 * Tests how the sign word list is read from a file and refreshed from a local HTTP server.
 * WordInfoTest checks how one array element splits into an id and a text. LoadSignWordsTest feeds
 * whole files to LoadSignWords and compares both the words and what reaches the "quorvel.log"
 * category through TLogCapture. SignWordsManagerTest runs managers against THttpTestServer and
 * checks the local copy in the app local folder, its modification time, the If-Modified-Since
 * sent, and that no file is left in the temp or local folder. The last tests check that a
 * concurrent reader never sees a partial copy and that destroying the kernel does not wait for a
 * stalled server.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimeZone>
#include <atomic>
#include <mutex>
#include <thread>

#include "core/AppLocal.h"
#include "core/FileManager.h"
#include "core/Kernel.h"
#include "core/SignWordsManager.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using quorvel::test::MakeTempDir;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::ReadFile;
using quorvel::test::THttpResponse;
using quorvel::test::THttpTestServer;
using quorvel::test::WriteFile;
using qv::TFileManager;
using qv::TSignWordsManager;
using TWordInfo = TSignWordsManager::TWordInfo;

namespace {

// Both texts must appear in the log verbatim; the cases below pair each file with the exact lines
// it should log.
const char* const kFormatMessage =
    "Incorrect format of velko_video.js file. Cannot extract sign words";
const char* const kJsonMessage =
    "Incorrect JSON format of list of sign words in velko_video.js file. Cannot extract sign "
    "words";

using TWords = std::vector<std::pair<int32_t, QString>>;

// Only id and text are kept, so gtest can compare and print whole lists.
TWords Plain(const QVector<TWordInfo>& words) {
    TWords result;
    for (const TWordInfo& w : words) {
        result.emplace_back(w.WordId, w.WordText);
    }
    return result;
}

// Collects what the code hands to the diagnostic log while it lives.
class TLogCapture {
  public:
    TLogCapture() {
        // Debug output of quorvel.log is switched on, so debug-level messages reach the handler;
        // the destructor switches it off again.
        QLoggingCategory::setFilterRules("quorvel.log.debug=true");
        std::lock_guard lock(Mutex());
        Messages().clear();
        // The previous handler is kept only to be restored; messages are not forwarded to it while
        // the capture lives.
        FPrevious = qInstallMessageHandler(&Handler);
    }
    ~TLogCapture() {
        qInstallMessageHandler(FPrevious);
        QLoggingCategory::setFilterRules("quorvel.log.debug=false");
    }
    // Swapping empties the shared list, so each call returns only what was logged since the call
    // before it.
    QStringList Take() {
        std::lock_guard lock(Mutex());
        QStringList result;
        result.swap(Messages());
        return result;
    }

  private:
    // Function-local statics, because Handler is a plain function pointer with no object to reach;
    // the mutex guards against logging from other threads.
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& Messages() {
        static QStringList list;
        return list;
    }
    static void Handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
        // Messages without a category, or from any other category, are dropped.
        if (context.category && QByteArray(context.category) == "quorvel.log") {
            std::lock_guard lock(Mutex());
            Messages().append(message);
        }
    }
    QtMessageHandler FPrevious = nullptr;
};

// An ASSERT in a void helper returns only from the helper; the calling test goes on.
void SetModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The cases show the split: the text before the first colon is read as a signed 32-bit id, with
// leading spaces, a sign, and the hex prefixes $, x and 0X allowed ("$1F" gives 31). Anything else
// there, a space before the colon, or a value out of range gives 0. Everything after the first
// colon is the text, unchanged. An element without a colon is wholly the text and is also read as
// the id ("42" gives 42 and "42").
TEST(WordInfoTest, ElementTextGivesIdentifierAndWord) {
    struct Case {
        QString Element;
        int32_t Id;
        QString Text;
    };
    const Case cases[] = {
        {"12:hus", 12, "hus"},
        {"7:a:b", 7, "a:b"},
        {":hus", 0, "hus"},
        {"hus", 0, "hus"},
        {"42", 42, "42"},
        {"12:", 12, ""},
        {"abc:hus", 0, "hus"},
        {"$1F:hus", 31, "hus"},
        {"x1f:hus", 31, "hus"},
        {"0X10:hus", 16, "hus"},
        {"  -3:god morgen", -3, "god morgen"},
        {"+5: hus ", 5, " hus "},
        {"2147483647:max", 2147483647, "max"},
        {"-2147483648:min", INT32_MIN, "min"},
        {"2147483648:over", 0, "over"},
        {"12 :hus", 0, "hus"},
        {"", 0, ""},
        {"101:blåbærgrød", 101, "blåbærgrød"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Element.toStdString());
        const TWordInfo w(c.Element);
        EXPECT_EQ(w.WordId, c.Id);
        EXPECT_EQ(w.WordText, c.Text);
    }
    // The two-argument form reads the id from its first argument the same way ("$ff" gives 255)
    // and takes the text as given.
    const TWordInfo pair("$ff", "rød");
    EXPECT_EQ(pair.WordId, 255);
    EXPECT_EQ(pair.WordText, "rød");
}

// The cases show that the list must stand on one line from "SignWordArray=[" to
// "];CallBackFromWordsFile", with that exact letter case and no space; a byte-order mark, CRLF and
// script text around it are accepted. Non-string elements become text: a number also gives its id
// if it fits 32 bits, while arrays and objects give id 0 and empty text.
TEST(LoadSignWordsTest, WholeFiles) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        TWords Words;
        QStringList Log;
    };
    const QByteArray example =
        R"(SignWordArray=["101:hus","102:have","103:god morgen"];CallBackFromWordsFile();)";
    const TWords exampleWords = {{101, "hus"}, {102, "have"}, {103, "god morgen"}};
    const Case cases[] = {
        {"the example", example, exampleWords, {}},
        {"byte-order mark", "\xEF\xBB\xBF" + example, exampleWords, {}},
        {"inside a script, CRLF lines",
         "// words\r\nvar a = 1; " + example + " done();\r\nvar b = 2;\r\n",
         exampleWords,
         {}},
        {"unfinished line before a good one",
         "SignWordArray=[\"1:a\"\n" + example + "\n",
         exampleWords,
         {}},
        {"nothing between the brackets",
         "SignWordArray=[];CallBackFromWordsFile();",
         {},
         {kFormatMessage}},
        {"one space between the brackets", "SignWordArray=[ ];CallBackFromWordsFile();", {}, {}},
        {"array over two lines",
         "SignWordArray=[\"1:a\",\n\"2:b\"];CallBackFromWordsFile();",
         {},
         {kFormatMessage}},
        {"wrong letter case",
         R"(signWordArray=["1:a"];CallBackFromWordsFile();)",
         {},
         {kFormatMessage}},
        {"space after =",
         R"(SignWordArray= ["1:a"];CallBackFromWordsFile();)",
         {},
         {kFormatMessage}},
        {"end marker twice on a line",
         R"(SignWordArray=["1:a"];CallBackFromWordsFile();SignWordArray=["2:b"];CallBackFromWordsFile();)",
         {},
         {kJsonMessage}},
        {"end marker twice, one JSON value between",
         R"(SignWordArray=["1:a","];CallBackFromWordsFile();x"];CallBackFromWordsFile();)",
         {{1, "a"}, {0, "];CallBackFromWordsFile();x"}},
         {}},
        {"bad JSON", R"(SignWordArray=["1:a",];CallBackFromWordsFile();)", {}, {kJsonMessage}},
        {"empty file", "", {}, {kFormatMessage}},
        {"duplicates kept in order",
         R"(SignWordArray=["5:x","3:y","5:x"];CallBackFromWordsFile();)",
         {{5, "x"}, {3, "y"}, {5, "x"}},
         {}},
        {"element kinds",
         R"(SignWordArray=[42, "42",true,false,null,[1,"2:b"],{"a":"1:x"},-5,"7:a\"b\u00e6",2147483648];CallBackFromWordsFile();)",
         {{42, "42"},
          {42, "42"},
          {0, "true"},
          {0, "false"},
          {0, "null"},
          {0, ""},
          {0, ""},
          {-5, "-5"},
          {7, "a\"bæ"},
          {0, "2147483648"}},
         {}},
    };
    const QString dir = MakeTempDir("load");
    // One capture spans all cases; Take after each case keeps the log lines apart.
    TLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = WriteFile(dir + "/velko_video.js", c.Bytes);
        EXPECT_EQ(Plain(TSignWordsManager::LoadSignWords(path)), c.Words);
        EXPECT_EQ(log.Take(), c.Log);
    }
    // A missing file yields an empty list and writes nothing to the log.
    EXPECT_TRUE(TSignWordsManager::LoadSignWords(dir + "/missing.js").isEmpty());
    EXPECT_EQ(log.Take(), QStringList()) << "a missing copy is not logged";
}

// These inputs repeat the markers so that a search rescanning from each start would take very
// long; a hang shows only as the test never ending. "SignWordArray=[" is 15 bytes, so 250000
// starts make 3.75 MB.
TEST(LoadSignWordsTest, PathologicalListsDoNotHang) {
    const QString dir = MakeTempDir("patho");
    const QByteArray starts = QByteArray("SignWordArray=[").repeated(250000);  // 3.7 MB
    struct Case {
        const char* Name;
        QByteArray Bytes;
        qsizetype Words;
    };
    // Builds 100000 elements, each followed by a comma, then chops the last comma so the JSON
    // stays valid.
    QByteArray many = "SignWordArray=[";
    for (int i = 1; i <= 100000; ++i) {
        many += "\"" + QByteArray::number(i) + ":ord" + QByteArray::number(i) + "\",";
    }
    many.chop(1);
    many += "];CallBackFromWordsFile();";
    const Case cases[] = {
        {"starts without an end on one line", starts, 0},
        {"end marker before all starts", "];CallBackFromWordsFile" + starts, 0},
        {"an end marker right after each start",
         QByteArray("SignWordArray=[];CallBackFromWordsFile").repeated(100000), 0},
        {"unfinished lines, then a big good list",
         QByteArray("SignWordArray=[x\n").repeated(100000) + many, 100000},
        {"megabytes of text before the list on its line", QByteArray("x").repeated(4 << 20) + many,
         100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = WriteFile(dir + "/velko_video.js", c.Bytes);
        const QVector<TWordInfo> words = TSignWordsManager::LoadSignWords(path);
        ASSERT_EQ(words.size(), c.Words);
        // The last element shows that the list was read to its end and not cut short.
        if (c.Words > 0) {
            EXPECT_EQ(words.last().WordId, 100000);
            EXPECT_EQ(words.last().WordText, "ord100000");
        }
    }
}

class SignWordsManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FLocal = qv::TAppLocal::GetAppLocalFolder() + "/velko_video.js";
        // Each test starts with no local copy; the app local folder is shared with other tests.
        QFile::remove(FLocal);
        FTemp = MakeTempDir("swm") + "/temp";
        FFileManager = std::make_shared<TFileManager>(FTemp);
    }

    QStringList TempFiles() const {
        return QDir(FTemp).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The copy and quorvel.ini belong in this folder; any other file there counts as left behind.
    QStringList LocalFolderStrays() const {
        QStringList names =
            QFileInfo(FLocal).dir().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll("velko_video.js");
        names.removeAll("quorvel.ini");
        return names;
    }
    // Not converted to UTC: QDateTime equality compares instants, so it still matches the UTC
    // kStampTime.
    QDateTime LocalTime() const { return QFileInfo(FLocal).lastModified(); }

    // Runs a manager to its end, as one program start does; returns its words.
    TWords Start(const QString& serverUrl) {
        // Constructing the manager starts its refresh; WaitForTaskCompleted blocks until that
        // refresh has ended.
        TSignWordsManager manager(serverUrl, FFileManager);
        manager.WaitForTaskCompleted();
        return Plain(*manager.GetSignWords());
    }

    THttpTestServer FServer;
    QString FLocal;
    QString FTemp;
    std::shared_ptr<TFileManager> FFileManager;
};

const QByteArray kList =
    "var x = 1;\nSignWordArray=[\"101:hus\",\"102:have\",\"103:god morgen\"];"
    "CallBackFromWordsFile();\n";
const TWords kListWords = {{101, "hus"}, {102, "have"}, {103, "god morgen"}};
const QByteArray kStamp = "Wed, 21 Oct 2015 07:28:00 GMT";
const QDateTime kStampTime(QDate(2015, 10, 21), QTime(7, 28), QTimeZone::utc());

TEST_F(SignWordsManagerTest, FirstStartFetchesTheListAndTheSecondGets304) {
    FServer.SetHandler("/video/velko_video.js", [](const quorvel::test::THttpRequest& r) {
        // 304 is given only for the exact stamp, so the second start must send the stored date
        // byte for byte.
        if (r.Header("If-Modified-Since") == kStamp) {
            return THttpResponse::Make(304, "Not Modified");
        }
        return THttpResponse::Make(200, "OK", kList).With("Last-Modified", kStamp);
    });

    // First start: no copy, an unconditional request, the copy keeps the server's date.
    EXPECT_EQ(Start(FServer.BaseUrl()), kListWords);
    ASSERT_EQ(FServer.Requests().size(), 1);
    EXPECT_FALSE(FServer.Requests()[0].HasHeader("If-Modified-Since"));
    EXPECT_EQ(ReadFile(FLocal), kList);
    EXPECT_EQ(LocalTime(), kStampTime);
    EXPECT_EQ(TempFiles(), QStringList());
    EXPECT_EQ(LocalFolderStrays(), QStringList());

    // Second start: the date goes back, 304 leaves the copy as it was.
    EXPECT_EQ(Start(FServer.BaseUrl()), kListWords);
    ASSERT_EQ(FServer.Requests().size(), 2);
    EXPECT_EQ(FServer.Requests()[1].Header("If-Modified-Since"), kStamp);
    EXPECT_EQ(ReadFile(FLocal), kList);
    EXPECT_EQ(LocalTime(), kStampTime);
    EXPECT_EQ(TempFiles(), QStringList()) << "nothing is left at the temporary path";
}

TEST_F(SignWordsManagerTest, AnswerWithoutLastModifiedMakesTheNextRequestUnconditional) {
    // The copy is dated kStampTime, so the first request is conditional; the 200 answer carries no
    // Last-Modified, so the new copy gets the earliest date, and the next start sends no header.
    WriteFile(FLocal, "SignWordArray=[\"1:gammel\"];CallBackFromWordsFile();");
    SetModified(FLocal, kStampTime);
    FServer.SetResponse("/video/velko_video.js", THttpResponse::Make(200, "OK", kList));

    EXPECT_EQ(Start(FServer.BaseUrl()), kListWords);
    EXPECT_EQ(FServer.Requests().last().Header("If-Modified-Since"), kStamp);
    EXPECT_EQ(ReadFile(FLocal), kList);
    EXPECT_LT(LocalTime().date().year(), 1903) << "the earliest date the file system holds";

    EXPECT_EQ(Start(FServer.BaseUrl()), kListWords);
    EXPECT_FALSE(FServer.Requests().last().HasHeader("If-Modified-Since"));
    EXPECT_EQ(TempFiles(), QStringList());
}

TEST_F(SignWordsManagerTest, UnreachableServerLeavesTheCopyOrNothing) {
    // Connections to a closed port fail: with no copy the start gives no words and creates none;
    // with a copy it serves the copy untouched.
    const QString url = QString("http://127.0.0.1:%1").arg(quorvel::test::ClosedPort());
    EXPECT_EQ(Start(url), TWords());
    EXPECT_FALSE(QFileInfo::exists(FLocal));

    WriteFile(FLocal, kList);
    SetModified(FLocal, kStampTime);
    EXPECT_EQ(Start(url), kListWords);
    EXPECT_EQ(ReadFile(FLocal), kList);
    EXPECT_EQ(LocalTime(), kStampTime);
    EXPECT_EQ(TempFiles(), QStringList());
}

TEST_F(SignWordsManagerTest, CancelledDuringTheDownloadPublishesNothing) {
    THttpResponse slow = THttpResponse::Make(200, "OK", kList).With("Last-Modified", kStamp);
    // The server stalls partway through its answer, so the cancel comes while the download is
    // still open.
    slow.StallAfter = 10;
    FServer.SetResponse("/video/velko_video.js", slow);
    TSignWordsManager manager(FServer.BaseUrl(), FFileManager);
    ASSERT_TRUE(FServer.WaitForRequests(1));
    manager.Task()->Cancel();
    FServer.ReleaseStalls();
    manager.WaitForTaskCompleted();
    EXPECT_TRUE(manager.GetSignWords()->isEmpty());
    // The download itself ran to its end.
    EXPECT_EQ(ReadFile(FLocal), kList);
}

TEST_F(SignWordsManagerTest, UnreadableCopyFailsTheTaskThroughTheWait) {
    // A folder at the copy's path makes the replacement fail; the task's failure comes out of
    // WaitForTaskCompleted as EAggregateException.
    QDir().mkpath(FLocal + "/in-the-way");
    FServer.SetResponse("/video/velko_video.js", THttpResponse::Make(200, "OK", kList));
    TSignWordsManager manager(FServer.BaseUrl(), FFileManager);
    EXPECT_THROW(manager.WaitForTaskCompleted(), qv::EAggregateException);
    EXPECT_TRUE(manager.GetSignWords()->isEmpty());
    EXPECT_EQ(LocalFolderStrays(), QStringList()) << "the failed replacement left nothing";
    EXPECT_EQ(TempFiles(), QStringList());
    // QFile::remove in SetUp cannot remove a folder, so it is removed here to leave the path free
    // for later tests.
    QDir(FLocal).removeRecursively();
}

TEST_F(SignWordsManagerTest, ReaderNeverFindsTheCopyMissingOrPartial) {
    const QByteArray listA = kList;
    // About 220 KB of padding (11 bytes times 20000) makes each read long enough to overlap a
    // replacement.
    const QByteArray listB = QByteArray("SignWordArray=[\"7:b\"];CallBackFromWordsFile();\n") +
                             QByteArray("// padding\n").repeated(20000);
    std::atomic<int> round{0};
    FServer.SetHandler("/video/velko_video.js", [&](const quorvel::test::THttpRequest&) {
        // round starts at 0, so the requests alternate A, B, A, ...; the copy starts as B, so
        // every refresh changes its content.
        return THttpResponse::Make(200, "OK", (round++ % 2) ? listB : listA);
    });
    WriteFile(FLocal, listB);

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::atomic<int> readsA{0};
    std::atomic<int> readsB{0};
    std::thread reader([&] {
        while (!done) {
            const QByteArray now = ReadFile(FLocal);
            if (now == listA) {
                ++readsA;
            } else if (now == listB) {
                ++readsB;
            } else {
                ++bad;
            }
            ++reads;
        }
    });
    const int kRefreshes = 60;
    bool readerKeptUp = true;
    for (int i = 0; i < kRefreshes && readerKeptUp; ++i) {
        // The reader reads on while the copy is replaced; before the next replacement it also
        // reads the new copy at least once (a read begun after the replacement ended), so every
        // version is seen and the reads are spread over all the replacements.
        TSignWordsManager::RefreshLocalVelkoVideoFile(FServer.BaseUrl(), FLocal, *FFileManager);
        // Two more reads are awaited because the first may have begun before the replacement
        // ended; the second surely begins after it.
        const int after = reads + 2;
        readerKeptUp = ProcessEventsUntil([&] { return reads >= after; }, 10000);
    }
    done = true;
    reader.join();
    ASSERT_TRUE(readerKeptUp) << "the reader stopped reading";
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_GE(reads, 2 * kRefreshes);
    // 60 refreshes alternate between A and B, so each list was written 30 times and should have
    // been read at least that often.
    EXPECT_GE(readsA, kRefreshes / 2) << "each copy of the first list was read";
    EXPECT_GE(readsB, kRefreshes / 2) << "each copy of the second list was read";
    // Exactly one request per refresh: no retries.
    EXPECT_EQ(FServer.Requests().size(), kRefreshes);
    EXPECT_EQ(LocalFolderStrays(), QStringList());
    EXPECT_EQ(TempFiles(), QStringList());
}

TEST(KernelShutdownTest, KernelDestroyedWhileTheServerStallsReturnsAtOnce) {
    THttpTestServer server;
    THttpResponse stalled = THttpResponse::Make(200, "OK", kList);
    stalled.StallBeforeHead = true;
    server.SetResponse("/video/velko_video.js", stalled);

    // Constructing the kernel starts the list refresh, which stalls on the server before any
    // header is sent.
    auto kernel = std::make_shared<qv::TKernel>(server.BaseUrl());
    const QString temp = kernel->GetConfig().TempFilePath;
    std::weak_ptr<TFileManager> fileManager = kernel->GetFileManager();
    ASSERT_TRUE(server.WaitForRequests(1));

    // Should the destruction wait for the server, a watchdog frees the server after a while, so
    // that the test fails instead of hanging.
    std::atomic<bool> destroyed{false};
    std::atomic<bool> watchdogFired{false};
    // Gives the destruction up to 2000 times 10 ms, that is 20 s, before freeing the server.
    std::thread watchdog([&] {
        for (int i = 0; i < 2000 && !destroyed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!destroyed) {
            watchdogFired = true;
            server.ReleaseStalls();
        }
    });
    // The reset must return without waiting for the stalled request to end.
    kernel.reset();
    destroyed = true;
    watchdog.join();
    EXPECT_FALSE(watchdogFired) << "destroying the kernel waited for the stalled server";

    // The task still holds the file manager; it goes once the task has ended.
    EXPECT_FALSE(fileManager.expired());
    // Freeing the server lets the task end and drop the last reference to the file manager.
    server.ReleaseStalls();
    // The last owner is the task's thread, which removes the folder after the reference count
    // has already dropped: wait for both.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return fileManager.expired() && !QFileInfo::exists(temp); }, 20000));
}

}  // namespace
