#pragma once

#include <QByteArray>
#include <QString>

namespace parts {
class TBaseForms;
class TTrie;
}  // namespace parts

namespace qv {

// The page that the text view shows for a text: made once per text as a template that holds
// the text size's placeholder, and turned into the engine's bytes at each size. Widget-free.
class TTextPage {
  public:
    TTextPage() = delete;

    // The longest text shown, in UTF-16 code units. The browser engine's renderer runs out of
    // memory on a page of 50 M (about ten million links) and dies; 10 M loads in about 12 s at
    // 1.8 GB. A longer text is cut at a line break or space before this and the page says so.
    static constexpr qsizetype kMaxShownUnits = 10000000;
    // Where a text longer than maxUnits is cut: after the last line break, or else the last
    // space, in its second half; never inside a surrogate pair. The text's length when it fits.
    static qsizetype ShownLength(const QString& text, qsizetype maxUnits = kMaxShownUnits);

    // The page of text with the words of trie marked, and their inflected forms and compounds
    // through baseForms when it is given; a cut text says so at the top, and a page without a
    // word to mark says why, naming serverUrl.
    static QString MakeTemplate(const QString& text, const parts::TTrie& trie,
                                const parts::TBaseForms* baseForms, const QString& serverUrl);

    // The page with its size placeholder replaced by size rounded half to even.
    static QString ApplyFontSize(const QString& template_, float size);
    // ApplyFontSize as UTF-8 bytes up to a zero byte, done on the bytes (the placeholder is
    // ASCII), which spares a copy of a large page. placeholders: how many the template held
    // before its first zero byte.
    static QByteArray PageBytes(const QString& template_, float size,
                                qsizetype* placeholders = nullptr);
    // Half to even, as the page and the labels show a size.
    static QString RoundedSize(float size);
};

}  // namespace qv
