#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Hunspell;

namespace parts {

class TCompounds;

// The base forms of words ("butikken" -> "butik", "gik" -> "gå") from a Hunspell dictionary,
// with the dictionary's compound joints (TCompounds) read from the same files.
// Each distinct word is looked up once: a dictionary lookup costs tens of microseconds, a
// repeated word only a hash lookup. Thread-safe; Hunspell itself is not, so lookups take turns.
class TBaseForms {
  public:
    // The Danish dictionary of Debian's hunspell-da, as a path without ".aff" and ".dic".
    static QString DefaultDictionary();

    // Loads dictionary + ".aff" and dictionary + ".dic" (a few hundred milliseconds), and with
    // compounds the joint flags of the .dic (without, no word splits: the benchmarks' reference).
    // Raises std::runtime_error when either file cannot be read or the dictionary is not in UTF-8.
    explicit TBaseForms(const QString& dictionary, bool compounds = true);
    ~TBaseForms();
    TBaseForms(const TBaseForms&) = delete;
    TBaseForms& operator=(const TBaseForms&) = delete;

    // Both files of dictionary can be opened for reading.
    static bool Available(const QString& dictionary);

    // How a base word was read from a form, as far as the dictionary's tags tell.
    enum class TReading : uint8_t {
        VerbalNoun,  // "vejen" as the weighing
        Imperative,
        Entry,       // the form is the entry itself
        ListedForm,  // a form the dictionary lists with its base, without a tag ("morgner")
        VerbForm,    // present, past, participle, passive
        NounOrAdjectiveForm,
        IrregularPlural,
    };
    // What the dictionary makes of one spelling.
    struct TWord {
        // The base words, the likely reading first: a noun's or adjective's ending before a
        // verb's, an imperative or a verbal noun last; an irregular plural's singular ("hænder"
        // -> "hånd") before the rest. Readings of a compound that Hunspell builds itself are
        // given as the compound's own base ("kulturkrigen" -> "kulturkrig"), never as the last
        // part's base alone.
        std::vector<QString> Bases;
        std::vector<TReading> Readings;  // of each base
        // The last parts ("krigen") of the compounds Hunspell builds of the word, lower-case.
        std::vector<QString> LastParts;
        // Some reading of the word is an entry of the dictionary, not a compound it builds.
        bool Listed = false;
        // Some reading is a verb form.
        bool Verb = false;
    };
    // word as written; empty bases for a word the dictionary does not know. The reference stays
    // valid while this object lives.
    const TWord& Lookup(QStringView word) const;
    const std::vector<QString>& Bases(QStringView word) const { return Lookup(word).Bases; }
    // The plurals whose singular the dictionary does not give ("børn", "hænder").
    static std::vector<QString> IrregularPlurals();
    static bool IsIrregularPlural(QStringView lowered);
    // word has been looked up before (its Lookup costs no dictionary lookup).
    bool Known(QStringView word) const;
    // How many distinct words have been looked up so far.
    std::size_t CachedWords() const;

    // The joints of the dictionary's words as first parts of compounds.
    const TCompounds& Compounds() const { return *FCompounds; }

  private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const noexcept {
            return std::hash<std::u16string_view>()(s);
        }
    };

    std::unique_ptr<Hunspell> FHunspell;
    std::unique_ptr<TCompounds> FCompounds;
    mutable std::mutex FMutex;
    mutable std::unordered_map<std::u16string, TWord, THash, std::equal_to<>> FCache;
};

}  // namespace parts
