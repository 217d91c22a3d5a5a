#!/usr/bin/env python3
"""One table of the figures a user feels, each beside its reference from the same run:
figure, ours, reference, ratio, goal, met.
   bench/bench_table.py DIR          every part whose results DIR holds (scripts/bench.sh)
   bench/bench_table.py --text DIR   the word search alone (bench/run_text_bench.sh)
DIR may hold text/{ref1,ref2,qv}.json (TextBench and pyahocorasick), view.txt (view_bench lines),
video_window.json (video_window_bench), player.txt and startup.txt (lines of key=value; a
player line's status= names a file with ffplay's status lines)."""
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
rows = []
notes = []


def add(figure, ours, ref, ratio=None, goal=None, met=None):
    rows.append((figure, ours, ref, "-" if ratio is None else "%.3g" % ratio, goal or "-",
                 "-" if met is None else ("yes" if met else "NO")))


def key_values(path):
    out = []
    if os.path.exists(path):
        for line in open(path):
            fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
            if fields:
                out.append(fields)
    return out


def text_rows(folder):
    first = json.load(open(os.path.join(folder, "ref1.json")))
    second = json.load(open(os.path.join(folder, "ref2.json")))
    # The machine is noisy: the faster of the reference's two runs counts.
    ref = {k: min(first[k], second[k]) for k in first}
    runs = json.load(open(os.path.join(folder, "qv.json")))["benchmarks"]

    def best(name, field="best_ms"):
        values = [b[field] for b in runs
                  if b.get("run_type") == "iteration" and b["name"].startswith(name)]
        if not values:
            raise SystemExit("no result for " + name)
        return min(values)

    table = [
        ("Word list build, 20 000 words", best("BM_Build/20000"), ref["build_ms_20000"], 1.0,
         "ms"),
        ("FindWholeWords, 5 M text", best("BM_FindWholeWords/20000"), ref["iter_ms_20000"], 0.25,
         "ms"),
        ("ConvertToHtml, 5 M text", best("BM_ConvertToHtml/20000"), ref["iter_ms_20000"], 0.5,
         "ms"),
        ("Search tables, bytes per word", best("BM_Memory/20000", "table_bytes_per_word"),
         ref["bytes_per_word_20000"], 1.0, "B"),
        ("Whole trie, bytes per word", best("BM_Memory/20000", "bytes_per_word"),
         ref["bytes_per_word_20000"], None, "B"),
        ("FindWholeWords, 50 M / 5 M", best("BM_FindWholeWords50M"),
         best("BM_FindWholeWords/20000"), 11.0, "ms"),
        ("ConvertToHtml, 50 M / 5 M", best("BM_ConvertToHtml50M"),
         best("BM_ConvertToHtml/20000"), None, "ms"),
    ]
    for name, ours, theirs, goal, unit in table:
        ratio = ours / theirs
        add(name, "%.1f %s" % (ours, unit), "%.1f %s" % (theirs, unit), ratio,
            None if goal is None else "<= %g" % goal, None if goal is None else ratio <= goal)
    notes.append("Word search: the fastest single run on both sides; reference pyahocorasick "
                 "(build, iteration over every match, its own size); 50 M / 5 M against our 5 M.")


def view_rows(path):
    """The text view's rows as bench/view_bench_table.py makes them."""
    out = subprocess.run([sys.executable, os.path.join(HERE, "view_bench_table.py"), path,
                          os.environ.get("CAP_MB", "8000")], capture_output=True, text=True)
    for line in out.stdout.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 6 or cells[0] in ("Measure", "") or cells[0].startswith("-"):
            continue
        name, ours, plain, ratio, goal, verdict = cells
        met = None if verdict.startswith("-") else verdict.startswith("PASS")
        rows.append(("Text view " + name, ours, plain + " (plain)", ratio, goal,
                     "-" if met is None else ("yes" if met else "NO") + verdict[4:]))
    notes.append("Text view: medians; plain = the same page loaded whole into a bare web view; "
                 "\">\" a load given up at the time cap; memory is the program with its browser "
                 "processes.")


