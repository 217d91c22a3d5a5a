#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "Targets.h"
#include "core/SignWordsFile.h"
#include "core/SignWordsManager.h"

namespace quorvel::fuzz {
namespace {

using qv::TSignWordsFile;
using TWordInfo = qv::TSignWordsManager::TWordInfo;

// The id that a key stands for, read independently of the program's reader: leading spaces, a
// sign, then decimal digits within 32 bits, or up to 32 bits of hexadecimal behind "$", "x" or
// "0x"; anything else is 0.
int32_t ExpectedId(const QString& key) {
    static const QRegularExpression hex("^ *([+-]?)(?:\\$|0[xX]|[xX])([0-9a-fA-F]+)\\z");
    static const QRegularExpression dec("^ *([+-]?)([0-9]+)\\z");
    if (const QRegularExpressionMatch m = hex.match(key); m.hasMatch()) {
        bool ok = false;
        const quint64 bits = m.captured(2).toULongLong(&ok, 16);
        if (!ok || bits > 0xFFFFFFFFull) {
            return 0;
        }
        return m.captured(1) == "-" ? int32_t(0u - uint32_t(bits)) : int32_t(uint32_t(bits));
    }
    if (const QRegularExpressionMatch m = dec.match(key); m.hasMatch()) {
        bool ok = false;
        const qint64 value = (m.captured(1) + m.captured(2)).toLongLong(&ok, 10);
        return ok && value >= INT32_MIN && value <= INT32_MAX ? int32_t(value) : 0;
    }
    return 0;
}

// An element's text as the file's reader is to give it.
QString FaultOfElement(const QJsonValue& value, const QString& element) {
    switch (value.type()) {
        case QJsonValue::String:
            return element == value.toString() ? QString() : "a string element changed";
        case QJsonValue::Double: {
            bool ok = false;
            const double read = element.toDouble(&ok);
            return ok && read == value.toDouble() ? QString() : "a number not given as written";
        }
        case QJsonValue::Bool:
            return element == (value.toBool() ? "true" : "false") ? QString() : "a wrong boolean";
        case QJsonValue::Null:
            return element == "null" ? QString() : "a wrong null";
        default:
            return element.isEmpty() ? QString() : "a nested array or object not given as empty";
    }
}

QString FaultOfWord(const QString& element, const TWordInfo& word) {
    const qsizetype colon = element.indexOf(u':');
    const QString key = colon < 0 ? element : element.left(colon);
    const QString text = colon < 0 ? element : element.mid(colon + 1);
    if (word.WordText != text) {
        return QString("the word of \"%1\" is \"%2\"").arg(element, word.WordText);
    }
    if (word.WordId != ExpectedId(key)) {
        return QString("the id of \"%1\" is %2, not %3")
            .arg(element)
            .arg(word.WordId)
            .arg(ExpectedId(key));
    }
    return {};
}

}  // namespace

QString CheckSignWords(const QByteArray& input) {
    // Any bytes as the file: read without a crash, and every element becomes its word.
    const QStringList anyElements = TSignWordsFile::ParseElements(input);
    const QVector<TWordInfo> anyWords = qv::TSignWordsManager::ParseSignWords(input);
    if (anyWords.size() != anyElements.size()) {
        return "a word list of another length than its elements";
    }
    for (qsizetype i = 0; i < anyWords.size(); ++i) {
        if (const QString fault = FaultOfWord(anyElements[i], anyWords[i]); !fault.isEmpty()) {
            return fault;
        }
    }

    // A JSON array on one line, put into the file's line: each element given back.
    if (input.contains('\n')) {
        return {};
    }
    // The file's line holds the array from its "[" to its "]".
    const QByteArray array = QString::fromUtf8(input).toUtf8().trimmed();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(array, &error);
    // Qt's parser also takes a byte-order mark before the array, which the line cannot hold.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || !array.startsWith('[')) {
        return {};
    }
    const QJsonArray values = doc.array();
    const QStringList elements =
        TSignWordsFile::ParseElements("SignWordArray=" + array + ";CallBackFromWordsFile");
    if (elements.size() != values.size()) {
        return QString("%1 elements read from an array of %2")
            .arg(elements.size())
            .arg(values.size());
    }
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (const QString fault = FaultOfElement(values.at(i), elements[i]); !fault.isEmpty()) {
            return QString("element %1 (\"%2\"): %3").arg(i).arg(elements[i], fault);
        }
    }
    return {};
}

}  // namespace quorvel::fuzz
