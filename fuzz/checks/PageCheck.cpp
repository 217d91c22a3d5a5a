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

// Where decoded and expected first differ, shown with some context.
QString Difference(const QString& decoded, const QString& expected) {
    qsizetype i = 0;
    while (i < decoded.size() && i < expected.size() && decoded[i] == expected[i]) {
        ++i;
    }
    return QString("stripped page differs from the text at %1: page \"%2\", text \"%3\"")
        .arg(i)
        .arg(decoded.mid(i, 20), expected.mid(i, 20));
}

}  // namespace

QString PageFaults(const QString& page, const QString& text, bool frame,
                   const TLinkCheck& linkCheck) {
    QStringView body(page);
    if (frame) {
        if (!body.startsWith(Piece(kPagePrefix)) || !body.endsWith(Piece(kPageSuffix)) ||
            body.size() < Len(kPagePrefix) + Len(kPageSuffix)) {
            return "the page frame is missing";
        }
        body = body.mid(Len(kPagePrefix), body.size() - Len(kPagePrefix) - Len(kPageSuffix));
    }
    struct TLink {
        int32_t Id;
        qsizetype Start;
        qsizetype Length;
    };
    std::vector<TLink> links;
    QString decoded;
    bool inLink = false;
    int32_t linkId = 0;
    qsizetype linkStart = 0;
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
                decoded += u'&';
                i += Len(kAmp);
            } else if (rest.startsWith(Piece(kLt))) {
                decoded += u'<';
                i += Len(kLt);
            } else if (rest.startsWith(Piece(kGt))) {
                decoded += u'>';
                i += Len(kGt);
            } else {
                return QString("an unescaped \"&\" at %1").arg(i);
            }
        } else {
            decoded += c;
            ++i;
        }
    }
    if (inLink) {
        return "a link is not closed at the end";
    }
    // A link may end between the CR and the LF of a pair, which then shows as the same break.
    const auto lineBreaksAsLf = [](QString s) {
        return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    const QString expected = lineBreaksAsLf(text);
    const QString shown = lineBreaksAsLf(decoded);
    if (shown != expected) {
        return Difference(shown, expected);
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
