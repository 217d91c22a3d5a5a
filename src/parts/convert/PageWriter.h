#pragma once

#include <QString>
#include <vector>

#include "parts/AhoCorasick.h"
#include "parts/convert/BaseFormLinks.h"
#include "parts/convert/Finds.h"

namespace parts::convert {

// text with "&", "<" and ">" as "&amp;", "&lt;" and "&gt;".
QString Escaped(const QString& text);

// The page: text (escaped first when escape is set) with the default link around each of links
// (left to right, each reading as its word: no markup and no line break in it), its CR LF pairs
// and remaining LFs as "<br/>", inside the page frame when frame is set. With formLinks, a link
// whose Word is trie.WordCount() + k is the base-form or compound link of (*formLinks)[k], and
// the frame's style sheet has the rules for such links when there is one.
QString WritePage(const QString& text, const std::vector<TFound>& links, const TTrie& trie,
                  bool escape, bool frame, const std::vector<TFormLink>* formLinks = nullptr);

}  // namespace parts::convert
