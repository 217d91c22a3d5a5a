// The conversion with base forms ("Bøjede former") beside the plain one, on the 5 M corpus with
// the 20 000-word list, with Debian's Danish dictionary: cold (a fresh dictionary whose lookups
// all go to Hunspell) and warm (every word looked up before), and the dictionary's load.
// With QUORVEL_BENCH_DANISH_TEXT set to a UTF-8 file of real Danish, that text repeated to 5 M
// units is converted too, against 20 000 roots of the dictionary; and base forms with compounds
// against base forms alone, in turns within one benchmark (the ratio is the figure), on the 5 M
// text and on its first 10 000 units.

#include <benchmark/benchmark.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "TextCorpus.h"
#include "parts/AhoCorasick.h"
#include "parts/BaseForms.h"
#include "parts/Compounds.h"
#include "parts/TextUtils.h"

namespace {

constexpr qsizetype kTextUnits = 5'000'000;

struct TCase {
    QString Text;
    std::unique_ptr<parts::TTrie> Trie;
};

using bench::MakeTrie;

const TCase& Corpus() {
    static const TCase corpus = [] {
        const bench::TCorpus c;
        return TCase{c.Text(kTextUnits), MakeTrie(c.Words(20000))};
    }();
    return corpus;
}

// Real Danish text repeated to 5 M units, and every 7th plain lower-case root of the
// dictionary until 20 000; empty without the text.
const TCase& Danish() {
    static const TCase danish = [] {
        QFile file(qEnvironmentVariable("QUORVEL_BENCH_DANISH_TEXT"));
        QFile dic(parts::TBaseForms::DefaultDictionary() + ".dic");
        if (!file.open(QIODevice::ReadOnly) || !dic.open(QIODevice::ReadOnly)) {
            return TCase{};
        }
        const QString once = QString::fromUtf8(file.readAll());
        QString text;
        while (!once.isEmpty() && text.size() < kTextUnits) {
            text += once + u'\n';
        }
        text.truncate(kTextUnits);
        QStringList words;
        int line = 0;
        while (!dic.atEnd() && words.size() < 20000) {
            const QString root = QString::fromUtf8(dic.readLine()).section(u'/', 0, 0).trimmed();
            if (line++ % 7 == 0 && root.size() > 1 &&
                std::all_of(root.begin(), root.end(), [](QChar c) { return c.isLower(); })) {
                words << root;
            }
        }
        return TCase{text, MakeTrie(words)};
    }();
    return danish;
}

const parts::TBaseForms& WarmForms() {
    static const parts::TBaseForms forms(parts::TBaseForms::DefaultDictionary());
    return forms;
}

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

enum class TMode { Plain, Cold, Warm };

void Convert(benchmark::State& state, const TCase& c, TMode mode) {
    if (c.Text.isEmpty()) {
        state.SkipWithError("QUORVEL_BENCH_DANISH_TEXT is not set");
        return;
    }
    double best = std::numeric_limits<double>::infinity();
    qsizetype baseFormLinks = 0;
    std::size_t lookedUp = 0;
    if (mode == TMode::Warm) {
        parts::TTextUtils::ConvertToHtml(c.Text, *c.Trie, true, WarmForms());
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<parts::TBaseForms> cold;
        if (mode == TMode::Cold) {
            cold = std::make_unique<parts::TBaseForms>(parts::TBaseForms::DefaultDictionary());
        }
        const parts::TBaseForms& forms = cold ? *cold : WarmForms();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QString html = mode == TMode::Plain
                           ? parts::TTextUtils::ConvertToHtml(c.Text, *c.Trie, true)
                           : parts::TTextUtils::ConvertToHtml(c.Text, *c.Trie, true, forms);
        benchmark::DoNotOptimize(html.constData());
        best = std::min(best, Ms(start));
        state.PauseTiming();
        baseFormLinks = html.count(QStringLiteral("class=\"wh bf\""));
        lookedUp = forms.CachedWords();
        html = QString();
        cold.reset();
        state.ResumeTiming();
    }
    state.counters["best_ms"] = best;
    state.counters["bf_links"] = double(baseFormLinks);
    if (mode == TMode::Cold) {
        state.counters["hunspell_lookups"] = double(lookedUp);
    }
}

void BM_Plain(benchmark::State& state) {
    Convert(state, Corpus(), TMode::Plain);
}
void BM_BaseFormsCold(benchmark::State& state) {
    Convert(state, Corpus(), TMode::Cold);
}
void BM_BaseFormsWarm(benchmark::State& state) {
    Convert(state, Corpus(), TMode::Warm);
}
void BM_DanishPlain(benchmark::State& state) {
    Convert(state, Danish(), TMode::Plain);
}
void BM_DanishBaseFormsCold(benchmark::State& state) {
    Convert(state, Danish(), TMode::Cold);
}
void BM_DanishBaseFormsWarm(benchmark::State& state) {
    Convert(state, Danish(), TMode::Warm);
}
BENCHMARK(BM_Plain)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaseFormsCold)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaseFormsWarm)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DanishPlain)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DanishBaseFormsCold)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DanishBaseFormsWarm)->Iterations(5)->Unit(benchmark::kMillisecond);

