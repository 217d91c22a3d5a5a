#!/usr/bin/python3
"""Reference figures from pyahocorasick on the corpus written by `TextBench --write-corpus DIR`.

Usage: /usr/bin/python3 pyahocorasick_ref.py DIR [REPEATS]
Prints one JSON object: the best build time of each word list, the best time to iterate every
match over the 5 M text, the match count, and the automaton's own size per word.
"""
import json
import sys
import time

import ahocorasick


def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def build(words):
    automaton = ahocorasick.Automaton()
    for i, w in enumerate(words):
        automaton.add_word(w, (i + 1, w))
    automaton.make_automaton()
    return automaton


def best(fn, repeats):
    times = []
    result = None
    for _ in range(repeats):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    folder = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    text = read(folder + "/text5m.txt")
    out = {"text_units": len(text)}
    for count in (5000, 20000):
        words = read("%s/words%d.txt" % (folder, count)).split("\n")
        seconds, automaton = best(lambda: build(words), repeats)
        stats = automaton.get_stats()
        out["build_ms_%d" % count] = seconds * 1000
        out["bytes_per_word_%d" % count] = stats["total_size"] / stats["words_count"]

        def iterate():
            n = 0
            for _ in automaton.iter(text):
                n += 1
            return n

        seconds, matches = best(iterate, repeats)
        out["iter_ms_%d" % count] = seconds * 1000
        out["matches_%d" % count] = matches
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
