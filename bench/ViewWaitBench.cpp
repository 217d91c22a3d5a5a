// The reader's whole wait for a long text: from the text view's Init (the conversion included)
// until the web view has loaded the page, next to the conversion alone, on the bench corpus
// (a 5 M text, 20 000 words): what share of the wait the conversion is. Needs a display (an Xvfb of
// your own will do):
//   QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu DISPLAY=:51
//   ViewWaitBench [rounds]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TextCorpus.h"
#include "core/Kernel.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "parts/TextUtils.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The word list as the server sends it, as the local copy a kernel reads when the server is
// unreachable.
bool WriteWordList(const QString& folder, const QStringList& words) {
    QStringList items;
    for (qsizetype i = 0; i < words.size(); ++i) {
        items << QString("\"%1:%2\"").arg(i + 1).arg(words[i]);
    }
    QDir().mkpath(folder);
    QFile f(folder + "/velko_video.js");
    return f.open(QIODevice::WriteOnly) &&
           f.write(("SignWordArray=[" + items.join(",") + "];CallBackFromWordsFile();").toUtf8()) >
               0;
}

// Milliseconds from Init until the page is loaded in a shown view.
double WholeWait(const QString& text, const std::shared_ptr<qv::IKernel>& kernel) {
    QElapsedTimer clock;
    clock.start();
    qv::TFormView view;
    view.Init(text, kernel);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the view was not shown\n");
        std::exit(1);
    }
    while (view.WebBrowser()->IsBusy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

double Conversion(const QString& text, const parts::TTrie& trie) {
    QElapsedTimer clock;
    clock.start();
    const QString page = parts::TTextUtils::ConvertToHtml(text, trie, true);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return page.isEmpty() ? -1 : ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    const bench::TCorpus corpus;
    const QStringList& words = corpus.Words(20000);
    if (!WriteWordList(home.path() + "/.config/.quorvel", words)) {
        std::fprintf(stderr, "cannot write the word list\n");
        return 1;
    }
    QApplication app(argc, argv);
    // Nothing listens there: the kernel keeps the local copy.
    auto kernel = std::make_shared<qv::TKernel>("http://127.0.0.1:9");
    kernel->GetSignWordsManager()->WaitForTaskCompleted();
    const QString text = corpus.Text(5'000'000);
    parts::TTrie trie(true, true);
    for (qsizetype i = 0; i < words.size(); ++i) {
        trie.Add(words[i], int32_t(i + 1));
    }
    trie.Build();

    std::vector<double> waits;
    std::vector<double> conversions;
    for (int round = 0; round < rounds; ++round) {
        conversions.push_back(Conversion(text, trie));
        waits.push_back(WholeWait(text, kernel));
        std::printf("round %d: conversion %.1f ms, whole wait %.1f ms\n", round, conversions.back(),
                    waits.back());
        std::fflush(stdout);
    }
    const double conversion = Median(conversions);
    const double wait = Median(waits);
    std::printf("median: conversion %.1f ms, whole wait %.1f ms, conversion share %.1f %%\n",
                conversion, wait, 100 * conversion / wait);
    return 0;
}
