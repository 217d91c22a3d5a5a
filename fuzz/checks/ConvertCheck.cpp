#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "PageCheck.h"
#include "Targets.h"
#include "parts/AhoCorasick.h"
#include "parts/BaseForms.h"
#include "parts/TextUtils.h"

namespace quorvel::fuzz {
namespace {

using parts::TTextUtils;
using parts::TTrie;

enum : uint8_t {
    kUtf16 = 1,         // the rest is UTF-16 (any code units), else UTF-8
    kLowerWords = 2,    // the trie stores its words lower-cased
    kIgnoreCase = 4,    // the trie searches without regard to case
    kFrame = 8,         // the page comes in its frame
    kReplacement = 16,  // the general rewrite, with a generator that gives each word back
    kBaseForms = 32,    // base forms and compounds, through the small dictionary below
};

// A dictionary of a few Danish words: inflected forms with their base words, one form with two,
// and the joint flags that let "skole", "tegnsprog" + "s" and "jul" + "e" begin a compound.
const parts::TBaseForms& SmallDictionary() {
    static const QTemporaryDir dir;
    static const std::unique_ptr<parts::TBaseForms> forms = [] {
        const QString path = dir.path() + "/da";
        QFile aff(path + ".aff");
        QFile dic(path + ".dic");
        if (!aff.open(QIODevice::WriteOnly) || !dic.open(QIODevice::WriteOnly)) {
            std::abort();
        }
        aff.write("SET UTF-8\nFLAG num\n");
        dic.write(
            "16\nskole/31\nbus\nbussen st:bus +BESTEMT_ENTAL\ntegnsprog/29\ntolk\n"
            "tolken st:tolk +BESTEMT_ENTAL\njul/30\naften\nvej\nveje\n"
            "vejen st:vej +BESTEMT_ENTAL\nvejen st:veje fl:79\nhænder st:hænder\n"
            "hus\nhuset st:hus +BESTEMT_ENTAL\nx st:a<b\n");
        aff.close();
        dic.close();
        return std::make_unique<parts::TBaseForms>(path);
    }();
    return *forms;
}

// What is wrong with a base-form or compound link, or an empty text: its ids name words of the
// list, its title names the same number of words (for a compound, the parts as the list writes
// them) and its text is a whole word.
QString FormLinkFault(const QRegularExpressionMatch& m, const QStringList& words,
                      const QString& body) {
    const bool compound = m.captured(2) == u"cp";
    const QStringList ids = m.captured(1).split(compound ? u'+' : u',');
    QString title = m.captured(3);
    title.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
    const QStringList names = title.split(compound ? QStringLiteral(" + ") : QStringLiteral(", "));
    if (ids.size() != names.size() || (compound && ids.size() < 2)) {
        return QStringLiteral("its ids and its title do not agree");
    }
    for (qsizetype k = 0; k < ids.size(); ++k) {
        bool ok = false;
        const int id = ids[k].toInt(&ok);
        if (!ok || id < 1 || id > words.size()) {
            return QString("no word has the id %1").arg(ids[k]);
        }
        if (compound && words[id - 1].compare(names[k], Qt::CaseInsensitive) != 0) {
            return QString("the part \"%1\" is not the word \"%2\"").arg(names[k], words[id - 1]);
        }
    }
    const QString occurrence = m.captured(4);
    if (occurrence.isEmpty() || std::any_of(occurrence.begin(), occurrence.end(),
                                            [](QChar c) { return !c.isLetter() && !c.isMark(); })) {
        return QStringLiteral("its text is no word");
    }
    const qsizetype before = m.capturedStart() - 1;
    const qsizetype after = m.capturedEnd();
    const auto bounds = [&](qsizetype at) {
        return at < 0 || at >= body.size() || !body[at].isLetter() || body[at] == u'<' ||
               body[at] == u'>' || body[at] == u';';
    };
    if (!bounds(before) || !bounds(after)) {
        return QStringLiteral("it is not a whole word");
    }
    return {};
}

QString Decode(const QByteArray& bytes, bool utf16) {
    if (!utf16) {
        return QString::fromUtf8(bytes);
    }
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        text[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    }
    return text;
}

bool SameButCase(QStringView a, QStringView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && a[i].toLower() != b[i].toLower()) {
            return false;
        }
    }
    return true;
}

// A word's neighbour in the page: a splitter, or a character the page writes as an entity.
bool Bounds(QChar c) {
    return TTrie::isSplitter(c) || c == u'<' || c == u'>' || c == u'&';
}

}  // namespace

QString CheckConvert(const QByteArray& input) {
    if (input.isEmpty()) {
        return {};
    }
    const uint8_t flags = uint8_t(input[0]);
    QStringList parts = Decode(input.mid(1), flags & kUtf16).split(QChar(0));
    const QString text = parts.takeLast();
    const QStringList& words = parts;

    TTrie trie(flags & kLowerWords, flags & kIgnoreCase);
    for (qsizetype i = 0; i < words.size(); ++i) {
        trie.Add(words[i], int32_t(i + 1));
    }
    trie.Build();
    const bool frame = flags & kFrame;

    if (flags & kReplacement) {
        const QString page = TTextUtils::ConvertToHtml(
            text, trie, frame,
            [](const TTextUtils::TWordInText&, const QString& occurrence) { return occurrence; });
        return PageFaults(page, text, frame, [](int32_t, QStringView, qsizetype, QStringView) {
            return QStringLiteral("a link in a page whose words were given back as they were");
        });
    }
    const QString page = TTextUtils::ConvertToHtml(text, trie, frame);
    if (flags & kBaseForms) {
        // Without its base-form and compound links (and their rules) the page is the plain one.
        static const QRegularExpression link(
            "<a href=\"file:///([0-9]+(?:[,+][0-9]+)*)\" class=\"wh (bf|cp)\" "
            "title=\"([^\"<>]*)\">([^<]*)</a>");
        QString withForms = TTextUtils::ConvertToHtml(text, trie, frame, SmallDictionary());
        QString stripped;
        qsizetype at = 0;
        for (auto it = link.globalMatch(withForms); it.hasNext();) {
            const auto m = it.next();
            if (const QString fault = FormLinkFault(m, words, withForms); !fault.isEmpty()) {
                return QString("the link \"%1\": %2").arg(m.captured(), fault);
            }
            stripped += QStringView(withForms).mid(at, m.capturedStart() - at);
            stripped += m.captured(4);
            at = m.capturedEnd();
        }
        stripped += QStringView(withForms).mid(at);
        stripped.replace(
            ".bf {  text-decoration: underline dotted; }.cp {  text-decoration: "
            "underline dashed; }",
            "");
        if (stripped != page) {
            return QStringLiteral(
                "without its base-form and compound links the page is not the "
                "plain page");
        }
    }
    return PageFaults(
        page, text, frame,
        [&](int32_t id, QStringView occurrence, qsizetype pos, QStringView shown) -> QString {
            if (id < 1 || id > words.size()) {
                return QString("no word has the id %1").arg(id);
            }
            if (!SameButCase(occurrence, words[id - 1])) {
                return QString("it does not read as the word \"%1\"").arg(words[id - 1]);
            }
            const qsizetype end = pos + occurrence.size();
            if ((pos > 0 && !Bounds(shown[pos - 1])) ||
                (end < shown.size() && !Bounds(shown[end]))) {
                return QStringLiteral("it is not a whole word");
            }
            return {};
        });
}

}  // namespace quorvel::fuzz
