#!/usr/bin/env python3
"""What a desktop user installs: the menu entry and metadata pass their validators (and broken
copies do not), `cmake --install` puts every file in its place and the installed program starts
from there, and the Debian package holds the same files with the right dependencies.

Usage: dist_test.py validate APP_ID DESKTOP METAINFO
       dist_test.py install  APP_ID BUILD_DIR
       dist_test.py package  APP_ID BUILD_DIR VERSION
Runs under a private HOME, XDG_CONFIG_HOME and TMPDIR; `install` needs an X server (DISPLAY).
"""
import gzip
import http.server
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def private_env(root):
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("TMPDIR", "tmp")):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
        env[name] = os.path.join(root, sub)
    return env


def desktop_entry(path):
    entry = {}
    for line in open(path, encoding="utf-8"):
        if "=" in line and not line.startswith("#"):
            key, value = line.rstrip("\n").split("=", 1)
            entry[key] = value
    return entry


# --- validators -------------------------------------------------------------------------------

def desktop_report(path):
    r = run(["desktop-file-validate", path])
    return r.returncode, (r.stdout + r.stderr).strip()


def metainfo_report(path):
    r = run(["appstreamcli", "validate", "--no-net", "--no-color", path])
    # Its last line is the verdict; every finding is a line "E:", "W:" or "I:".
    findings = [l for l in (r.stdout + r.stderr).splitlines() if re.match(r"^[EWI]: ", l)]
    return r.returncode, "\n".join(findings)


def broken_copy(path, folder, name, edit):
    text = open(path, encoding="utf-8").read()
    changed = edit(text)
    assert changed != text, name + ": the edit changed nothing"
    out = os.path.join(folder, name, os.path.basename(path))
    os.makedirs(os.path.dirname(out))
    open(out, "w", encoding="utf-8").write(changed)
    return out


def validate(app_id, desktop, metainfo):
    rc, report = desktop_report(desktop)
    check(rc == 0 and report == "", "desktop-file-validate reports nothing: " + repr(report))
    rc, report = metainfo_report(metainfo)
    check(rc == 0 and report == "", "appstreamcli validate reports nothing: " + repr(report))

    entry = desktop_entry(desktop)
    check(os.path.basename(desktop) == app_id + ".desktop", "desktop entry named after the id")
    check(entry.get("Icon") == app_id, "desktop entry's icon is the id")
    for key in ("Name", "GenericName", "Comment", "Keywords"):
        check(entry.get(key, "") != "" and entry.get(key + "[da]", "") != "",
              key + " in English and Danish")
    root = ET.parse(metainfo).getroot()
    check(root.findtext("id") == app_id, "metainfo id is the id")
    check(root.findtext("launchable") == app_id + ".desktop", "metainfo launches the entry")
    check(root.findtext("project_license") == "GPL-3.0-or-later", "metainfo licence")

    # Each broken copy must be reported, or the checks above prove nothing.
    desktop_faults = [
        ("no-name", lambda t: re.sub(r"(?m)^Name(\[da\])?=.*\n", "", t)),
        ("exec-with-bad-field-code", lambda t: t.replace("Exec=quorvel", "Exec=quorvel %x")),
        ("terminal-not-boolean", lambda t: t.replace("Terminal=false", "Terminal=no")),
        ("no-main-category", lambda t: re.sub(r"(?m)^Categories=.*$", "Categories=Accessibility;", t)),
        ("unknown-key", lambda t: t + "StartupClass=Quorvel\n"),
    ]
    metainfo_faults = [
        ("no-summary", lambda t: re.sub(r"<summary>.*?</summary>", "", t)),
        ("licence-not-spdx", lambda t: t.replace("GPL-3.0-or-later</project", "GPL3</project")),
        ("release-without-date", lambda t: re.sub(r' date="[^"]*"', "", t)),
        ("no-metadata-licence", lambda t: re.sub(r"<metadata_license>.*?</metadata_license>", "", t)),
        ("description-markup", lambda t: t.replace("<ul>", "<ul><b>x</b>", 1)),
    ]
    with tempfile.TemporaryDirectory() as folder:
        for name, edit in desktop_faults:
            rc, report = desktop_report(broken_copy(desktop, folder, "d-" + name, edit))
            check(rc != 0 or report != "", "desktop-file-validate catches %s: %s" % (name, report))
        for name, edit in metainfo_faults:
            rc, report = metainfo_report(broken_copy(metainfo, folder, "m-" + name, edit))
            check(rc != 0 or report != "", "appstreamcli catches %s: %s" % (name, report))


# --- the installed files ----------------------------------------------------------------------

