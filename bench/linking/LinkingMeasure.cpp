// How well the page links real Danish: a stand-in list made of the gold base words of the content
// words (nouns, verbs, adjectives, adverbs) of every other sentence of a CoNLL-U file, and the
// other sentences converted with base forms and compounds. Prints the shares that docs/linking.md
// reports and a sample of the compound links to check by hand.
//   linking_measure [file.conllu] [sample size]   (default: ../shared/danish/ddt-dev.conllu, 60)

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "parts/AhoCorasick.h"
#include "parts/BaseForms.h"
#include "parts/TextUtils.h"

namespace {

// One CoNLL-U word line: its form, lemma and universal part-of-speech tag, columns 2 to 4.
struct TToken {
    QString Form;
    QString Lemma;
    QString Pos;
};
struct TSentence {
    QString Text;
    std::vector<TToken> Tokens;
};

// Each '# text = ' comment gives a sentence its text and a blank line ends the sentence; sentences
// without tokens are dropped, and an unreadable file ends the process with status 2.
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
            // Nine characters is the length of the '# text = ' prefix.
            current.Text = line.mid(9);
        } else if (line.isEmpty()) {
            if (!current.Tokens.empty()) {
                sentences.push_back(std::move(current));
            }
            // Reset after the move, so the next sentence starts empty.
            current = {};
        } else if (!line.startsWith(u'#')) {
            const QStringList f = line.split(u'\t');
            // Ids with '-' are multiword ranges and ids with '.' empty nodes; only plain numbered
            // word lines become tokens.
            if (f.size() >= 4 && !f[0].contains(u'-') && !f[0].contains(u'.')) {
                current.Tokens.push_back({f[1], f[2], f[3]});
            }
        }
    }
    // A file that ends without a blank line still yields its last sentence.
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
    // Half-open offsets into the shown text: Start is the link text's first unit, End one past its
    // last.
    qsizetype Start;
    qsizetype End;
    QString Class;
    QList<int> Ids;
    QString Title;
};

// The shown text of a page body and its links.
QString Shown(const QString& body, std::vector<TLink>& links) {
    // Captures 1: ids separated by ',' or '+', 2: the class, 3: an optional title, 4: the link
    // text, which holds no tag.
    static const QRegularExpression tag(
        "<a href=\"file:///([0-9,+]+)\" class=\"([a-z ]+)\"(?: title=\"([^\"]*)\")?>([^<]*)</a>");
    QString shown;
    qsizetype at = 0;
    // &amp; is replaced last, so '&amp;lt;' in the page ends as the text '&lt;' instead of '<'.
    auto plain = [](QString s) {
        return s.replace("<br/>", "\n")
            .replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&amp;", "&");
    };
    for (auto it = tag.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        // Text before a link is unescaped before its Start is taken, so offsets count shown
        // characters: 'a &amp; b ' before a link puts Start at 6.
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

// Percentage of part in whole; 0 when whole is 0 instead of dividing by zero.
double Share(long part, long whole) {
    return whole ? 100.0 * double(part) / double(whole) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QStringLiteral(QUORVEL_SOURCE_DIR "/../shared/danish/ddt-dev.conllu");
    // A non-numeric argument gives 0 through atoi, so no compound links are sampled.
    const int sampleSize = argc > 2 ? std::atoi(argv[2]) : 60;
    const std::vector<TSentence> sentences = Read(path);

    // The list: the gold base words of the content words of the even sentences.
    QStringList words;
    // Each lower-cased lemma maps to its 1-based place in words, the id the trie gets, so a link's
    // ids can be checked against the gold lemma; even-indexed sentences build the list and only
    // odd ones are measured.
    QHash<QString, int> ids;
    for (std::size_t s = 0; s < sentences.size(); s += 2) {
        for (const TToken& t : sentences[s].Tokens) {
            const QString lemma = t.Lemma.toLower();
            if (Content(t.Pos) && !ids.contains(lemma)) {
                words << lemma;
                ids.insert(lemma, int(words.size()));
            }
        }
    }
    parts::TTrie trie(true, true);
    for (qsizetype i = 0; i < words.size(); ++i) {
        trie.Add(words[i], int32_t(i + 1));
    }
    trie.Build();
    const parts::TBaseForms forms(parts::TBaseForms::DefaultDictionary());

    long contentListed = 0, linkedPlain = 0, linked = 0, linkedRight = 0;
    long bfLinks = 0, bfFirst = 0, bfAmong = 0;
    long nounsUnlisted = 0, nounsCompound = 0, otherCompound = 0;
    QStringList wrongFirst, missed, sample, unsplit;
    QSet<QString> sampled;
    for (std::size_t s = 1; s < sentences.size(); s += 2) {
        const TSentence& sentence = sentences[s];
        std::vector<TLink> links, plainLinks;
        // Each measured sentence is converted twice, with base forms and plainly, so both link
        // rates come from the same text and tokens.
        const QString shown =
            Shown(parts::TTextUtils::ConvertToHtml(sentence.Text, trie, false, forms), links);
        Shown(parts::TTextUtils::ConvertToHtml(sentence.Text, trie, false), plainLinks);
        // Tokens are located left to right, each search starting after the previous match, so a
        // repeated form maps to its next occurrence; a form not found is skipped and leaves the
        // position unchanged.
        qsizetype at = 0;
        for (const TToken& t : sentence.Tokens) {
            const qsizetype start = shown.indexOf(t.Form, at);
            if (start < 0) {
                continue;
            }
            at = start + t.Form.size();
            // A token counts as linked only when a link covers exactly its span; a phrase link
            // over several tokens, or one over part of a token, matches none of them.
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
            // Only content words whose lemma is listed enter the link rates; linkedRight also
            // needs the gold id among the link's ids.
            if (Content(t.Pos) && listed) {
                ++contentListed;
                linkedPlain += linkAt(plainLinks) != nullptr;
                linked += link != nullptr;
                linkedRight += link && link->Ids.contains(ids[lemma]);
                if (!link) {
                    missed << t.Form + "/" + lemma;
                }
            }
            // A base-form link's first id is taken as its first choice and all its ids as the
            // offered set.
            if (link && link->Class == u"wh bf" && listed) {
                ++bfLinks;
                bfFirst += link->Ids.front() == ids[lemma];
                bfAmong += link->Ids.contains(ids[lemma]);
                if (link->Ids.front() != ids[lemma]) {
                    wrongFirst << t.Form + " -> " + link->Title + " (gold " + lemma + ")";
                }
            }
            const bool compound = link && link->Class == u"wh cp";
            // Unlisted nouns are where compound links are wanted; every other compound link,
            // listed words included, is counted apart.
            if (t.Pos == u"NOUN" && !listed) {
                ++nounsUnlisted;
                nounsCompound += compound;
                if (!compound) {
                    unsplit << t.Form + "/" + lemma;
                }
            } else {
                otherCompound += compound;
            }
            // At most sampleSize compound links, one per lower-cased form, in the order they are
            // met.
            if (compound && !sampled.contains(t.Form.toLower()) && sample.size() < sampleSize) {
                sampled.insert(t.Form.toLower());
                sample << t.Form + "\t" + link->Title + "\t" + t.Pos + "\t" + lemma;
            }
        }
    }
    // Every wrong first choice, missed word and unsplit noun is printed in full; only the compound
    // links are a sample.
    std::printf("sentences %zu, list of %lld base words\n", sentences.size(),
                qlonglong(words.size()));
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
    std::printf("\ncompound links (word, parts, part of speech, gold base):\n");
    for (const QString& w : sample) {
        std::printf("  %s\n", qPrintable(w));
    }
    return 0;
}
