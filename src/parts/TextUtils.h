#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "parts/AhoCorasick.h"
#include "parts/BaseForms.h"

namespace parts {

// Turns a plain text into the highlighted page of the text view, and forms video addresses.
class TTextUtils {
  public:
    TTextUtils() = delete;

    // One found word: the word as the trie stores it, its id, and its start in the escaped text.
    struct TWordInText {
        QString WordText;
        int32_t WordId = 0;
        int32_t WordPos0 = 0;
        static TWordInText Create(const QString& wordText, int32_t wordId, int32_t wordPos0);
    };

    // Gets the found word and the occurrence text; returns what stands in the page instead.
    using TGenerateLocaleUrl =
        std::function<QString(const TWordInText& word, const QString& occurrence)>;

    // The escaped text with one link per linked whole word (of overlapping finds, the one that
    // starts later; of finds at one start, the first after the list sort) and line breaks as
    // "<br/>"; with addMetaAndBody, inside the page frame whose font size is the placeholder
    // "$$QUORVEL_FONT_SIZE$$". Words are found in srcText itself, never inside the entities the
    // escape writes. Runs in time linear in the text plus the sort of the finds. trie must be
    // built; an error of funcGenerateLocaleUrl reaches the caller.
    static QString ConvertToHtml(const QString& srcText, const TTrie& trie, bool addMetaAndBody,
                                 const TGenerateLocaleUrl& funcGenerateLocaleUrl = {});
    // The same page with default links, and besides them a word that lies inside no whole-word
    // find and whose base forms (baseForms) are one-word entries of trie, letter case ignored,
    // linked to those entries: class "wh bf", href "file:///ID1,ID2" with the likeliest first,
    // title "BASE1, BASE2"; or else, a word that reads as a compound of such entries
    // ("skolebussen"): class "wh cp", href "file:///ID1+ID2" in reading order, title
    // "skole + bus". The frame's style sheet underlines the first dotted, the second dashed.
    static QString ConvertToHtml(const QString& srcText, const TTrie& trie, bool addMetaAndBody,
                                 const TBaseForms& baseForms);

    // The video address of a word id: server base address + "/video/" + wordId + ".mp4"; the id
    // is inserted unchecked.
    static QString GetUrlByLocalUrl(const QString& wordId);
    // The base address that GetUrlByLocalUrl uses: the build's server until set. A seam for
    // tests that serve videos themselves; main thread only.
    static void SetServerUrl(const QString& serverUrl);
    static QString ServerUrl();
};

}  // namespace parts
