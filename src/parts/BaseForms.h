#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Hunspell;

namespace parts {

// The base forms of words ("butikken" -> "butik", "gik" -> "gå") from a Hunspell dictionary.
// Each distinct word is looked up once: a dictionary lookup costs tens of microseconds, a
// repeated word only a hash lookup. Thread-safe; Hunspell itself is not, so lookups take turns.
class TBaseForms {
  public:
    // The Danish dictionary of Debian's hunspell-da, as a path without ".aff" and ".dic".
    static QString DefaultDictionary();

    // Loads dictionary + ".aff" and dictionary + ".dic" (a few hundred milliseconds). Raises
    // std::runtime_error when either file cannot be read or the dictionary is not in UTF-8.
    explicit TBaseForms(const QString& dictionary);
    ~TBaseForms();
    TBaseForms(const TBaseForms&) = delete;
    TBaseForms& operator=(const TBaseForms&) = delete;

    // Both files of dictionary can be opened for reading.
    static bool Available(const QString& dictionary);

    // The base forms of word as written, in the dictionary's order; empty for a word it does
    // not know. The reference stays valid while this object lives.
    const std::vector<QString>& Stems(QStringView word) const;
    // How many distinct words have been looked up so far.
    std::size_t CachedWords() const;

  private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const noexcept {
            return std::hash<std::u16string_view>()(s);
        }
    };

    std::unique_ptr<Hunspell> FHunspell;
    mutable std::mutex FMutex;
    mutable std::unordered_map<std::u16string, std::vector<QString>, THash, std::equal_to<>> FCache;
};

}  // namespace parts
