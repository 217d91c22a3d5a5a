/*
 * Turns Hunspell's analyses of a spelling into ranked base forms and caches them per spelling. The
 * constructor checks that both files are readable and in UTF-8 before it builds Hunspell and the
 * compound joints. Lookup holds the mutex for the whole lookup. It reads each analysis's "pa:" and
 * "st:" fields, adds singulars from the irregular-plural table, and ranks readings with ReadingOf.
 * It then stores the result in FCache, which Known and CachedWords only read.
 */
#include "parts/BaseForms.h"

#include <hunspell.hxx>

#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "parts/Compounds.h"

namespace parts {

namespace {

const QString kAff = QStringLiteral(".aff");
const QString kDic = QStringLiteral(".dic");

bool Readable(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

// Plurals that hunspell-da keeps as entries of their own (their stem is the plural itself) or
// leads to a wrong verb ("tænder" -> "tænde"), with their singular.
struct TIrregular {
    const char16_t* Plural;
    const char16_t* Singular;
};
constexpr TIrregular kIrregular[] = {
    {u"børn", u"barn"},
    {u"mænd", u"mand"},
    {u"hænder", u"hånd"},
    {u"tænder", u"tand"},
    {u"brødre", u"bror"},
    {u"fødder", u"fod"},
    {u"bøger", u"bog"},
    {u"øjne", u"øje"},
    {u"køer", u"ko"},
    {u"fædre", u"far"},
    {u"mødre", u"mor"},
    {u"døtre", u"datter"},
    {u"tæer", u"tå"},
    {u"bønder", u"bonde"},
    {u"rødder", u"rod"},
    {u"nætter", u"nat"},
    {u"stænger", u"stang"},
    {u"ænder", u"and"},
    {u"klør", u"klo"},
    {u"kræfter", u"kraft"},
    {u"tænger", u"tang"},
    {u"skøder", u"skød"},
    {u"bøndergårde", u"bondegård"},
};

using TReading = TBaseForms::TReading;

// What a reading of word as base is, from its tags; the likelier readings have the higher values.
TReading ReadingOf(const std::string& analysis, const QString& word, const QString& base) {
    // The tags are tried in this order, so an analysis that carries several gets the reading of
    // the first tag found; one with both "+IMPERATIV" and "+NUTID" is Imperative.
    if (analysis.find("fl:79") != std::string::npos) {
        return TReading::VerbalNoun;
    }
    if (analysis.find("+IMPERATIV") != std::string::npos) {
        return TReading::Imperative;
    }
    static const char* const kNounOrAdjective[] = {
        "+BESTEMT_ENTAL",        "+PLUR_UBEK",  "+PLUR_BEK",  "+GENITIV",
        "+KONSONANT_FORDOBLING", "+KOMPARATIV", "+SUPERLATIV"};
    for (const char* tag : kNounOrAdjective) {
        if (analysis.find(tag) != std::string::npos) {
            return TReading::NounOrAdjectiveForm;
        }
    }
    static const char* const kVerb[] = {"+NUTID", "+DATID", "+PERF_PART", "+PASSIV",
                                        "+PRÆSENS_PART"};
    for (const char* tag : kVerb) {
        if (analysis.find(tag) != std::string::npos) {
            return TReading::VerbForm;
        }
    }
    // Forms without a tag: the entry itself, a verb's imperative ("hold") or present participle
    // ("gående"), or a form the dictionary lists with its base ("morgner").
    if (word.compare(base, Qt::CaseInsensitive) == 0) {
        return TReading::Entry;
    }
    if (word.endsWith(QStringLiteral("ende"), Qt::CaseInsensitive) ||
        (word.endsWith(u't') && base.endsWith(u'e'))) {
        return TReading::VerbForm;  // "gående", "lagt" of "lægge"
    }
    // A word one letter shorter than a base that is the word plus "e" reads as an imperative:
    // "hold" (4) of "holde" (5).
    if (base.size() == word.size() + 1 && base.endsWith(u'e') &&
        base.startsWith(word, Qt::CaseInsensitive)) {
        return TReading::Imperative;
    }
    // Any other untagged form whose base differs from it.
    return TReading::ListedForm;
}

// The value of field ("st:") in an analysis, or an empty text.
std::string Field(const std::string& analysis, std::string_view field) {
    // A match counts only at the start of the analysis or after a space or tab, so a longer field
    // name ending in the same letters is passed over. The value runs to the next space, tab or
    // end: "ab st:butik x:y" gives "butik".
    std::size_t at = 0;
    while ((at = analysis.find(field, at)) != std::string::npos) {
        if (at == 0 || analysis[at - 1] == ' ' || analysis[at - 1] == '\t') {
            const std::size_t start = at + field.size();
            std::size_t end = start;
            while (end < analysis.size() && analysis[end] != ' ' && analysis[end] != '\t') {
                ++end;
            }
            return analysis.substr(start, end - start);
        }
        // Skip the rejected match so the next search starts past it.
        at += field.size();
    }
    return {};
}

}  // namespace

QString TBaseForms::DefaultDictionary() {
    return QStringLiteral("/usr/share/hunspell/da_DK");
}

bool TBaseForms::Available(const QString& dictionary) {
    return Readable(dictionary + kAff) && Readable(dictionary + kDic);
}

TBaseForms::TBaseForms(const QString& dictionary, bool compounds) {
    // Hunspell reports a missing file only on stderr and then knows no word.
    if (!Available(dictionary)) {
        throw std::runtime_error(
            QString("Cannot read the dictionary %1.aff/.dic").arg(dictionary).toStdString());
    }
    FHunspell = std::make_unique<Hunspell>(QFile::encodeName(dictionary + kAff).constData(),
                                           QFile::encodeName(dictionary + kDic).constData());
    // Words are handed to Hunspell as UTF-8 and its stems are read back with fromStdString as
    // UTF-8, so any other encoding is refused.
    const QString encoding = QString::fromStdString(FHunspell->get_dict_encoding());
    if (encoding.compare("UTF-8", Qt::CaseInsensitive) != 0) {
        throw std::runtime_error(QString("The dictionary %1 is in %2, not UTF-8")
                                     .arg(dictionary, encoding)
                                     .toStdString());
    }
    // With compounds off, TCompounds gets an empty path; it then loads no words, and its Split
    // returns no parts.
    FCompounds = std::make_unique<TCompounds>(compounds ? dictionary + kDic : QString());
}

TBaseForms::~TBaseForms() = default;

// The comparison is exact and the table is lower-case, so the caller must lower-case the word
// first.
bool TBaseForms::IsIrregularPlural(QStringView lowered) {
    return std::any_of(std::begin(kIrregular), std::end(kIrregular),
                       [&](const TIrregular& i) { return lowered == QStringView(i.Plural); });
}

std::vector<QString> TBaseForms::IrregularPlurals() {
    std::vector<QString> plurals;
    for (const TIrregular& irregular : kIrregular) {
        plurals.push_back(QString::fromUtf16(irregular.Plural));
    }
    return plurals;
}

const TBaseForms::TWord& TBaseForms::Lookup(QStringView word) const {
    // The key only views the caller's text: the transparent hash and equal_to let find work
    // without a copy, and an owned string is made only on insertion.
    const std::u16string_view key(word.utf16(), std::size_t(word.size()));
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto cached = FCache.find(key);
    if (cached != FCache.end()) {
        return cached->second;
    }
    struct TFound {
        QString Base;
        TReading Reading;
    };
    std::vector<TFound> found;
    TWord result;
    const QString written = word.toString();
    for (const std::string& analysis : FHunspell->analyze(word.toUtf8().toStdString())) {
        // An analysis with a "pa:" field is a compound Hunspell builds. It adds a lower-cased last
        // part and at most a front-plus-stem base, and never sets Listed or Verb.
        const std::string lastPart = Field(analysis, "pa:");
        if (!lastPart.empty()) {
            // A compound Hunspell builds: its base is its front and its last part's base
            // ("kulturkrigen" -> "kulturkrig"), never the last part's base alone.
            const QString part = QString::fromStdString(lastPart).toLower();
            result.LastParts.push_back(part);
            const std::string stem = Field(analysis, "st:");
            // The part must be a proper, case-insensitive end of the written word: "kulturkrigen"
            // with part "krigen" and stem "krig" gives front "kultur" and base "kulturkrig".
            if (!stem.empty() && part.size() < written.size() &&
                QStringView(written).endsWith(part, Qt::CaseInsensitive)) {
                const QString front = written.first(written.size() - part.size()).toLower();
                const QString base = QString::fromStdString(stem);
                // The reading is judged from the last part against its stem, not from the whole
                // word.
                found.push_back({front + base, ReadingOf(analysis, part, base)});
            }
            continue;
        }
        const std::string stem = Field(analysis, "st:");
        if (stem.empty()) {
            continue;
        }
        result.Listed = true;
        const QString base = QString::fromStdString(stem);
        // Also at the end of a compound the dictionary lists whole ("forretningsmænd" ->
        // "forretningsmand", "skolebørn" -> "skolebarn").
        for (const TIrregular& irregular : kIrregular) {
            const QStringView plural(irregular.Plural);
            // The plural must be the whole base or follow at least two letters. "skolebørn" (9)
            // ends in "børn" (4) and 9 >= 6, so it gives "skole" + "barn"; a 5-letter base ending
            // in "børn" is skipped.
            if (base.endsWith(plural, Qt::CaseInsensitive) &&
                (base.size() == plural.size() || base.size() >= plural.size() + 2)) {
                found.push_back({base.first(base.size() - plural.size()) +
                                     QString::fromUtf16(irregular.Singular),
                                 TReading::IrregularPlural});
            }
        }
        // The dictionary's own reading is kept as well, after any irregular singular.
        found.push_back({base, ReadingOf(analysis, written, base)});
        result.Verb = result.Verb || found.back().Reading == TReading::VerbForm;
    }
    // Higher enum values come first, so an irregular plural's singular leads and a verbal noun
    // comes last. The sort is stable, so equal readings keep Hunspell's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const TFound& a, const TFound& b) { return a.Reading > b.Reading; });
    for (TFound& f : found) {
        // A base found twice keeps only its first, highest reading, so Bases and Readings stay
        // parallel.
        if (std::find(result.Bases.begin(), result.Bases.end(), f.Base) == result.Bases.end()) {
            result.Bases.push_back(std::move(f.Base));
            result.Readings.push_back(f.Reading);
        }
    }
    // The insertion happens under the same lock as the failed find. unordered_map keeps element
    // references valid across rehashing, so the returned reference lasts as long as the object.
    return FCache.emplace(std::u16string(key), std::move(result)).first->second;
}

// Only asks the cache; it never calls Hunspell.
bool TBaseForms::Known(QStringView word) const {
    const std::u16string_view key(word.utf16(), std::size_t(word.size()));
    const std::lock_guard<std::mutex> lock(FMutex);
    return FCache.find(key) != FCache.end();
}

std::size_t TBaseForms::CachedWords() const {
    const std::lock_guard<std::mutex> lock(FMutex);
    return FCache.size();
}

}  // namespace parts
