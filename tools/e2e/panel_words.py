#!/usr/bin/env python3
"""The panel speaks the knitter's language from the first start, menus included.

The real Tavrin.exe with its four language packages under Wine on a virtual display, worked with
real clicks as in panel_e2e.py (whose Session this extends: its Wine prefix, display and probe).
One Wine prefix; Tavrin is started four times in it, each time with the Wine process's own display
language (LANG), the installer's recorded language (the registry value InstallLanguage beside the
remembered port) and the profiles' language map ("quen.ini" in the prefix's Windows folder) as the
table below says:

  start  display  installer  map before          the panel opens in
  1      German   none       none (first start)  German
  2      English  German     none (first start)  German, then switched from the panel to Dutch,
                                                 French and English in turn
  3      German   Dutch      English (chosen)    English: the language chosen in the panel wins
  4      German   Dutch      none (first start)  Dutch

Checked on every panel: its title, the guide row (its label and each button naming the guide's
language) and the menu's texts, read from the menu itself in Tavrin's own thread (the probe's
"menu"), each the text of the package in use (lang/<language>/texts.h), with the commands in their
places; after a first start, the map names the package it took; after every switch, the map the
package chosen. The registry value Port1 is never touched. Each start ends with Esc and exit code 0.
Screenshots in OUT:
  first-start-display-ge.png   start 1: the first start on a German display
  first-start-install-ge.png   start 2: the first start after a German install
  file-menu-XX.png             the File menu open over the panel, in German, Dutch, French, English
  chosen-wins-en.png           start 3
  first-start-install-nl.png   start 4: the first start after a Dutch install, on a German display

  panel_words.py --tree WINDOWS_TREE --out DIR --machine HOST_TAVRIN_MACHINE --probe PROBE_EXE
                 --shim-dir DIR [--com 67] [--other-com 68]
--machine and --shim-dir are taken as by every session on the panel: no machine talks here.
Exit code 0 when every start passed, 1 when not.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as e2e  # noqa: E402
from panel_e2e import Failed, log, centre  # noqa: E402
from panel_kill import c_string  # noqa: E402

PACKAGES = {"en": "TavrinEn", "nl": "TavrinNl", "fr": "TavrinFr", "ge": "TavrinGe"}
LANGUAGE_BUTTONS = {"nl": 1101, "en": 1102, "fr": 1103, "ge": 1104}  # the language choice's buttons
IDC_LANGUAGE = 1016
GUIDE_BUTTONS = [(1012, "T_GUIDE_NL"), (1013, "T_GUIDE_EN"), (1014, "T_GUIDE_FR"), (1015, "T_GUIDE_GE")]
LANGIDS = {"en": 0x0409, "nl": 0x0413, "fr": 0x040C, "ge": 0x0407}
SETTINGS = r"HKCU\Software\Velmarsh\Tavrin\Settings"
# The menu's places: (bar position, entry position or -1 for the bar's own entry, command, text id).
MENU = [(0, -1, 0, 3070), (0, 0, 57600, 3071), (0, 2, 2, 3072), (1, -1, 0, 3073), (1, 0, 1021, 3074),
        (1, 1, 1020, 3075)]


def package_texts(source, code):
    """The T_ texts of a language's package, by name ("T_3070", "T_PANEL_TITLE")."""
    texts = {}
    with open(os.path.join(source, "lang", code, "texts.h"), encoding="latin-1") as f:
        for line in f:
            m = re.match(r'\s*#define\s+(T_\w+)\s+(".*)$', line)
            if m:
                texts[m.group(1)] = c_string(m.group(2)).decode("cp1252")
    return texts


