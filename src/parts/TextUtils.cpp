/*
 * Both ConvertToHtml overloads find trie words in the raw text and sort the finds before anything
 * is written. Without a callback, PickLinks chooses the links and WritePage writes the text with
 * them. With a callback, Rewrite puts each callback result into the text, and WritePage gets that
 * text with no finds. The base-form overload takes the covered ranges before picking, so that its
 * form and compound links go only where no whole-word find lies.
 */
#include "parts/TextUtils.h"

#include "ServerConfig.h"
#include "parts/convert/BaseFormLinks.h"
#include "parts/convert/Finds.h"
#include "parts/convert/PageWriter.h"
#include "parts/convert/PickLinks.h"
#include "parts/convert/Rewrite.h"

namespace parts {

TTextUtils::TWordInText TTextUtils::TWordInText::Create(const QString& wordText, int32_t wordId,
                                                        int32_t wordPos0) {
    return TWordInText{wordText, wordId, wordPos0};
}

QString TTextUtils::ConvertToHtml(const QString& srcText, const TTrie& trie, bool addMetaAndBody,
                                  const TGenerateLocaleUrl& funcGenerateLocaleUrl) {
    std::vector<convert::TFound> finds = convert::FindWords(srcText, trie);
    convert::SortFinds(finds);
    if (!funcGenerateLocaleUrl) {
        convert::PickLinks(srcText, finds, trie);
        return convert::WritePage(srcText, finds, trie, true, addMetaAndBody);
    }
    const QString rewritten = convert::Rewrite(
        srcText, finds, trie, [&](int32_t word, int32_t pos, const QString& occurrence) {
            // WordId is filled from trie.WordData, not the word index, and the position comes from
            // Rewrite.
            return funcGenerateLocaleUrl(
                TWordInText::Create(trie.Word(word), trie.WordData(word), pos), occurrence);
        });
    return convert::WritePage(rewritten, {}, trie, false, addMetaAndBody);
}

QString TTextUtils::ConvertToHtml(const QString& srcText, const TTrie& trie, bool addMetaAndBody,
                                  const TBaseForms& baseForms) {
    std::vector<convert::TFound> finds = convert::FindWords(srcText, trie);
    convert::SortFinds(finds);
    // Taken from the sorted finds before PickLinks runs on them.
    const std::vector<convert::TRange> covered = convert::Covered(finds, trie);
    convert::PickLinks(srcText, finds, trie);
    std::vector<convert::TFormLink> words;
    convert::AddBaseFormLinks(srcText, covered, trie, baseForms, finds, words);
    return convert::WritePage(srcText, finds, trie, true, addMetaAndBody, &words);
}

namespace {
// A function-local static, set on first use; SetServerUrl replaces it through the returned
// reference, and all three URL methods read this one value.
QString& BaseUrl() {
    static QString url = QString::fromUtf8(qv::kServerUrl);
    return url;
}
}  // namespace

QString TTextUtils::GetUrlByLocalUrl(const QString& wordId) {
    return BaseUrl() + QStringLiteral("/video/") + wordId + QStringLiteral(".mp4");
}

QString TTextUtils::ServerUrl() {
    return BaseUrl();
}

void TTextUtils::SetServerUrl(const QString& serverUrl) {
    BaseUrl() = serverUrl;
}

}  // namespace parts
