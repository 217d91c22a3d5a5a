// Benchmarks of the word trie and the text-to-HTML conversion on a synthetic Danish-like corpus.
//   TextBench --write-corpus DIR   writes text5m.txt, words5000.txt and words20000.txt (UTF-8)
//                                  for the reference script, then exits.
//   TextBench [benchmark flags]    runs the benchmarks.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>

#include "TextCorpus.h"
#include "parts/AhoCorasick.h"
#include "parts/TextUtils.h"

namespace {

// Length in UTF-16 code units, not characters or bytes; the 5 M text at this length is also what
// --write-corpus saves as text5m.txt.
constexpr qsizetype kTextUnits = 5'000'000;
constexpr qsizetype kLargeTextUnits = 50'000'000;

// One corpus for the whole process: the function-local static builds the vocabulary and lists
// once, on first use, and every benchmark and WriteCorpus reads that same instance.
const bench::TCorpus& Corpus() {
    static const bench::TCorpus corpus;
    return corpus;
}

// Built on the first call and kept; TCorpus::Text seeds its generator from the length, so this is
// the same string on every run.
const QString& Text5M() {
    static const QString text = Corpus().Text(kTextUnits);
    return text;
}

// Only the 50 M benchmarks call this, so the large text is generated only when one of them runs.
const QString& Text50M() {
    static const QString text = Corpus().Text(kLargeTextUnits);
    return text;
}

using bench::MakeTrie;

// Both tries are built together on the first call, whichever size is asked for; any count above 5
// 000 gets the 20 000-word trie, e.g. Trie(12000) returns the large one.
const parts::TTrie& Trie(std::size_t words) {
    static const std::unique_ptr<parts::TTrie> small = MakeTrie(Corpus().Words(5000));
    static const std::unique_ptr<parts::TTrie> large = MakeTrie(Corpus().Words(20000));
    return words <= 5000 ? *small : *large;
}

// The fastest single run, the figure the reference script reports too ("best_ms").
class TBestRun {
  public:
    void Start() { FStart = std::chrono::steady_clock::now(); }
    // Keeps the shortest run so far; FBest starts at infinity, so the first Stop sets it, and a
    // Report with no Stop before it reports infinity.
    void Stop() {
        const std::chrono::duration<double, std::milli> d =
            std::chrono::steady_clock::now() - FStart;
        FBest = std::min(FBest, d.count());
    }
    void Report(benchmark::State& state) const { state.counters["best_ms"] = FBest; }