// Base forms with compounds against base forms alone: each round converts with both, cold (fresh
// dictionaries) or warm, and the counters give the best of each and their ratio.
void Compounds(benchmark::State& state, qsizetype units, bool cold) {
    const TCase& c = Danish();
    if (c.Text.isEmpty()) {
        state.SkipWithError("QUORVEL_BENCH_DANISH_TEXT is not set");
        return;
    }
    const QString text = c.Text.left(units);
    static const parts::TBaseForms warmAlone(parts::TBaseForms::DefaultDictionary(), false);
    static const parts::TBaseForms& warmBoth = WarmForms();
    if (!cold) {
        parts::TTextUtils::ConvertToHtml(text, *c.Trie, true, warmAlone);
        parts::TTextUtils::ConvertToHtml(text, *c.Trie, true, warmBoth);
    }
    double best[2] = {std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity()};
    qsizetype compoundLinks = 0;
    for (auto _ : state) {
        for (int withCompounds = 0; withCompounds < 2; ++withCompounds) {
            state.PauseTiming();
            std::unique_ptr<parts::TBaseForms> fresh;
            if (cold) {
                fresh = std::make_unique<parts::TBaseForms>(parts::TBaseForms::DefaultDictionary(),
                                                            withCompounds == 1);
            }
            const parts::TBaseForms& forms =
                fresh ? *fresh : (withCompounds ? warmBoth : warmAlone);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            QString html = parts::TTextUtils::ConvertToHtml(text, *c.Trie, true, forms);
            benchmark::DoNotOptimize(html.constData());
            best[withCompounds] = std::min(best[withCompounds], Ms(start));
            state.PauseTiming();
            if (withCompounds) {
                compoundLinks = html.count(QStringLiteral("class=\"wh cp\""));
            }
            html = QString();
            fresh.reset();
            state.ResumeTiming();
        }
    }
    state.counters["alone_ms"] = best[0];
    state.counters["compounds_ms"] = best[1];
    state.counters["ratio"] = best[1] / best[0];
    state.counters["cp_links"] = double(compoundLinks);
}

void BM_DanishCompoundsCold(benchmark::State& state) {
    Compounds(state, kTextUnits, true);
}
void BM_DanishCompoundsWarm(benchmark::State& state) {
    Compounds(state, kTextUnits, false);
}
void BM_Danish10KCompoundsCold(benchmark::State& state) {
    Compounds(state, 10'000, true);
}
BENCHMARK(BM_DanishCompoundsCold)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DanishCompoundsWarm)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Danish10KCompoundsCold)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LoadDictionary(benchmark::State& state) {
    std::size_t jointBytes = 0;
    for (auto _ : state) {
        parts::TBaseForms forms(parts::TBaseForms::DefaultDictionary(), state.range(0) == 1);
        jointBytes = forms.Compounds().Bytes();
        benchmark::DoNotOptimize(&forms);
    }
    state.counters["joint_table_kib"] = double(jointBytes) / 1024;
}
// 0: base forms alone, 1: with the compounds' joint table.
BENCHMARK(BM_LoadDictionary)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
