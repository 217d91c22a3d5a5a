#!/usr/bin/env python3
"""The text view's benchmark table from view_bench result lines: medians of ours and of the plain
load, ratios and the verdict per goal.
   bench/view_bench_table.py RESULTS [CAP_MB]"""
import statistics
import sys

runs = []
for line in open(sys.argv[1]):
    fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
    if "mode" in fields:
        runs.append(fields)
cap_mb = float(sys.argv[2]) if len(sys.argv) > 2 else 8000


def values(mode, size, key, cut_key=None):
    """(value, lower_bound) pairs of the successful or cut runs."""
    out = []
    for r in runs:
        if r.get("mode") != mode or r.get("size") != size or key not in r:
            continue
        # A load that failed (the renderer gave up) or was killed never completed: its figures
        # are lower bounds.
        broken = r.get("ok") != "1"
        if broken and r.get("over_cap") != "1" and r.get("error") != "a_load_failed":
            continue
        v = float(r[key])
        if v < 0:
            continue
        cut = (cut_key is not None and r.get(cut_key) == "1") or \
            (broken and (key.startswith("peak") or key == cut_key_of_failure(r, key)))
        out.append((v, cut))
    return out


def cut_key_of_failure(r, key):
    """The time figure of the load that was running when the run broke off."""
    running = "change_loaded_ms" if float(r.get("change_loaded_ms", -1)) >= 0 else "loaded_ms"
    return running if key == running else None


def median(pairs):
    if not pairs:
        return None
    pairs = sorted(pairs)
    m = pairs[len(pairs) // 2] if len(pairs) % 2 else None
    if m is None:
        a, b = pairs[len(pairs) // 2 - 1], pairs[len(pairs) // 2]
        return ((a[0] + b[0]) / 2, a[1] or b[1])
    return m


def fmt(m, unit):
    if m is None:
        return "n/a"
    return (">" if m[1] else "") + ("%.0f %s" % (m[0], unit))


rows = []
failed = False


def row(name, key, size, unit="ms", cut_key=None, goal=None, ratio_goal=None, absolute=None,
        pairs_later=False):
    global failed
    ours = median(values("ours", size, key, cut_key))
    plain = median(values("plain", size, key, cut_key))
    ratio = ""
    verdict = "-"
    if ours is not None and plain is not None and plain[0] > 0:
        r = ours[0] / plain[0]
        # A cut reference is a lower bound: the true ratio is smaller than shown.
        ratio = ("<" if plain[1] and not ours[1] else "") + "%.3f" % r
        checks = []
        if ratio_goal is not None:
            checks.append(r <= ratio_goal and not ours[1])
        if absolute is not None:
            checks.append(ours[0] <= absolute and not ours[1])
        if checks:
            verdict = "PASS" if all(checks) else "FAIL"
    elif ours is None and plain is None:
        return
    elif ratio_goal is not None or absolute is not None:
        verdict = "FAIL" if ours is None else "n/a"
    if pairs_later:
        o = [r for r in runs if r.get("mode") == "ours" and r.get("size") == size]
        p = [r for r in runs if r.get("mode") == "plain" and r.get("size") == size]
        later = sum(1 for a, b in zip(o, p)
                    if float(a.get(key, -1)) > float(b.get(key, -1)) >= 0)
        verdict += " (ours later in %d of %d pairs)" % (later, min(len(o), len(p)))
    failed = failed or verdict.startswith("FAIL")
    rows.append((name, fmt(ours, unit), fmt(plain, unit), ratio or "-", goal or "-", verdict))


row("10 KB: press to first words", "first_words_ms", "10kb", goal="<= 500 ms, <= plain",
    ratio_goal=1.0, absolute=500, pairs_later=True)
row("10 KB: press to loaded", "loaded_ms", "10kb", cut_key="load_cut")
for size, label in (("1mb", "1 MB"), ("5mb", "5 MB")):
    row(label + ": press to first words", "first_words_ms", size, goal="<= plain", ratio_goal=1.0,
        pairs_later=True)
    row(label + ": press to loaded", "loaded_ms", size, cut_key="load_cut",
        goal="<= 0.25 x plain" + (", < 2 s" if size == "5mb" else ""), ratio_goal=0.25,
        absolute=2000 if size == "5mb" else None)
    # The goal is on the reload; the new size's first paint is shown beside it.
    row(label + ": size change to new size on screen", "change_first_words_ms", size)
    row(label + ": size change to loaded again", "change_loaded_ms", size,
        cut_key="change_cut", goal="<= 0.25 x plain", ratio_goal=0.25)
for size, label in (("10kb", "10 KB"), ("1mb", "1 MB"), ("5mb", "5 MB")):
    row(label + ": peak memory, whole run", "peak_mb", size, unit="MB",
        goal="<= 0.5 x plain" if size == "5mb" else None,
        ratio_goal=0.5 if size == "5mb" else None)
    row(label + ": peak memory until loaded", "peak_load_mb", size, unit="MB")

widths = [max(len(r[i]) for r in rows + [("Measure", "Ours", "Plain", "Ratio", "Goal", "")])
          for i in range(6)]
head = ("Measure", "Ours", "Plain", "Ratio", "Goal", "Verdict")
print()
print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
print()
print("Medians over the runs; \">\" marks a lower bound (a load given up at the time cap, one "
      "that failed, or its processes killed at %.0f MB)." % cap_mb)
for r in runs:
    if r.get("mode") == "split":
        print("conversion steps %s: trie %s ms, ConvertToHtml %s ms, size filled in %s ms, UTF-8 "
              "%s ms, Prepare %s ms (page %s bytes)" % (
                  r["size"], r["build_ms"], r["convert_ms"], r["apply_size_ms"], r["utf8_ms"],
                  r["prepare_ms"], r["page_bytes"]))
for size in ("10kb", "1mb", "5mb"):
    for mode in ("ours", "plain"):
        i = median(values(mode, size, "init_ms"))
        if i is not None:
            print("%s %s: press to %s %.0f ms" % (
                mode, size, "text view shown (after Init)" if mode == "ours" else "load started",
                i[0]))
bad = [r for r in runs if r.get("ok") != "1" and r.get("mode") != "split"]
for r in bad:
    print("run failed: %s %s %s" % (r.get("mode"), r.get("size"), r.get("error", "")))
sys.exit(1 if failed else 0)