  private:
    std::chrono::steady_clock::time_point FStart;
    double FBest = std::numeric_limits<double>::infinity();
};

// Bytes the glibc allocator has handed out: in-use bytes of ordinary chunks plus bytes in
// separately mapped blocks, so large allocations count too.
std::size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Times building a trie from the 5 000- or 20 000-entry list; the trie is freed with timing
// paused, so its teardown stays out of both the iteration time and best_ms.
void BM_Build(benchmark::State& state) {
    const QStringList& words = Corpus().Words(std::size_t(state.range(0)));
    TBestRun best;
    for (auto _ : state) {
        best.Start();
        auto trie = MakeTrie(words);
        benchmark::DoNotOptimize(trie.get());
        best.Stop();
        state.PauseTiming();
        trie.reset();
        state.ResumeTiming();
    }
    best.Report(state);
    state.counters["words"] = double(words.size());
}
BENCHMARK(BM_Build)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Counts every node reachable from the root with an explicit stack instead of recursion, so long
// words don't deepen the call stack.
std::size_t CountNodes(const parts::TTrieNode& root) {
    std::size_t count = 0;
    std::vector<const parts::TTrieNode*> pending{&root};
    while (!pending.empty()) {
        const parts::TTrieNode* node = pending.back();
        pending.pop_back();
        ++count;
        for (const auto& [letter, child] : node->ChildrenPairs()) {
            pending.push_back(child);
        }
    }
    return count;
}

// Measures the memory one built trie holds; the figures are those of the last of the three
// iterations.
void BM_Memory(benchmark::State& state) {
    const QStringList& words = Corpus().Words(std::size_t(state.range(0)));
    std::size_t total = 0;
    std::size_t tables = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        const std::size_t poolBefore = parts::TTrieNode::PoolBytes();
        auto trie = MakeTrie(words);
        // Nodes live in a pool that may reuse blocks freed earlier: count them by their size,
        // and leave out slabs the pool took from the heap meanwhile.
        const std::size_t poolGrowth = parts::TTrieNode::PoolBytes() - poolBefore;
        // Heap growth minus the pool's new slabs, plus the nodes at their size: e.g. 3 MB of
        // growth of which 1 MB is fresh slabs, with 40 000 nodes of 48 bytes, gives 2 MB + 1.92
        // MB.
        total =
            HeapInUse() - before - poolGrowth + CountNodes(trie->Root()) * sizeof(parts::TTrieNode);
        tables = trie->SearchTableBytes();
        state.PauseTiming();
        trie.reset();
        state.ResumeTiming();
    }
    const double n = double(words.size());
    // Everything the trie holds: node tree, pairs, search tables, heap overhead.
    state.counters["bytes_per_word"] = double(total) / n;
    // The compiled search tables alone.
    state.counters["table_bytes_per_word"] = double(tables) / n;
}
BENCHMARK(BM_Memory)->Arg(5000)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The counter is reset each iteration, so found reports the matches of one pass over the text.
void FindWholeWords(benchmark::State& state, const QString& text, std::size_t words) {
    const parts::TTrie& trie = Trie(words);
    int64_t found = 0;
    TBestRun best;
    for (auto _ : state) {
        found = 0;
        best.Start();
        // Adds one per match whose id plus position is positive; with ids from 1 that is every
        // match at a non-negative position, and the sum keeps the search from being optimised
        // away.
        parts::TTrie::FindWholeWords(
            trie, text, [&](const QString&, int32_t id, int32_t pos) { found += id + pos > 0; });
        benchmark::DoNotOptimize(found);
        best.Stop();
    }
    best.Report(state);
    state.counters["found"] = double(found);
    // Each UTF-16 unit is two bytes, so the throughput is in bytes of QString data scanned.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_FindWholeWords(benchmark::State& state) {
    FindWholeWords(state, Text5M(), std::size_t(state.range(0)));
}
BENCHMARK(BM_FindWholeWords)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_FindWholeWords50M(benchmark::State& state) {
    FindWholeWords(state, Text50M(), 20000);
}
BENCHMARK(BM_FindWholeWords50M)->Iterations(3)->Unit(benchmark::kMillisecond);

// Every occurrence, as the reference iterates them.
void BM_FindAll(benchmark::State& state) {
    const parts::TTrie& trie = Trie(std::size_t(state.range(0)));
    int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        trie.Find(Text5M(),
                  [&](const QString&, int32_t id, int32_t pos) { found += id + pos > 0; });
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_FindAll)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void ConvertToHtml(benchmark::State& state, const QString& text, std::size_t words) {
    const parts::TTrie& trie = Trie(words);
    qsizetype length = 0;
    TBestRun best;
    for (auto _ : state) {
        best.Start();
        QString html = parts::TTextUtils::ConvertToHtml(text, trie, true);
        length = html.size();
        benchmark::DoNotOptimize(html.constData());
        best.Stop();
        // best.Stop already ran, so best_ms holds the conversion alone; releasing the page is kept
        // out of the iteration time too.
        state.PauseTiming();
        html = QString();
        state.ResumeTiming();
    }
    best.Report(state);
    state.counters["html_units"] = double(length);
}

void BM_ConvertToHtml(benchmark::State& state) {
    ConvertToHtml(state, Text5M(), std::size_t(state.range(0)));
}
BENCHMARK(BM_ConvertToHtml)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ConvertToHtml50M(benchmark::State& state) {
    ConvertToHtml(state, Text50M(), 20000);
}
BENCHMARK(BM_ConvertToHtml50M)->Iterations(3)->Unit(benchmark::kMillisecond);

// Truncates any earlier file; an empty write still succeeds, as write returns -1 only on error.
bool WriteUtf8(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

int WriteCorpus(const QString& dir) {
    QDir().mkpath(dir);
    // The && chain stops at the first failed write, leaving later files unwritten, and the process
    // exits with 1.
    const bool ok = WriteUtf8(dir + "/text5m.txt", Text5M()) &&
                    WriteUtf8(dir + "/words5000.txt", Corpus().Words(5000).join(u'\n')) &&
                    WriteUtf8(dir + "/words20000.txt", Corpus().Words(20000).join(u'\n'));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before benchmark::Initialize, which would not consume this flag; only the exact form
    // with one directory argument is recognised.
    if (argc == 3 && std::strcmp(argv[1], "--write-corpus") == 0) {
        return WriteCorpus(QString::fromLocal8Bit(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library did not consume ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
