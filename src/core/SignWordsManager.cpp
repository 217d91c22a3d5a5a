#include "core/SignWordsManager.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/AppLocal.h"
#include "core/SignWordsFile.h"
#include "parts/RequestsToServer.h"
#include "shared/Convert.h"
#include "shared/Errors.h"
#include "shared/Files.h"
#include "shared/logfile.h"

namespace qv {
namespace {

const QString kLocalFileName = QStringLiteral("velko_video.js");
const QString kServerPath = QStringLiteral("/video/velko_video.js");

// The local copy's file time as a since-date. File systems that cannot hold the "no date" mark
// (1899-12-30) store their earliest time instead, which counts as no date as well. So does a
// time still to come (a server's clock ahead, or a date the file system cut to its own range):
// servers that compare dates plainly would answer 304 until that day, whatever changed.
vonk::TDateTime SinceDate(const QFileInfo& info) {
    const QDateTime modified = info.lastModified();
    if (!modified.isValid() || modified.toSecsSinceEpoch() <= qint64(INT_MIN) ||
        modified > QDateTime::currentDateTime()) {
        return 0;
    }
    return std::max(0.0, vonk::FromQDateTime(modified));
}

// Puts a copy of source (which may lie on another file system) at dest with the given file
// time, replacing dest as one step.
void CopyWithFileTime(const QString& source, const QString& dest, vonk::TDateTime modified) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        vonk::Fail(QString("Cannot open file \"%1\". %2").arg(source, in.errorString()));
    }
    const auto copy = [&](QIODevice& out) {
        while (!in.atEnd()) {
            const QByteArray block = in.read(64 * 1024);
            if (block.isEmpty() && in.error() != QFileDevice::NoError) {
                vonk::Fail(QString("Cannot read file \"%1\". %2").arg(source, in.errorString()));
            }
            if (out.write(block) != block.size()) {
                vonk::Fail(QString("Cannot write file \"%1\". %2").arg(dest, out.errorString()));
            }
        }
    };
    // Zero stands for "no date": 1899-12-30, the day count's origin.
    vonk::ReplaceFile(dest, copy, vonk::ToQDateTime(std::max(0.0, modified)));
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
        const QString local = vonk::JoinPath(TAppLocal::GetAppLocalFolder(), kLocalFileName);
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
            CopyWithFileTime(tempPath, localPathVelkoVideoJs, lastModified);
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
    return WordsOf(TSignWordsFile::ReadElements(localPathVelkoVideoJs));
}

QVector<TSignWordsManager::TWordInfo> TSignWordsManager::ParseSignWords(
    const QByteArray& fileBytes) {
    return WordsOf(TSignWordsFile::ParseElements(fileBytes));
}

QVector<TSignWordsManager::TWordInfo> TSignWordsManager::WordsOf(const QStringList& elements) {
    QVector<TWordInfo> words;
    words.reserve(elements.size());
    for (const QString& element : elements) {
        words.append(TWordInfo(element));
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
