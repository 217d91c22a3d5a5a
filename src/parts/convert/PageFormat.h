#pragma once

// The pieces of the page that the conversion writes around and between the user's text.

#include <QtGlobal>
#include <cstddef>

namespace parts::convert {

constexpr char16_t kPagePrefix[] =
    u"<head> <meta charset=\"utf-8\"><span class=\"txt\"><style>.wh {  background-color: yellow; "
    u"}.txt {  font-size: $$QUORVEL_FONT_SIZE$$%; font-family: Verdana, Arial, Helvetica, "
    u"sans-serif;}</style></head><body>";
constexpr char16_t kPageSuffix[] = u"</span></body>";

// A default link: kLinkOpen, the word id in decimal, kLinkMid, the occurrence, kLinkClose.
constexpr char16_t kLinkOpen[] = u"<a href=\"file:///";
constexpr char16_t kLinkMid[] = u"\" class=\"wh\">";
constexpr char16_t kLinkClose[] = u"</a>";

constexpr char16_t kLineBreak[] = u"<br/>";
constexpr char16_t kAmp[] = u"&amp;";
constexpr char16_t kLt[] = u"&lt;";
constexpr char16_t kGt[] = u"&gt;";

// The length of one of the pieces above, in code units.
template <std::size_t N>
constexpr qsizetype Len(const char16_t (&)[N]) {
    return qsizetype(N - 1);
}

}  // namespace parts::convert
