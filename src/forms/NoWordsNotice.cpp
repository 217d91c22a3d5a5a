/*
 * Builds the Danish notice that no words can be marked and puts it into a page just after the
 * opening body tag.
 */
#include "forms/NoWordsNotice.h"

namespace qv {

QString TNoWordsNotice::Html(const QString& serverUrl) {
    return QStringLiteral(
               "<b id=\"qv-no-words\">Ingen ord kan markeres, fordi ordlisten ikke kunne hentes "
               "fra serveren %1. Den hentes igen, næste gang Quorvel starter.</b><br/><br/>")
        .arg(serverUrl.toHtmlEscaped());
}

void TNoWordsNotice::InsertInto(QString& page, const QString& serverUrl) {
    const qsizetype body = page.indexOf(QStringLiteral("<body>"));
    // 6 is the length of "<body>", so the notice lands right after the tag. The search is
    // case-sensitive, so "<BODY>" counts as no tag and the notice goes at index 0.
    page.insert(body < 0 ? 0 : body + 6, Html(serverUrl));
}

}  // namespace qv
