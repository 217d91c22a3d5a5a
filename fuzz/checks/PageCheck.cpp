#include "PageCheck.h"

#include <vector>

#include "parts/convert/PageFormat.h"

namespace quorvel::fuzz {
namespace {

using namespace parts::convert;

template <std::size_t N>
QStringView Piece(const char16_t (&piece)[N]) {
    return QStringView(piece, Len(piece));
}

// The page's text: its units, each line break as -1.
using TShown = std::vector<int>;

// Some units from start: printable ASCII as it is, a line break as "<br/>", others as "\\u" and
// four hex digits.
QString Excerpt(const TShown& shown, std::size_t start) {
    QString out;
    for (std::size_t i = start; i < shown.size() && i < start + 20; ++i) {
        out += shown[i] < 0 ? QStringLiteral("<br/>")
               : shown[i] >= 0x20 && shown[i] < 0x7F
                   ? QString(QChar(shown[i]))
                   : QString("\\u%1").arg(shown[i], 4, 16, QLatin1Char('0'));
    }
    return out;
}

// Where the page's text first differs from text, with some context, or an empty text. A line
// break stands for a CR LF pair or an LF of the text (the pair where there is one; its CR may
// also end a link, the break then standing for the LF alone).
QString Difference(const TShown& page, QStringView text) {
    TShown expected;
    std::size_t i = 0;
    qsizetype j = 0;
    for (; i < page.size() && j < text.size(); ++i) {
        if (page[i] < 0 && text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n') {
            j += 2;
        } else if (page[i] == (text[j] == u'\n' ? -1 : text[j].unicode())) {
            ++j;
        } else {
            break;
        }
        expected.push_back(page[i]);
    }
    if (i == page.size() && j == text.size()) {
        return {};
    }
    for (; j < text.size() && expected.size() < i + 20; ++j) {
        expected.push_back(text[j] == u'\n' ? -1 : text[j].unicode());
    }
    return QString("stripped page differs from the text at %1: page \"%2\", text \"%3\"")
        .arg(i)
        .arg(Excerpt(page, i), Excerpt(expected, i));
}

}  // namespace

QString PageFaults(const QString& page, const QString& text, bool frame,
                   const TLinkCheck& linkCheck) {
    QStringView body(page);
    if (frame) {
        // The plain page's head: without base forms there is no rule between its two parts.
        const QString prefix = Piece(kPageHead).toString() + Piece(kPageHeadEnd).toString();
        if (!body.startsWith(prefix) || !body.endsWith(Piece(kPageSuffix)) ||
            body.size() < prefix.size() + Len(kPageSuffix)) {
            return "the page frame is missing";
        }
        body = body.mid(prefix.size(), body.size() - prefix.size() - Len(kPageSuffix));
    }
    struct TLink {
        int32_t Id;
        qsizetype Start;
        qsizetype Length;
    };
    std::vector<TLink> links;
    QString decoded;  // the page's text, its line breaks as LF
    TShown shown;     // the page as shown
    bool inLink = false;
    int32_t linkId = 0;
    qsizetype linkStart = 0;
    const auto put = [&](char16_t unit) {
        decoded += QChar(unit);
        shown.push_back(unit);
    };
    qsizetype i = 0;
    while (i < body.size()) {
        const QStringView rest = body.mid(i);
        const QChar c = body[i];
        if (c == u'<') {
            if (rest.startsWith(Piece(kLineBreak))) {
                if (inLink) {
                    return QString("a line break inside a link at %1").arg(i);
                }
                decoded += u'\n';
                shown.push_back(-1);
                i += Len(kLineBreak);
            } else if (rest.startsWith(Piece(kLinkOpen))) {
                if (inLink) {
                    return QString("a link inside a link at %1").arg(i);
                }
                const qsizetype idStart = i + Len(kLinkOpen);
                const qsizetype idEnd = body.indexOf(Piece(kLinkMid), idStart);
                bool ok = false;
                linkId = idEnd < 0 ? 0 : body.mid(idStart, idEnd - idStart).toInt(&ok);
                if (!ok) {
                    return QString("a link without a word id at %1").arg(i);
                }
                inLink = true;
                linkStart = decoded.size();
                i = idEnd + Len(kLinkMid);
            } else if (rest.startsWith(Piece(kLinkClose))) {
                if (!inLink) {
                    return QString("a link closed that was not open at %1").arg(i);
                }
                if (decoded.size() == linkStart) {
                    return QString("an empty link at %1").arg(i);
                }
                links.push_back({linkId, linkStart, decoded.size() - linkStart});
                inLink = false;
                i += Len(kLinkClose);
            } else {
                return QString("an unescaped \"<\" or unknown markup at %1").arg(i);
            }
        } else if (c == u'>') {
            return QString("an unescaped \">\" at %1").arg(i);
        } else if (c == u'&') {
            if (rest.startsWith(Piece(kAmp))) {
                put(u'&');
                i += Len(kAmp);
            } else if (rest.startsWith(Piece(kLt))) {
                put(u'<');
                i += Len(kLt);
            } else if (rest.startsWith(Piece(kGt))) {
                put(u'>');
                i += Len(kGt);
            } else {
                return QString("an unescaped \"&\" at %1").arg(i);
            }
        } else {
            put(c.unicode());
            ++i;
        }
    }
    if (inLink) {
        return "a link is not closed at the end";
    }
    if (const QString difference = Difference(shown, text); !difference.isEmpty()) {
        return difference;
    }
    for (const TLink& link : links) {
        const QString fault = linkCheck(link.Id, QStringView(decoded).mid(link.Start, link.Length),
                                        link.Start, decoded);
        if (!fault.isEmpty()) {
            return QString("the link of \"%1\" at %2 of the text: %3")
                .arg(decoded.mid(link.Start, link.Length))
                .arg(link.Start)
                .arg(fault);
        }
    }
    return {};
}

}  // namespace quorvel::fuzz