def video_window_rows(path):
    runs = json.load(open(path))["benchmarks"]

    def median(name, field="real_time"):
        for b in runs:
            if b.get("run_name", b["name"]).startswith(name) and b.get("aggregate_name") == \
                    "median":
                return b[field]
        return None

    for name, label, goal in (("BM_ClickToFirstPicture_Download", "downloaded", 100),
                              ("BM_ClickToFirstPicture_Cache", "from the cache", 60)):
        # The argument is how the clip plays: plain, at half speed, mirrored.
        for mode, how in (("0", ""), ("1", ", half speed"), ("2", ", mirrored")):
            ms = median(name + "/" + mode + "/")
            if ms is not None:
                add("Click to first picture, " + label + how, "%.1f ms" % ms, "-", None,
                    "<= %d ms" % goal, ms <= goal)
    cpu = median("BM_PlayWholeClip", "cpu_ms")
    if cpu is not None:
        add("Video window, CPU for a whole 1.5 s clip", "%.0f ms" % cpu, "-")

    def single(name, field):
        for b in runs:
            if b["name"].startswith(name) and b.get("run_type") == "iteration" and field in b:
                return b[field]
        return None

    # "Senest sete tegn": the choice against a click on a word, both from this run.
    for name, click, label, goal in (
            ("BM_RecentSignToFirstPicture_Download", "BM_ClickToFirstPicture_Download/0/",
             "downloaded", 100),
            ("BM_RecentSignToFirstPicture_Cache", "BM_ClickToFirstPicture_Cache/0/",
             "from the cache", 60)):
        ms, ref = median(name), median(click)
        if ms is not None:
            add("Recent sign chosen to first picture, " + label, "%.1f ms" % ms,
                "-" if ref is None else "%.1f ms (click)" % ref,
                None if not ref else ms / ref, "<= %d ms" % goal, ms <= goal)
    # A sentence of 20 signs against a compound's 3 parts, both from this run.
    for label, sentence, compound in (("downloaded", "BM_SentenceGap_Download",
                                       "BM_SequenceGap_Download"),
                                      ("from the cache", "BM_SentenceGap_Cache",
                                       "BM_SequenceGap_Cache")):
        for field, how, goal in (("gap_median_ms", "median", 80), ("gap_max_ms", "worst", 150)):
            ms, ref = single(sentence, field), single(compound, field)
            if ms is not None:
                add("Gap between signs, 20-word sentence, %s, %s" % (label, how), "%.1f ms" % ms,
                    "-" if ref is None else "%.1f ms (3 parts)" % ref,
                    None if not ref else ms / ref, "<= %d ms" % goal, ms <= goal)
        first, click = single(sentence, "first_picture_ms"), median(
            "BM_ClickToFirstPicture_" + sentence.split("_")[-1] + "/0/")
        if first is not None:
            add("Sentence request to first picture, " + label, "%.1f ms" % first,
                "-" if click is None else "%.1f ms (click)" % click,
                None if not click else first / click)
    growth, first = single("BM_SentenceMemory", "growth_mib"), single("BM_SentenceMemory",
                                                                     "anon_first_mib")
    if growth is not None:
        add("Anonymous memory, 50 sentences against the first", "%+.1f MiB" % growth,
            "%.1f MiB (after the first)" % first, None, "<= 5 MiB", abs(growth) <= 5)


def med(values):
    return statistics.median(values) if values else None


def ffplay_status(path):
    """ffplay's drops (fd) and its A-V, mean and worst of the absolute values, in ms, from the
    status lines it writes to stderr."""
    text = open(path, errors="replace").read().replace("\r", "\n")
    offsets, drops = [], 0
    for line in text.splitlines():
        fields = line.replace("=", "= ").split()
        if "A-V:" in fields and "fd=" in fields:
            drops = int(fields[fields.index("fd=") + 1])
            offset = abs(float(fields[fields.index("A-V:") + 1])) * 1000
            # nan while it has no clock to compare with
            if offset == offset:
                offsets.append(offset)
    if not offsets:
        return {}
    return {"fd": str(drops), "av_mean_ms": str(statistics.mean(offsets)),
            "av_max_ms": str(max(offsets))}