def expected_files(app_id):
    files = {
        "usr/bin/quorvel",
        "usr/share/applications/%s.desktop" % app_id,
        "usr/share/metainfo/%s.metainfo.xml" % app_id,
        "usr/share/icons/hicolor/scalable/apps/%s.svg" % app_id,
        "usr/share/man/man1/quorvel.1.gz",
        "usr/share/doc/quorvel/copyright",
        "usr/share/doc/quorvel/changelog.gz",
    }
    for size in ICON_SIZES:
        files.add("usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, app_id))
    return files


def png_size(path):
    data = open(path, "rb").read(24)
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def check_installed_files(app_id, dest):
    found = files_under(dest)
    want = expected_files(app_id)
    check(found == want, "installed files: missing %s, extra %s"
          % (sorted(want - found), sorted(found - want)))
    check(os.access(os.path.join(dest, "usr/bin/quorvel"), os.X_OK), "program is executable")
    for size in ICON_SIZES:
        png = os.path.join(dest, "usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, app_id))
        check(os.path.exists(png) and png_size(png) == (size, size), "icon %d px is a %d px PNG" % (size, size))
    svg = os.path.join(dest, "usr/share/icons/hicolor/scalable/apps/%s.svg" % app_id)
    check(ET.parse(svg).getroot().tag.endswith("svg"), "scalable icon is SVG")

    desktop = os.path.join(dest, "usr/share/applications/%s.desktop" % app_id)
    rc, report = desktop_report(desktop)
    check(rc == 0 and report == "", "installed desktop entry validates: " + repr(report))
    check(desktop_entry(desktop).get("Exec", "").split()[0] == "quorvel", "entry runs quorvel")

    man = os.path.join(dest, "usr/share/man/man1/quorvel.1.gz")
    page = gzip.open(man).read().decode("utf-8")
    check(page.startswith(".TH QUORVEL 1"), "manual page quorvel(1)")
    r = run(["man", "--warnings", "-E", "UTF-8", "-l", man],
            env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_STDERR="1"))
    check(r.returncode == 0 and r.stderr.strip() == "" and "Indsæt tekst" in r.stdout,
          "manual page renders without warnings: " + r.stderr.strip())
    copyright = open(os.path.join(dest, "usr/share/doc/quorvel/copyright")).read()
    check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
          and "License: GPL-3+" in copyright and "/usr/share/common-licenses/GPL-3" in copyright,
          "machine-readable copyright naming GPL-3+")


# --- the installed program on the X server ----------------------------------------------------

def windows_of(pid, title):
    """The program's viewable top-level windows called title."""
    tree = run(["xwininfo", "-root", "-children"]).stdout
    found = []
    for wid, name in re.findall(r'^\s+(0x[0-9a-f]+) "([^"]*)"', tree, re.M):
        if name != title:
            continue
        props = run(["xprop", "-id", wid, "_NET_WM_PID"]).stdout
        state = run(["xwininfo", "-id", wid]).stdout
        if re.search(r"= %d$" % pid, props.strip()) and "IsViewable" in state:
            found.append(wid)
    return found


class WordListServer:
    """Serves a word list where the installed program looks for it, when that is a free port of
    127.0.0.1; the program's address is fixed at build time."""

    def __init__(self, url, folder):
        self.server = None
        m = re.match(r"^http://127\.0\.0\.1:(\d+)$", url)
        if not m:
            print("note: %s is not a local address; the word list is not served" % url)
            return
        os.makedirs(os.path.join(folder, "video"))
        self.body = b'SignWordArray=["1:hus","2:god morgen"];CallBackFromWordsFile();'
        open(os.path.join(folder, "video", "velko_video.js"), "wb").write(self.body)
        handler = lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory=folder)
        http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
        try:
            self.server = http.server.ThreadingHTTPServer(("127.0.0.1", int(m.group(1))), handler)
        except OSError as e:
            print("note: port %s is taken (%s); the word list is not served" % (m.group(1), e))
            return
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()


def server_url(build):
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    return re.search(r"^QUORVEL_SERVER_URL:STRING=(.*)$", cache, re.M).group(1)