class WordsSession(e2e.Session):
    def __init__(self, args):
        super().__init__(args)
        self.source = os.path.abspath(os.path.join(self.here, "..", ".."))
        self.texts = {code: package_texts(self.source, code) for code in PACKAGES}
        self.locales = os.path.join(self.out, "locales")
        self.display = "en"
        self.results = []

    # ---- the Wine process's display language ----

    def build_locales(self):
        """The German locale, which this machine may not have generated, in a folder of its own."""
        target = os.path.join(self.locales, "de_DE.UTF-8")
        if not os.path.isdir(target):
            os.makedirs(self.locales, exist_ok=True)
            r = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", target], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
            if r.returncode != 0 or not os.path.isdir(target):
                raise Failed("localedef could not build de_DE.UTF-8: %s" % r.stdout.strip()[-300:])

    def start_tavrin(self, log_name="wine.log", wait_panel=True):
        """Started with the display language of this start; the probe keeps the first one's."""
        saved = self.env
        env = dict(self.env)
        env.pop("LC_ALL", None)
        env.pop("LANGUAGE", None)
        if self.display == "ge":
            env.update(LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8", LOCPATH=self.locales)
        else:
            env.update(LANG="C.UTF-8")
            env.pop("LOCPATH", None)
        self.env = env
        try:
            # The panel's title tells the language it opens in: wait for any panel of the four.
            self.panel = None
            super().start_tavrin(log_name, wait_panel=False)
        finally:
            self.env = saved
        titles = {self.texts[c]["T_PANEL_TITLE"] for c in PACKAGES}
        self.panel = self.wait("the panel opens", lambda: self.panel_window(titles), timeout=180)
        return self.panel

    def panel_window(self, titles):
        if self.window(e2e.CABLE_TITLE):
            raise Failed("Tavrin found no cable: it shows '%s'" % e2e.CABLE_TITLE)
        for w in self.probe.top():
            if w["visible"] and w["title"] in titles and w["class"] == "#32770":
                return w
        return None

    # ---- the profiles and the registry of the prefix ----

    def windows_files(self, name):
        """The files of the prefix's Windows folder that Windows names `name` (any letter case)."""
        folder = os.path.join(self.prefix, "drive_c", "windows")
        return [os.path.join(folder, n) for n in os.listdir(folder) if n.lower() == name.lower()]

    def map_value(self):
        paths = self.windows_files("quen.ini")
        if len(paths) != 1:
            return None if not paths else "several files: %s" % paths
        path = paths[0]
        with open(path, encoding="latin-1") as f:
            for line in f:
                if line.strip().startswith("TavrinRes="):
                    return line.strip()[len("TavrinRes="):]
        return None

    def no_language_chosen(self):
        for name in ("quen.ini", "Tavrin.ini"):
            for path in self.windows_files(name):
                os.unlink(path)

    def set_install_language(self, code):
        if code is None:
            self.wine("reg", "delete", SETTINGS, "/v", "InstallLanguage", "/f", check=False)
        else:
            self.wine("reg", "add", SETTINGS, "/v", "InstallLanguage", "/t", "REG_DWORD", "/d",
                      str(LANGIDS[code]), "/f")

    def port_value(self):
        r = self.wine("reg", "query", SETTINGS, "/v", "Port1", check=False)
        return r.stdout.strip() if r.returncode == 0 else None

    # ---- what the panel shows ----

    def menu(self):
        """The panel's menu as its own thread reads it: {(bar, entry): (command, grayed, rect, text)}."""
        entries = {}
        for line in self.probe.ask("menu %d" % self.panel["hwnd"]):
            f = line.split("\t")
            if len(f) != 7 or f[0] != "bar":
                raise Failed("the probe's answer about the menu is not understood: %r" % line)
            rect = tuple(int(v) for v in f[5].split()) if f[5] != "-" else None
            entries[(int(f[1]), int(f[2]))] = (int(f[3]), f[4] == "1", rect, e2e.unescape(f[6]))
        return entries

    def check_panel(self, code, what):
        """Title, guide row and menu in the language `code`."""
        t = self.texts[code]
        if self.panel["title"] != t["T_PANEL_TITLE"]:
            raise Failed("%s: the panel's title is '%s', not the %s one '%s'" %
                         (what, self.panel["title"], PACKAGES[code], t["T_PANEL_TITLE"]))
        controls = self.probe.children(self.panel["hwnd"])
        if not any(c["class"] == "Static" and c["text"] == t["T_GUIDE"] for c in controls):
            raise Failed("%s: the guide row has no label '%s'" % (what, t["T_GUIDE"]))
        for ident, name in GUIDE_BUTTONS:
            shown = self.control(self.panel, ident)["text"]
            if shown != t[name]:
                raise Failed("%s: guide button %d says '%s', not '%s'" % (what, ident, shown, t[name]))
        menu = self.wait("%s: the menu's texts" % what, lambda: self.menu(), timeout=30)
        for bar, entry, command, text_id in MENU:
            want = t["T_%d" % text_id]
            got = menu.get((bar, entry))
            if got is None:
                raise Failed("%s: the menu has no entry %d.%d (it has %s)" % (what, bar, entry, sorted(menu)))
            if entry >= 0 and got[0] != command:
                raise Failed("%s: menu entry %d.%d is command %d, not %d" % (what, bar, entry, got[0], command))
            if got[3] != want:
                raise Failed("%s: menu entry %d.%d says %r, not the %s text %r" %
                             (what, bar, entry, got[3], PACKAGES[code], want))
        log("%s: title, guide row and menu in %s (File is %r, New disk %r)" %
            (what, PACKAGES[code], menu[(0, -1)][3], menu[(0, 0)][3]))
        return menu

    def shoot_panel(self, name):
        eject = self.within(self.panel, self.control(self.panel, e2e.IDC_EJECT)["rect"])
        shot = self.wait("the panel is painted", lambda: self._painted(self.panel, eject), timeout=60)
        self.save_png(shot[3], name)

    def file_menu_open(self, code, menu):
        """Clicks File in the menu bar; the drop-down shows over the panel (screenshot); a second
        click closes it."""
        rect = menu[(0, -1)][2]
        if not rect or rect[2] <= rect[0]:
            raise Failed("%s: the menu bar's File has no place on the screen (%s)" % (PACKAGES[code], rect))
        self.click(self.panel, rect, "File in the menu bar")

        def dropped():
            for w in self.probe.top():
                if w["visible"] and w["class"] == "#32768" and w["pid"] == self.panel["pid"]:
                    return w
            return None
        popup = self.wait("%s: the File menu drops down" % PACKAGES[code], dropped, timeout=30)
        time.sleep(0.5)  # painted once the menu is idle
        self.screenshot_window(self.around(self.panel, popup), "file-menu-%s.png" % code)
        x, y = centre(rect)
        self.xdotool("mousemove", x, y, "click", 1)
        self.wait("%s: the File menu closes" % PACKAGES[code], lambda: not dropped(), timeout=30)

    def switch_to(self, code, previous):
        """The panel's Language button, then the language's button in the choice."""
        self.click(self.panel, self.control(self.panel, IDC_LANGUAGE)["rect"], "Language")
        choice = self.wait("the language choice opens", lambda: self.window(self.texts[previous]["T_LANGUAGE_TITLE"]),
                           timeout=60)
        self.click(choice, self.control(choice, LANGUAGE_BUTTONS[code])["rect"], "the choice %s" % PACKAGES[code])
        old = self.panel["hwnd"]
        title = self.texts[code]["T_PANEL_TITLE"]
        self.panel = self.wait("the panel reopens in %s" % PACKAGES[code],
                               lambda: next((w for w in self.probe.top() if w["visible"] and w["title"] == title
                                             and w["hwnd"] != old), None), timeout=60)

    def one_start(self, number, display, install, map_before, opens, shot, switches=()):
        self.step("start %d: display %s, installer %s, map %s: the panel opens in %s" %
                  (number, display, install or "none", map_before or "none", PACKAGES[opens]))
        self.display = display
        self.no_language_chosen()
        if map_before:
            with open(os.path.join(self.prefix, "drive_c", "windows", "quen.ini"), "w", newline="\r\n") as f:
                f.write("[Package Maps]\nTavrinRes=%s\n" % PACKAGES[map_before])
        self.set_install_language(install)
        port = self.port_value()
        self.start_tavrin("wine-%d.log" % number)
        menu = self.check_panel(opens, "start %d" % number)
        self.shoot_panel(shot)
        if self.map_value() != PACKAGES[opens]:
            raise Failed("start %d: quen.ini maps %r, not %s" % (number, self.map_value(), PACKAGES[opens]))
        current = opens
        if switches:
            self.file_menu_open(current, menu)
        for code in switches:
            self.switch_to(code, current)
            menu = self.check_panel(code, "start %d, switched to %s" % (number, PACKAGES[code]))
            if self.map_value() != PACKAGES[code]:
                raise Failed("start %d: after the switch quen.ini maps %r, not %s" %
                             (number, self.map_value(), PACKAGES[code]))
            self.file_menu_open(code, menu)
            current = code
        self.close_with_escape()
        self.tavrin = None
        if self.port_value() != port:
            raise Failed("start %d changed the remembered port: %r, was %r" % (number, self.port_value(), port))
        line = "start %d: display %s, installer %s, map %s: %s%s; exit code 0" % (
            number, display, install or "none", map_before or "none", PACKAGES[opens],
            "".join(" -> %s" % PACKAGES[c] for c in switches))
        log(line)
        self.results.append(line)

    def run(self):
        self.build_locales()
        self.stage(packages=[p + ".dll" for p in PACKAGES.values()])
        self.start_wine()
        t0 = time.monotonic()
        self.one_start(1, "ge", None, None, "ge", "first-start-display-ge.png")
        self.one_start(2, "en", "ge", None, "ge", "first-start-install-ge.png", switches=("nl", "fr", "en"))
        self.one_start(3, "ge", "nl", "en", "en", "chosen-wins-en.png")
        self.one_start(4, "ge", "nl", None, "nl", "first-start-install-nl.png")
        self.set_install_language(None)
        log("4 starts in %.1f s" % (time.monotonic() - t0))
        for line in self.results:
            log("  " + line)


def main():
    ap = e2e.common_arguments(__doc__.split("\n")[0])
    ap.set_defaults(com=67, other_com=68)
    args = ap.parse_args()
    return e2e.run_session(WordsSession(args), "panel_words")


if __name__ == "__main__":
    sys.exit(main())