def player_rows(path):
    runs = key_values(path)
    for r in runs:
        if "user_s" in r:
            r["cpu_s"] = str(float(r["user_s"]) + float(r["sys_s"]))
        if "status" in r and os.path.exists(r["status"]):
            r.update(ffplay_status(r["status"]))
    for clip in sorted({r["clip"] for r in runs}, key=lambda c: int(c.split("x")[0])):
        def of(kind, key):
            return [float(r[key]) for r in runs
                    if r["clip"] == clip and r["kind"] == kind and key in r]
        ours, ffplay, floor = med(of("ours", "cpu_s")), med(of("ffplay", "cpu_s")), \
            med(of("floor", "cpu_s"))
        big = clip.startswith("1920")
        if ours is None or ffplay is None:
            add("Player %s: CPU" % clip, "failed", "-", met=False)
            if ours is not None:
                variant_rows(runs, clip, of, ours)
            continue
        add("Player %s: CPU (user+sys)" % clip, "%.2f s" % ours, "%.2f s (ffplay)" % ffplay,
            ours / ffplay, "<= 0.5", ours / ffplay <= 0.5)
        if floor:
            add("Player %s: CPU against decoding alone" % clip, "%.2f s" % ours,
                "%.2f s (ffmpeg -f null)" % floor, ours / floor, "<= 1.3" if big else None,
                ours / floor <= 1.3 if big else None)
        mem, mem_ref = med(of("ours", "peak_kb")), med(of("ffplay", "peak_kb"))
        add("Player %s: peak memory" % clip, "%.0f MB" % (mem / 1024),
            "%.0f MB (ffplay)" % (mem_ref / 1024), mem / mem_ref, "<= 0.75", mem / mem_ref <= 0.75)
        lost = [float(r["dropped"]) + float(r["shown"]) - float(r["painted"]) for r in runs
                if r["clip"] == clip and r["kind"] == "ours" and "painted" in r]
        add("Player %s: frames not shown, worst run" % clip,
            "%.0f" % max(lost) if lost else "failed",
            "%.0f (ffplay's fd)" % max(of("ffplay", "fd")) if of("ffplay", "fd") else "-",
            None, "0", bool(lost) and max(lost) == 0)
        for key, label in (("av_mean_ms", "mean"), ("av_max_ms", "worst")):
            o, f = of("ours", key), of("ffplay", key)
            add("Player %s: A/V offset of shown pictures, %s" % (clip, label),
                "%.1f ms" % max(o) if o else "failed",
                "%.1f ms (ffplay's A-V)" % max(f) if f else "-", None, "<= 40 ms",
                bool(o) and max(o) <= 40)
        variant_rows(runs, clip, of, ours)
    if runs:
        notes.append("Player: medians of %d runs per side, a 490x379 window, SDL disk audio; "
                     "frames and A/V offsets are the worst run. ffplay's figures come from its "
                     "status line. Half speed and mirrored: CPU of the whole play (twice as long "
                     "at half speed) against the plain play at full speed, the fastest run of "
                     "each."
                     % len([r for r in runs if r["kind"] == "ours"
                            and r["clip"] == runs[0]["clip"]]))


def variant_rows(runs, clip, of, ours):
    """Half speed and mirrored against our own full-speed plain runs of the same clip. The
    differences are a few percent, well below the spread other work on the machine adds to a
    run: each side's least disturbed (fastest) run counts."""
    plain = min(of("ours", "cpu_s"))
    for kind, label, goal in (("ours-slow", "half speed", 1.25), ("ours-mirror", "mirrored", 1.05)):
        cpu = of(kind, "cpu_s")
        if not cpu:
            add("Player %s %s: CPU" % (clip, label), "failed", "-", met=False)
            continue
        cpu = min(cpu)
        add("Player %s %s: CPU against full speed plain (fastest runs)" % (clip, label),
            "%.2f s" % cpu, "%.2f s" % plain, cpu / plain, "<= %g" % goal, cpu / plain <= goal)
    lost = [float(r["dropped"]) + float(r["shown"]) - float(r["painted"]) for r in runs
            if r["clip"] == clip and r["kind"] == "ours-slow" and "painted" in r]
    add("Player %s half speed: frames not shown, worst run" % clip,
        "%.0f" % max(lost) if lost else "failed", "-", None, "0", bool(lost) and max(lost) == 0)
    worst = of("ours-slow", "av_max_ms")
    add("Player %s half speed: A/V offset of shown pictures, worst" % clip,
        "%.1f ms" % max(worst) if worst else "failed", "-", None, "<= 40 ms",
        bool(worst) and max(worst) <= 40)


def startup_rows(path):
    runs = key_values(path)
    for key, label in (("mapped_ms", "mapped"), ("drawn_ms", "drawn (on screen)")):
        ours = med([float(r[key]) for r in runs if r["kind"] == "ours" and float(r[key]) >= 0])
        bare = med([float(r[key]) for r in runs if r["kind"] == "bare" and float(r[key]) >= 0])
        if ours is None or bare is None:
            add("Start to main window " + label, "failed", "-", met=False)
            continue
        add("Start to main window " + label, "%.0f ms" % ours, "%.0f ms (bare Qt window)" % bare,
            ours / bare)


def print_table():
    head = ("Figure", "Ours", "Reference", "Ratio", "Goal", "Met")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(6)]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    print()
    for n in notes:
        print(n)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--text":
        text_rows(sys.argv[2])
    elif len(sys.argv) == 2:
        d = sys.argv[1]
        parts = (("startup.txt", startup_rows), ("text", text_rows), ("view.txt", view_rows),
                 ("video_window.json", video_window_rows), ("player.txt", player_rows))
        for name, make in parts:
            if os.path.exists(os.path.join(d, name)):
                make(os.path.join(d, name))
            else:
                add(name + ": no results", "failed", "-", met=False)
    else:
        raise SystemExit(__doc__)
    print_table()
    return 1 if any(r[5].startswith("NO") for r in rows) else 0


sys.exit(main())
