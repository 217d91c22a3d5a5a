// How well the page links real Danish: a stand-in list made of the gold base words of the content
// words (nouns, verbs, adjectives, adverbs) of some sentences of a CoNLL-U file, and the other
// sentences converted with base forms and compounds. With N folds, sentence s is in fold s % N;
// each fold in turn is converted against the list of the others, and the counts are summed: with
// 2, the list of one half measured on the other half, both ways round. Prints the shares that
// docs/linking.md reports and the compound links, to check by hand.
// With "parts" as third argument, also the unlisted nouns left plain whose gold base reads as two
// listed words (with a linking "s" or "e" or a dropped "e" between them): where a rule refuses.
//   linking_measure [file.conllu] [folds] [parts]   (default: ../shared/danish/ddt-dev.conllu, 2)

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "parts/AhoCorasick.h"
#include "parts/BaseForms.h"
#include "parts/TextUtils.h"

namespace {

struct TToken {
    QString Form;
    QString Lemma;
    QString Pos;
};
struct TSentence {
    QString Text;
    std::vector<TToken> Tokens;
};

std::vector<TSentence> Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    std::vector<TSentence> sentences;
    TSentence current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u"# text = ")) {
            current.Text = line.mid(9);
        } else if (line.isEmpty()) {
            if (!current.Tokens.empty()) {
                sentences.push_back(std::move(current));
            }
            current = {};
        } else if (!line.startsWith(u'#')) {
            const QStringList f = line.split(u'\t');
            if (f.size() >= 4 && !f[0].contains(u'-') && !f[0].contains(u'.')) {
                current.Tokens.push_back({f[1], f[2], f[3]});
            }
        }
    }
    if (!current.Tokens.empty()) {
        sentences.push_back(std::move(current));
    }
    return sentences;
}

bool Content(const QString& pos) {
    return pos == u"NOUN" || pos == u"VERB" || pos == u"ADJ" || pos == u"ADV";
}

// A link of the page: where its text stands in the shown text, its class and its ids.
struct TLink {
    qsizetype Start;
    qsizetype End;
    QString Class;
    QList<int> Ids;
    QString Title;
};

// The shown text of a page body and its links.
QString Shown(const QString& body, std::vector<TLink>& links) {
    static const QRegularExpression tag(
        "<a href=\"file:///([0-9,+]+)\" class=\"([a-z ]+)\"(?: title=\"([^\"]*)\")?>([^<]*)</a>");
    QString shown;
    qsizetype at = 0;
    auto plain = [](QString s) {
        return s.replace("<br/>", "\n")
            .replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&amp;", "&");
    };
    for (auto it = tag.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        shown += plain(body.mid(at, m.capturedStart() - at));
        TLink link;
        link.Start = shown.size();
        shown += plain(m.captured(4));
        link.End = shown.size();
        link.Class = m.captured(2);
        link.Title = plain(m.captured(3)).replace("&quot;", "\"");
        for (const QString& id : m.captured(1).split(QRegularExpression("[,+]"))) {
            link.Ids.push_back(id.toInt());
        }
        links.push_back(link);
        at = m.capturedEnd();
    }
    shown += plain(body.mid(at));
    return shown;
}

double Share(long part, long whole) {
    return whole ? 100.0 * double(part) / double(whole) : 0.0;
}