def run_installed_program(app_id, dest, build, root):
    env = private_env(root)
    # As a menu starts it: the entry's command found on PATH, the icon in the data folders.
    env["PATH"] = os.path.join(dest, "usr/bin") + ":" + env.get("PATH", "/usr/bin:/bin")
    env["XDG_DATA_DIRS"] = os.path.join(dest, "usr/share") + ":/usr/share"
    env["SDL_AUDIODRIVER"] = "dummy"
    desktop = desktop_entry(os.path.join(dest, "usr/share/applications/%s.desktop" % app_id))
    served = WordListServer(server_url(build), os.path.join(root, "www"))
    log_path = os.path.join(root, "program.log")
    log = open(log_path, "w")
    program = subprocess.Popen(desktop["Exec"].split(), env=env, stdout=log, stderr=log)
    try:
        window = []
        deadline = time.monotonic() + 60
        while not window and program.poll() is None and time.monotonic() < deadline:
            time.sleep(0.2)
            window = windows_of(program.pid, "Ombrelo")
        if not check(window != [], "installed program maps its window \"Ombrelo\""):
            if program.poll() is not None:
                print("it ended with %s:\n%s" % (program.returncode, open(log_path).read()))
            return
        props = run(["xprop", "-id", window[0], "WM_CLASS", "_NET_WM_ICON"]).stdout
        wm_class = re.search(r'WM_CLASS\(STRING\) = "[^"]*", "([^"]*)"', props)
        check(wm_class and wm_class.group(1) == desktop.get("StartupWMClass"),
              "window's class is the entry's StartupWMClass: " + props.splitlines()[0])
        check(re.search(r"Icon \(\d+ x \d+\)", props) is not None,
              "window carries the installed icon")
        if served.server:
            copy = os.path.join(env["XDG_CONFIG_HOME"], ".quorvel", "velko_video.js")
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not (
                    os.path.exists(copy) and open(copy, "rb").read() == served.body):
                time.sleep(0.2)
            check(os.path.exists(copy) and open(copy, "rb").read() == served.body,
                  "installed program fetched the word list")
    finally:
        if program.poll() is None:
            program.send_signal(signal.SIGTERM)
        try:
            program.wait(20)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        log.close()
        served.close()


def install(app_id, build):
    with tempfile.TemporaryDirectory(prefix="install-") as root:
        dest = os.path.join(root, "dest")
        r = run(["cmake", "--install", build, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=dest))
        if not check(r.returncode == 0, "cmake --install: " + r.stderr.strip()):
            return
        check_installed_files(app_id, dest)
        if not os.environ.get("DISPLAY"):
            check(False, "an X server (DISPLAY) to start the installed program")
            return
        run_installed_program(app_id, dest, build, root)


# --- the Debian package -----------------------------------------------------------------------

def package(app_id, build, version):
    with tempfile.TemporaryDirectory(prefix="package-") as root:
        r = run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", root])
        deb = os.path.join(root, "quorvel_%s_amd64.deb" % version)
        if not check(r.returncode == 0 and os.path.exists(deb), "cpack writes " + os.path.basename(deb)):
            print(r.stdout, r.stderr)
            return
        listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
        files = {l.split()[-1][2:] for l in listing if not l.startswith("d")}
        want = expected_files(app_id)
        check(files == want, "package's files: missing %s, extra %s"
              % (sorted(want - files), sorted(files - want)))
        check(all(" root/root " in l for l in listing), "package's files belong to root")
        field = lambda name: run(["dpkg-deb", "-f", deb, name]).stdout.strip()
        depends = [d.strip() for d in field("Depends").split(",")]
        names = {re.split(r"[ (|]", d)[0] for d in depends}
        for needed in ("libqt6webenginecore6-bin", "libqt6webenginewidgets6", "libqt6gui6",
                       "libavcodec59", "libsdl2-2.0-0", "libcurl4", "libhunspell-1.7-0",
                       "hicolor-icon-theme"):
            check(needed in names, "Depends names " + needed)
        check(any(d.startswith("fonts-") for d in depends), "Depends names a font")
        check(not any("wayland" in d for d in depends), "Depends pulls in no Wayland plugin")
        check(field("Recommends") == "hunspell-da", "Recommends hunspell-da")
        check(field("Version") == version and field("Architecture") == "amd64", "version and architecture")
        r = run(["lintian", "--no-tag-display-limit", deb])
        tags = [l for l in r.stdout.splitlines() if re.match(r"^[EWIP]: ", l)]
        for tag in tags:
            print("lintian: " + tag)
        check(not any(t.startswith("E: ") for t in tags), "lintian reports no errors")


def main():
    command, app_id = sys.argv[1], sys.argv[2]
    # Everything it runs (cmake, cpack, lintian, the program) keeps out of the user's folders.
    root = tempfile.mkdtemp(prefix="quorvel-dist-test-")
    os.environ.update(private_env(root))
    tempfile.tempdir = os.environ["TMPDIR"]
    if command == "validate":
        validate(app_id, sys.argv[3], sys.argv[4])
    elif command == "install":
        install(app_id, sys.argv[3])
    elif command == "package":
        package(app_id, sys.argv[3], sys.argv[4])
    else:
        sys.exit("unknown command " + command)
    shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
