#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

namespace quorvel::fuzz {

// Gets a link's word id, its shown text, where that starts in the text and the text; returns
// what is wrong with it, or an empty text.
using TLinkCheck =
    std::function<QString(int32_t id, QStringView occurrence, qsizetype pos, QStringView text)>;

// What is wrong with page as the highlighted page of text, or an empty text: with frame, the
// page frame around the body; in the body only default links (each closed, none inside another,
// no line break inside one, each passing linkCheck), "<br/>" and the three entities; every "&",
// "<" and ">" of the text escaped; and the body, its markup stripped, its entities decoded and
// its line breaks read as LF, giving back the text with its CR LF pairs as LF.
QString PageFaults(const QString& page, const QString& text, bool frame,
                   const TLinkCheck& linkCheck);

}  // namespace quorvel::fuzz
