/*
 * Builds the text view's HTML page for a text. ShownLength decides how much of an over-long text
 * is shown, and MakeTemplate converts that part with the trie's words marked. MakeTemplate also
 * puts a Danish notice at the top when the text was cut, and an explanation when the trie has no
 * words. ApplyFontSize and PageBytes then put the rounded size in place of every font-size
 * placeholder, so the same template serves each size.
 */
#include "forms/TextPage.h"

#include <QLocale>
#include <cmath>

#include "forms/NoWordsNotice.h"
#include "parts/TextUtils.h"

namespace qv {
namespace {

// Searched for as UTF-8 bytes by PageBytes, which works because the marker is pure ASCII.
const QString kFontSizePlaceholder = QStringLiteral("$$QUORVEL_FONT_SIZE$$");

}  // namespace

qsizetype TTextPage::ShownLength(const QString& text, qsizetype maxUnits) {
    if (text.size() <= maxUnits) {
        return text.size();
    }
    // lastIndexOf returns -1 when nothing is found, so cut becomes 0 and fails the half test. For
    // example, with maxUnits 10, a line break at index 3 gives cut 4, which is at most 5, so a
    // space is tried instead; a space at index 7 gives cut 8, which is kept.
    qsizetype cut = text.lastIndexOf(u'\n', maxUnits - 1) + 1;
    if (cut <= maxUnits / 2) {
        cut = text.lastIndexOf(u' ', maxUnits - 1) + 1;
    }
    if (cut <= maxUnits / 2) {
        cut = maxUnits;
    }
    // Here cut lies in 1..maxUnits and the text is longer than maxUnits, so text[cut] always
    // exists.
    if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()) {
        --cut;
    }
    return cut;
}

QString TTextPage::MakeTemplate(const QString& text, const parts::TTrie& trie,
                                const parts::TBaseForms* baseForms, const QString& serverUrl) {
    const qsizetype shown = ShownLength(text);
    // Only a cut text is copied; a text that fits is converted as it stands.
    const QString part = shown < text.size() ? text.left(shown) : text;
    QString page = baseForms ? parts::TTextUtils::ConvertToHtml(part, trie, true, *baseForms)
                             : parts::TTextUtils::ConvertToHtml(part, trie, true);
    if (shown < text.size()) {
        // Told at the top of the page, in the text's size.
        const QLocale danish(QLocale::Danish);
        const QString notice =
            QStringLiteral(
                "<b id=\"qv-cut\">Teksten er for lang til at blive vist hel: her vises "
                "de første %1 af %2 tegn.</b><br/><br/>")
                .arg(danish.toString(shown), danish.toString(text.size()));
        const qsizetype body = page.indexOf(QStringLiteral("<body>"));
        // Goes right after the six characters of "<body>", or at the very start when the page has
        // no such tag; Danish grouping shows 10000000 as "10.000.000".
        page.insert(body < 0 ? 0 : body + 6, notice);
    }
    if (trie.WordCount() == 0) {
        // Nothing can be marked: say why rather than show a page without a single mark.
        TNoWordsNotice::InsertInto(page, serverUrl);
    }
    return page;
}

QString TTextPage::RoundedSize(float size) {
    // nearbyint in the default rounding mode gives 12.5 → "12" and 13.5 → "14".
    return QString::number(static_cast<qint64>(std::nearbyint(static_cast<double>(size))));
}

QString TTextPage::ApplyFontSize(const QString& template_, float size) {
    QString page = template_;
    return page.replace(kFontSizePlaceholder, RoundedSize(size));
}

QByteArray TTextPage::PageBytes(const QString& template_, float size, qsizetype* placeholders) {
    QByteArray bytes = template_.toUtf8();
    // Everything from the first zero byte on is dropped, so both the count and the replacements
    // stop there.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    const QByteArray placeholder = kFontSizePlaceholder.toUtf8();
    if (placeholders) {
        *placeholders = bytes.count(placeholder);
    }
    return bytes.replace(placeholder, RoundedSize(size).toUtf8());
}

}  // namespace qv
