#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/FileManager.h"
#include "core/Tasks.h"

namespace qv {

// The list of words that the video server has sign videos for. The constructor starts one
// background task that refreshes the local copy "velko_video.js" from the server (conditional
// on the copy's file time), reads the copy (TSignWordsFile) and publishes the words.
class TSignWordsManager {
  public:
    struct TWordInfo {
        int32_t WordId = 0;
        QString WordText;

        TWordInfo() = default;
        // "id:word" (the first colon splits); without a colon the text is both id and word.
        explicit TWordInfo(const QString& keyValue);
        // WordId from key (decimal, sign, "$"/"x"/"0x" hex; anything else gives 0).
        TWordInfo(const QString& key, const QString& value);
    };
    // Published lists never change: holders read them without a lock.
    using TWordList = std::shared_ptr<const QVector<TWordInfo>>;

    static constexpr int kTaskWaitBoundMs = 300000;

    // Starts the refresh task and returns at once. The task shares ownership of the file manager
    // and of the published-list holder, so it never reaches freed state.
    TSignWordsManager(const QString& serverUrl, std::shared_ptr<TFileManager> fm);
    // Cancels the task and does not wait for it; a cancelled task publishes nothing.
    ~TSignWordsManager();

    TSignWordsManager(const TSignWordsManager&) = delete;
    TSignWordsManager& operator=(const TSignWordsManager&) = delete;

    // Brings the local copy up to date with serverUrl + "/video/velko_video.js". Replaces the copy
    // atomically (a complete new copy or the old one, never none) and sets its file time to the
    // server's Last-Modified. Never raises: failures are logged and the copy stays as it was.
    static void RefreshLocalVelkoVideoFile(const QString& serverUrl,
                                           const QString& localPathVelkoVideoJs, TFileManager& fm);
    // The words of the local copy in file order (TSignWordsFile::ReadElements, each element read
    // as TWordInfo); empty when the file is missing or its format is wrong (logged). Raises when
    // the file exists but cannot be read.
    static QVector<TWordInfo> LoadSignWords(const QString& localPathVelkoVideoJs);
    // The words of a word list file's bytes, as LoadSignWords reads them. Never raises.
    static QVector<TWordInfo> ParseSignWords(const QByteArray& fileBytes);

    // The published list (empty before publication); shared, never copied.
    TWordList GetSignWords() const;
    // Waits for the task, at most kTaskWaitBoundMs; raises EAggregateException when the task
    // failed outside the refresh.
    void WaitForTaskCompleted();
    // The refresh task's handle (a cancellation request is seen before publication).
    ITaskRef Task() const { return FTask; }

  private:
    static QVector<TWordInfo> WordsOf(const QStringList& elements);

    struct TPublished {
        mutable std::recursive_mutex Lock;
        TWordList Words;
    };

    std::shared_ptr<TPublished> FWords;
    std::shared_ptr<TFileManager> FFileManager;
    ITaskRef FTask;
};

}  // namespace qv