// lemma as two listed words, the first with its linking letters ("tegnsprog-s-tolk"), or empty.
QString ListedParts(const QString& lemma, const QHash<QString, int>& ids) {
    for (qsizetype i = 2; i + 2 <= lemma.size(); ++i) {
        const QString front = lemma.left(i);
        const QString last = lemma.mid(i);
        if (!ids.contains(last)) {
            continue;
        }
        for (const QString& first : {front, front.chopped(1), front + u'e'}) {
            if (first.size() >= 2 && ids.contains(first)) {
                return first +
                       (first == front                ? ""
                        : first.size() < front.size() ? "-" + front.right(1) + "-"
                                                      : "(-e)") +
                       " + " + last;
            }
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QStringLiteral(QUORVEL_SOURCE_DIR "/../shared/danish/ddt-dev.conllu");
    const std::size_t folds = argc > 2 ? std::size_t(std::max(2, std::atoi(argv[2]))) : 2;
    const bool showParts = argc > 3 && QByteArray(argv[3]) == "parts";
    const std::vector<TSentence> sentences = Read(path);
    const parts::TBaseForms forms(parts::TBaseForms::DefaultDictionary());

    long contentListed = 0, linkedPlain = 0, linked = 0, linkedRight = 0;
    long bfLinks = 0, bfFirst = 0, bfAmong = 0;
    long nounsUnlisted = 0, nounsCompound = 0, otherCompound = 0;
    QStringList wrongFirst, missed, sample, unsplit, listSizes, refused;
    for (std::size_t fold = 0; fold < folds; ++fold) {
        // The list: the gold base words of the content words of the other folds' sentences.
        QStringList words;
        QHash<QString, int> ids;
        for (std::size_t s = 0; s < sentences.size(); ++s) {
            if (s % folds == fold) {
                continue;
            }
            for (const TToken& t : sentences[s].Tokens) {
                const QString lemma = t.Lemma.toLower();
                if (Content(t.Pos) && !ids.contains(lemma)) {
                    words << lemma;
                    ids.insert(lemma, int(words.size()));
                }
            }
        }
        listSizes << QString::number(words.size());
        parts::TTrie trie(true, true);
        for (qsizetype i = 0; i < words.size(); ++i) {
            trie.Add(words[i], int32_t(i + 1));
        }
        trie.Build();
        for (std::size_t s = fold; s < sentences.size(); s += folds) {
            const TSentence& sentence = sentences[s];
            std::vector<TLink> links, plainLinks;
            const QString shown =
                Shown(parts::TTextUtils::ConvertToHtml(sentence.Text, trie, false, forms), links);
            Shown(parts::TTextUtils::ConvertToHtml(sentence.Text, trie, false), plainLinks);
            qsizetype at = 0;
            for (const TToken& t : sentence.Tokens) {
                const qsizetype start = shown.indexOf(t.Form, at);
                if (start < 0) {
                    continue;
                }
                at = start + t.Form.size();
                auto linkAt = [&](const std::vector<TLink>& in) -> const TLink* {
                    for (const TLink& l : in) {
                        if (l.Start == start && l.End == at) {
                            return &l;
                        }
                    }
                    return nullptr;
                };
                const TLink* link = linkAt(links);
                const QString lemma = t.Lemma.toLower();
                const bool listed = ids.contains(lemma);
                if (Content(t.Pos) && listed) {
                    ++contentListed;
                    linkedPlain += linkAt(plainLinks) != nullptr;
                    linked += link != nullptr;
                    linkedRight += link && link->Ids.contains(ids[lemma]);
                    if (!link) {
                        missed << t.Form + "/" + lemma;
                    }
                }
                if (link && link->Class == u"wh bf" && listed) {
                    ++bfLinks;
                    bfFirst += link->Ids.front() == ids[lemma];
                    bfAmong += link->Ids.contains(ids[lemma]);
                    if (link->Ids.front() != ids[lemma]) {
                        wrongFirst << t.Form + " -> " + link->Title + " (gold " + lemma + ")";
                    }
                }
                const bool compound = link && link->Class == u"wh cp";
                if (t.Pos == u"NOUN" && !listed) {
                    ++nounsUnlisted;
                    nounsCompound += compound;
                    if (!compound) {
                        unsplit << t.Form + "/" + lemma;
                        const QString parts = ListedParts(lemma, ids);
                        if (!parts.isEmpty()) {
                            refused << t.Form + "\t" + parts + "\t" + (link ? link->Title : "-");
                        }
                    }
                } else {
                    otherCompound += compound;
                }
                if (compound) {
                    sample << t.Form + "\t" + link->Title + "\t" + t.Pos + "\t" + lemma;
                }
            }
        }
    }
    std::printf("sentences %zu, %zu folds, lists of %s base words\n", sentences.size(), folds,
                qPrintable(listSizes.join(", ")));
    std::printf("content words whose base word is listed: %ld\n", contentListed);
    std::printf("  linked, plain page:          %6.2f %%\n", Share(linkedPlain, contentListed));
    std::printf("  linked, base forms+compounds: %6.2f %%\n", Share(linked, contentListed));
    std::printf("  linked with the gold base among the offered: %6.2f %%\n",
                Share(linkedRight, contentListed));
    std::printf("base-form links whose gold base is listed: %ld\n", bfLinks);
    std::printf("  first choice the gold base:  %6.2f %%\n", Share(bfFirst, bfLinks));
    std::printf("  gold base among the offered: %6.2f %%\n", Share(bfAmong, bfLinks));
    std::printf("nouns whose base word is not listed: %ld\n", nounsUnlisted);
    std::printf("  linked as compounds:         %6.2f %% (%ld)\n",
                Share(nounsCompound, nounsUnlisted), nounsCompound);
    std::printf("other words linked as compounds: %ld\n", otherCompound);
    std::printf("\nfirst choice not the gold base (%lld):\n", qlonglong(wrongFirst.size()));
    for (const QString& w : wrongFirst) {
        std::printf("  %s\n", qPrintable(w));
    }
    std::printf("\nlisted content words left plain (%lld):\n", qlonglong(missed.size()));
    for (const QString& w : missed) {
        std::printf("  %s\n", qPrintable(w));
    }
    std::printf("\nnouns not listed and not split (%lld):\n", qlonglong(unsplit.size()));
    for (const QString& w : unsplit) {
        std::printf("  %s\n", qPrintable(w));
    }
    if (showParts) {
        std::printf("\nunlisted nouns left plain whose base reads as listed parts (%lld):\n",
                    qlonglong(refused.size()));
        for (const QString& w : refused) {
            std::printf("  %s\n", qPrintable(w));
        }
    }
    std::printf("\ncompound links (word, parts, part of speech, gold base):\n");
    for (const QString& w : sample) {
        std::printf("  %s\n", qPrintable(w));
    }
    return 0;
}
