#include "forms/DarkPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "core/ColorScheme.h"

namespace qv {
namespace {

const QString kScriptName = QStringLiteral("dark-page");

// The words' text on their highlight stays above 4.5:1 and the highlight stands out from the
// page by more than 3:1; the keyboard's focus ring, dark navy on the light page, turns light,
// and the playing word's ring of a sentence, deep pink, turns light pink.
// Underline styles are left alone: they tell plain, base-form and compound words apart.
constexpr char kDarkSheet[] =
    ":root{color-scheme:dark}"
    "html{background-color:#181818}"
    "body{color:#e6e6e6}"
    "a.wh,a.wh:visited{background-color:#7d6600;color:#fff6c4}"
    "a.wh:focus-visible{outline-color:#9ecbff}"
    "a.wh.qvp{outline-color:#ff80ab}";

// Defines qvDarkPage(on) in the view's own script world and applies on. An adopted sheet comes
// after the page's own style in the cascade and is no node of the document.
QString Script(bool on) {
    const QString sheet =
        QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromLatin1(kDarkSheet)})
                              .toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    return QStringLiteral(
               "(function(){var s=new CSSStyleSheet();s.replaceSync(%1);"
               "window.qvDarkPage=function(on){var l=document.adoptedStyleSheets.filter("
               "function(x){return x!==s;});document.adoptedStyleSheets=on?l.concat([s]):l;"
               "return on;};window.qvDarkPage(%2);})();")
        .arg(sheet, on ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace

TDarkPage* TDarkPage::Follow(QWebEngineView* view, TColorScheme& scheme) {
    return new TDarkPage(view, scheme);
}

TDarkPage* TDarkPage::Follow(QWebEngineView* view) {
    return Follow(view, TColorScheme::Instance());
}

TDarkPage::TDarkPage(QWebEngineView* view, TColorScheme& scheme) : QObject(view), FView(view) {
    connect(&scheme, &TColorScheme::Changed, this, &TDarkPage::Apply);
    // A page whose document was made just before a change gets the change once it has loaded.
    connect(view->page(), &QWebEnginePage::loadFinished, this, [this] { Apply(FDark); });
    FDark = !scheme.IsDark();
    Apply(scheme.IsDark());
}

void TDarkPage::Apply(bool dark) {
    QWebEnginePage* page = FView->page();
    if (dark != FDark) {
        FDark = dark;
        QWebEngineScriptCollection& scripts = page->scripts();
        for (const QWebEngineScript& old : scripts.find(kScriptName)) {
            scripts.remove(old);
        }
        QWebEngineScript script;
        script.setName(kScriptName);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(Script(dark));
        scripts.insert(script);
        // What shows under the page while it loads.
        page->setBackgroundColor(dark ? kBackground : QColor(Qt::white));
    }
    page->runJavaScript(QStringLiteral("window.qvDarkPage&&window.qvDarkPage(%1)")
                            .arg(dark ? QStringLiteral("true") : QStringLiteral("false")),
                        QWebEngineScript::ApplicationWorld);
}

}  // namespace qv
