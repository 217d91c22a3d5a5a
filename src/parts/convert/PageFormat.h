#pragma once

// The pieces of the page that the conversion writes around and between the user's text.

#include <QtGlobal>
#include <cstddef>

namespace parts::convert {

// The page's prefix is kPageHead and kPageHeadEnd; with base-form links kBaseFormRule and
// kCompoundRule stand between them.
constexpr char16_t kPageHead[] =
    u"<head> <meta charset=\"utf-8\"><span class=\"txt\"><style>.wh {  background-color: yellow; "
    u"}";
constexpr char16_t kBaseFormRule[] = u".bf {  text-decoration: underline dotted; }";
constexpr char16_t kCompoundRule[] = u".cp {  text-decoration: underline dashed; }";
constexpr char16_t kPageHeadEnd[] =
    u".txt {  font-size: $$QUORVEL_FONT_SIZE$$%; font-family: Verdana, Arial, Helvetica, "
    u"sans-serif;}</style></head><body>";
constexpr char16_t kPageSuffix[] = u"</span></body>";

// A default link: kLinkOpen, the word id in decimal, kLinkMid, the occurrence, kLinkClose.
constexpr char16_t kLinkOpen[] = u"<a href=\"file:///";
constexpr char16_t kLinkMid[] = u"\" class=\"wh\">";
constexpr char16_t kLinkClose[] = u"</a>";
// A base-form link: kLinkOpen, the entries' ids joined by kBaseFormIdSeparator (the most likely
// first), kBaseFormMid, the base words joined by kBaseFormTitleSeparator and escaped,
// kBaseFormTitleEnd, the occurrence, kLinkClose. A compound's link: its parts' ids joined by
// kCompoundIdSeparator, kCompoundMid, the parts joined by kCompoundTitleSeparator, and so on.
constexpr char16_t kBaseFormMid[] = u"\" class=\"wh bf\" title=\"";
constexpr char16_t kCompoundMid[] = u"\" class=\"wh cp\" title=\"";
constexpr char16_t kBaseFormIdSeparator[] = u",";
constexpr char16_t kCompoundIdSeparator[] = u"+";
constexpr char16_t kBaseFormTitleSeparator[] = u", ";
constexpr char16_t kCompoundTitleSeparator[] = u" + ";
constexpr char16_t kBaseFormTitleEnd[] = u"\">";
constexpr char16_t kQuot[] = u"&quot;";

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
