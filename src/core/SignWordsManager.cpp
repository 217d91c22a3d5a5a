#include "core/SignWordsManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>
#include <climits>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/AppLocal.h"
#include "core/logfile.h"
#include "parts/RequestsToServer.h"
#include "shared/Convert.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qv {
namespace {

const QString kLocalFileName = QStringLiteral("velko_video.js");
const QString kServerPath = QStringLiteral("/video/velko_video.js");
const QString kStartMarker = QStringLiteral("SignWordArray=[");
const QString kEndMarker = QStringLiteral("];CallBackFromWordsFile");
const QString kPattern = QStringLiteral("SignWordArray=(\\[.+\\]);CallBackFromWordsFile");

[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.contains(QChar(u'\0')) || name.contains(QChar(u'\0'))) {
        Fail("Illegal characters in path");
    }
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) {
        return folder + name;
    }
    return folder + u'/' + name;
}

// The array text of the first "SignWordArray=[...];CallBackFromWordsFile" match, as the pattern
// would find it, in linear time. "." stops at "\n" only, so the match lies on one line; on that
// line it starts at the first start marker and runs to the last end marker, if that one leaves
// at least one character between the brackets. The pattern then runs only over that stretch,
// where it matches at once, instead of backtracking from every start marker of a long line.
bool FindSignWordArray(const QString& text, QString& arrayText) {
    const QRegularExpression pattern(kPattern);
    qsizetype pos = 0;
    for (;;) {
        const qsizetype start = text.indexOf(kStartMarker, pos);
        if (start < 0) {
            return false;
        }
        qsizetype lineEnd = text.indexOf(u'\n', start);
        if (lineEnd < 0) {
            lineEnd = text.size();
        }
        const QStringView line = QStringView(text).mid(start, lineEnd - start);
        const qsizetype end = line.lastIndexOf(kEndMarker);
        const qsizetype openBracket = kStartMarker.size() - 1;
        if (end >= openBracket + 2) {
            const QRegularExpressionMatch m =
                pattern.match(line.left(end + kEndMarker.size()).toString());
            if (m.hasMatch()) {
                arrayText = m.captured(1);
                return true;
            }
        }
        pos = lineEnd + 1;
    }
}

// The source text of each element of a JSON array already known to be valid.
QStringList TopLevelElementTexts(QStringView array) {
    QStringList result;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype start = -1;
    auto close = [&](qsizetype end) {
        if (start >= 0) {
            result.append(array.mid(start, end - start).trimmed().toString());
        }
        start = -1;
    };
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QChar c = array[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == u'\\') {
                escaped = true;
            } else if (c == u'"') {
                inString = false;
            }
            continue;
        }
        if (c == u',' && depth == 1) {
            close(i);
            continue;
        }
        if (c == u']' || c == u'}') {
            if (--depth == 0) {
                close(i);
            }
            continue;
        }
        if (depth == 1 && start < 0 && !c.isSpace()) {
            start = i;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'[' || c == u'{') {
            ++depth;
        }
    }
    return result;
}

// An element's plain text: a string's content, a number as written, true/false/null as words,
// a nested array or object as nothing.
QString ElementText(const QJsonValue& value, const QString& source) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double:
            return source;
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Null:
            return QStringLiteral("null");
        default:
            return {};
    }
}

// The local copy's file time as a since-date. File systems that cannot hold the "no date" mark
// (1899-12-30) store their earliest time instead, which counts as no date as well.
vonk::TDateTime SinceDate(const QFileInfo& info) {
    const QDateTime modified = info.lastModified();
    if (!modified.isValid() || modified.toSecsSinceEpoch() <= qint64(INT_MIN)) {
        return 0;
    }
    return std::max(0.0, vonk::FromQDateTime(modified));
}

std::filesystem::path FsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

void SyncToDisk([[maybe_unused]] QFile& file) {
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0) {
        Fail(QString("Cannot write file \"%1\" to disk").arg(file.fileName()));
    }
#endif
}

void SyncFolder([[maybe_unused]] const QString& folder) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

// Puts a copy of source at dest with the given file time, so that dest is at every moment
// either the complete old file or the complete new one: the copy is made beside dest (source
// may lie on another file system), written to disk, and renamed over dest.
void ReplaceAtomically(const QString& source, const QString& dest, vonk::TDateTime modified) {
    const QString folder = QFileInfo(dest).absolutePath();
    const QString temp = folder + "/." + QFileInfo(dest).fileName() + "." +
                         QUuid::createUuid().toString(QUuid::Id128) + ".tmp";
    try {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            Fail(QString("Cannot open file \"%1\". %2").arg(source, in.errorString()));
        }
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            Fail(QString("Cannot create file \"%1\". %2").arg(temp, out.errorString()));
        }
        while (!in.atEnd()) {
            const QByteArray block = in.read(64 * 1024);
            if (block.isEmpty() && in.error() != QFileDevice::NoError) {
                Fail(QString("Cannot read file \"%1\". %2").arg(source, in.errorString()));
            }
            if (out.write(block) != block.size()) {
                Fail(QString("Cannot write file \"%1\". %2").arg(temp, out.errorString()));
            }
        }
        if (!out.flush()) {
            Fail(QString("Cannot write file \"%1\". %2").arg(temp, out.errorString()));
        }
        // Zero stands for "no date": 1899-12-30, the day count's origin.
        if (!out.setFileTime(vonk::ToQDateTime(std::max(0.0, modified)),
                             QFileDevice::FileModificationTime)) {
            Fail(QString("Cannot set the file time of \"%1\"").arg(temp));
        }
        SyncToDisk(out);
        out.close();
        std::error_code ec;
        std::filesystem::rename(FsPath(temp), FsPath(dest), ec);
        if (ec) {
            Fail(QString("Cannot replace \"%1\": %2")
                     .arg(dest, QString::fromLocal8Bit(ec.message().c_str())));
        }
        SyncFolder(folder);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

}  // namespace

