#include "core/SignWordsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include "shared/Errors.h"
#include "shared/logfile.h"

namespace qv {
namespace {

const QString kStartMarker = QStringLiteral("SignWordArray=[");
const QString kEndMarker = QStringLiteral("];CallBackFromWordsFile");
const QString kPattern = QStringLiteral("SignWordArray=(\\[.+\\]);CallBackFromWordsFile");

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

}  // namespace

QStringList TSignWordsFile::ReadElements(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        vonk::Fail(QString("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        vonk::Fail(QString("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    }
    return ParseElements(std::move(bytes));
}

QStringList TSignWordsFile::ParseElements(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    QString arrayText;
    if (!FindSignWordArray(QString::fromUtf8(bytes), arrayText)) {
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
    QStringList elements;
    elements.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        QString source = sources.value(i);
        if (value.isDouble() && sources.size() != array.size()) {
            source = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        }
        elements.append(ElementText(value, source));
    }
    return elements;
}

}  // namespace qv