TSignWordsManager::TWordInfo::TWordInfo(const QString& keyValue) {
    const qsizetype colon = keyValue.indexOf(u':');
    *this = colon >= 0 ? TWordInfo(keyValue.left(colon), keyValue.mid(colon + 1))
                       : TWordInfo(keyValue, keyValue);
}

TSignWordsManager::TWordInfo::TWordInfo(const QString& key, const QString& value)
    : WordId(vonk::StrToIntDef(key, 0)), WordText(value) {}

TSignWordsManager::TSignWordsManager(const QString& serverUrl, std::shared_ptr<TFileManager> fm)
    : FWords(std::make_shared<TPublished>()), FFileManager(std::move(fm)) {
    if (!FFileManager) {
        throw std::invalid_argument("TSignWordsManager needs a file manager");
    }
    FWords->Words = std::make_shared<const QVector<TWordInfo>>();
    // The task keeps its own references: the manager may be gone before it ends. They are
    // moved into the body, so they are released by the time a wait sees the task ended.
    FTask = TTask::Run([words = FWords, fm = FFileManager, serverUrl](ITask& self) mutable {
        const std::shared_ptr<TPublished> published = std::move(words);
        const std::shared_ptr<TFileManager> fileManager = std::move(fm);
        const QString local = JoinPath(TAppLocal::GetAppLocalFolder(), kLocalFileName);
        RefreshLocalVelkoVideoFile(serverUrl, local, *fileManager);
        auto list = std::make_shared<const QVector<TWordInfo>>(LoadSignWords(local));
        if (self.IsCancelled()) {
            return;
        }
        std::lock_guard lock(published->Lock);
        published->Words = std::move(list);
    });
}

TSignWordsManager::~TSignWordsManager() {
    if (FTask) {
        FTask->Cancel();
    }
}

void TSignWordsManager::RefreshLocalVelkoVideoFile(const QString& serverUrl,
                                                   const QString& localPathVelkoVideoJs,
                                                   TFileManager& fm) {
    QString tempPath;
    try {
        const QFileInfo local(localPathVelkoVideoJs);
        const vonk::TDateTime since = local.exists() ? SinceDate(local) : 0;
        tempPath = fm.RegisterNewPath(QString());
        vonk::TDateTime lastModified = 0;
        if (parts::TRequestsToServer::TryToDownloadFile_IfModifiedSince(
                serverUrl + kServerPath, tempPath, since, lastModified)) {
            ReplaceAtomically(tempPath, localPathVelkoVideoJs, lastModified);
        }
    } catch (const std::exception& e) {
        logfile::LogException(e, "refresh_velko_video_local_copy");
    } catch (...) {
        logfile::LogException(std::current_exception(), "refresh_velko_video_local_copy");
    }
    if (!tempPath.isEmpty() && QFileInfo::exists(tempPath)) {
        fm.DeleteFile(tempPath);
    }
}

QVector<TSignWordsManager::TWordInfo> TSignWordsManager::LoadSignWords(
    const QString& localPathVelkoVideoJs) {
    if (!QFileInfo::exists(localPathVelkoVideoJs)) {
        return {};
    }
    QFile file(localPathVelkoVideoJs);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(QString("Cannot open file \"%1\". %2").arg(localPathVelkoVideoJs, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Fail(QString("Cannot read file \"%1\". %2").arg(localPathVelkoVideoJs, file.errorString()));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    const QString text = QString::fromUtf8(bytes);

    QString arrayText;
    if (!FindSignWordArray(text, arrayText)) {
        logfile::Log("Incorrect format of velko_video.js file. Cannot extract sign words");
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(arrayText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        logfile::Log(
            "Incorrect JSON format of list of sign words in velko_video.js file. Cannot extract "
            "sign words");
        return {};
    }
    const QJsonArray array = doc.array();
    const QStringList sources = TopLevelElementTexts(arrayText);
    QVector<TWordInfo> words;
    words.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        QString source = sources.value(i);
        if (value.isDouble() && sources.size() != array.size()) {
            source = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        }
        words.append(TWordInfo(ElementText(value, source)));
    }
    return words;
}

TSignWordsManager::TWordList TSignWordsManager::GetSignWords() const {
    std::lock_guard lock(FWords->Lock);
    return FWords->Words;
}

void TSignWordsManager::WaitForTaskCompleted() {
    if (FTask) {
        FTask->Wait(kTaskWaitBoundMs);
    }
}

}  // namespace qv
