#!/usr/bin/env python3
"""Tavrin.exe killed in the middle of a knitting session loses no acknowledged sector.

The real panel under Wine on a virtual display, worked with real clicks and keys through the X
server as in panel_e2e.py (whose Session this extends: its Wine prefix, display, probe, file dialogs
and the simulated knitting machine on a pseudo-terminal mapped as a COM port):

  rounds     A blank disk (84160 zero bytes) is loaded. Then, in every round, a new machine with a
             seed of its own formats the disk and writes sector after sector, logging the moment
             (CLOCK_MONOTONIC) of every acknowledged format and write (tavrin-machine --ack-log).
             At a random moment 1 to 8 s after its first acknowledgement, Tavrin's Windows process
             (the Linux process that runs Tavrin.exe under Wine) is killed with SIGKILL. The one
             recovery copy in %LOCALAPPDATA%\\Tavrin\\Recovery must then hold every write acknowledged
             at least 2 s before the kill, each field of each record the old value or a new one,
             never torn, and be the disk after a whole number of the session's commands
             (tavrin-machine --check-copy). Tavrin is started again: it asks whether to put the disk
             back (message 3027, naming the disk's file); Yes puts it in the slot, changed, with its
             file in the disk file field and Load unavailable; the next round switches on and goes on.
  languages  Started in Dutch, French and German, Tavrin asks the same in each language; the
             question is photographed and Tavrin killed while it asks (the copy stays as it was).
  saved      Started again, Yes, Eject and save: the saved disk is the copy last checked, and the
             copy is gone from the Recovery folder. Esc closes Tavrin with exit code 0.
  No         One more killed round; started again, No: message 3029 names where the copy is kept
             (Recovery\\Kept), the kept copy is the one checked, and no copy is left in Recovery.
  unreadable A copy of the wrong size put into Recovery by hand is put aside into Kept with message
             3030 and never loaded.
  beside     A second Tavrin started beside a first one that is on and whose disk the machine
             changes opens its panel without a question and closes with Esc; the first saves its
             disk (every acknowledged write in it) and closes.

Screenshots in OUT: question-en.png, question-nl.png, question-fr.png, question-ge.png, and the
other steps' messages (kept-3029.png, unreadable-3030.png, beside.png). Each round's machine log,
acknowledgement log and checked copy stay in OUT/rounds/.

  panel_kill.py --tree WINDOWS_TREE --out DIR --machine HOST_TAVRIN_MACHINE --probe PROBE_EXE
                --shim-dir DIR [--com 63] [--other-com 64] [--rounds 10] [--seed N]
                [--min-delay 1] [--max-delay 8]
--seed picks the machines' seeds and the moments of the kills (printed; by default from the clock).
scripts/soak-panel-kill runs it with many rounds. Exit code 0 when every step passed, 1 when not.
"""
import glob
import os
import random
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as e2e  # noqa: E402
from panel_e2e import Failed, log, windows_path, centre, IMAGE_SIZE  # noqa: E402

# The languages: package, the name the profile gives, the panel's title.
LANGUAGES = {
    "en": ("TavrinEn", "English", "Tavrin - FB-100 disk drive"),
    "nl": ("TavrinNl", "Dutch", "Tavrin - diskettestation FB-100"),
    "fr": ("TavrinFr", "French", "Tavrin - lecteur de disquettes FB-100"),
    "ge": ("TavrinGe", "German", "Tavrin - Diskettenlaufwerk FB-100"),
}
MSG_QUESTION, MSG_KEPT, MSG_UNREADABLE = 3027, 3029, 3030
SETTLE_S = 2.0   # a write acknowledged this long before the kill must be in the copy
BESIDE_QUIET_S = 5.0  # how long the second Tavrin's panel must stay without a question


def c_string(literals):
    """The bytes of one or more C string literals (escapes \\n, \\t, \\\\, \\", octal, hex)."""
    out = bytearray()
    for lit in re.findall(r'"((?:[^"\\]|\\.)*)"', literals):
        i = 0
        while i < len(lit):
            c = lit[i]
            if c != "\\":
                out += c.encode("latin-1")
                i += 1
                continue
            n = lit[i + 1]
            if n in "01234567":
                j = i + 1
                while j < len(lit) and j < i + 4 and lit[j] in "01234567":
                    j += 1
                out.append(int(lit[i + 1:j], 8))
                i = j
            elif n == "x":
                j = i + 2
                while j < len(lit) and lit[j] in "0123456789abcdefABCDEF":
                    j += 1
                out.append(int(lit[i + 2:j], 16) & 0xFF)
                i = j
            else:
                out += {"n": b"\n", "t": b"\t", "r": b"\r", "\\": b"\\", '"': b'"', "'": b"'"}.get(n, n.encode())
                i += 2
    return bytes(out)


class Texts:
    """The messages of the four language packages, from their sources (lang/<code>/texts.h)."""

    def __init__(self, source_root):
        self.texts = {}
        for code in LANGUAGES:
            path = os.path.join(source_root, "lang", code, "texts.h")
            table = {}
            for line in open(path, encoding="latin-1"):
                m = re.match(r"\s*#define\s+T_(\d+)\s+(.*)$", line)
                if m:
                    table[int(m.group(1))] = c_string(m.group(2)).decode("cp1252")
            self.texts[code] = table

    def pattern(self, code, ident):
        """A regular expression for the message as shown: each %s or %d a group."""
        parts = re.split(r"(%s|%d)", self.texts[code][ident])
        rx = "".join("(.+?)" if p == "%s" else r"(-?\d+)" if p == "%d" else re.escape(p) for p in parts)
        return re.compile(rx, re.S)


class KillSession(e2e.Session):
    def __init__(self, args):
        super().__init__(args)
        self.texts = Texts(os.path.join(self.here, "..", ".."))
        self.rounds_dir = os.path.join(self.out, "rounds")
        self.windows_dir = os.path.join(self.prefix, "drive_c", "windows")
        self.recovery = None        # the Recovery folder in the prefix, on this side
        self.previous = None        # the copy last checked (the disk as the next round finds it)
        self.seeds = []             # the seeds of every machine so far
        self.tavrin_starts = 0
        self.question_shot = False
        self.results = []           # one line a round, printed at the end
        self.checker_tried = False

    # ---- the prefix's files ----

    def to_unix(self, path):
        """A Windows path of this prefix ("C:\\users\\...") on this side."""
        m = re.match(r"([A-Za-z]):\\(.*)$", path)
        if not m:
            raise Failed("not a Windows path: %r" % path)
        return os.path.join(self.prefix, "dosdevices", m.group(1).lower() + ":", *m.group(2).split("\\"))

    def find_recovery(self):
        r = self.wine("cmd", "/c", "echo", "%LOCALAPPDATA%")
        local = r.stdout.strip().splitlines()[-1].strip()
        if "%" in local:
            raise Failed("Wine does not name %%LOCALAPPDATA%%: %r" % r.stdout)
        self.recovery = self.to_unix(local + "\\Tavrin\\Recovery")
        # Copies of an earlier run of this test must not be offered to this one.
        subprocess.run(["rm", "-rf", os.path.dirname(self.recovery)], check=True)
        log("the recovery folder is %s\\Tavrin\\Recovery (%s)" % (local, self.recovery))

    def copies(self, ext=None):
        """The files of copies in Recovery (Disk-*: image, description, lock), or those with that ending."""
        if not os.path.isdir(self.recovery):
            return []
        endings = (ext,) if ext else (".bpd", ".txt", ".lock")
        return sorted(n for n in os.listdir(self.recovery) if n.startswith("Disk-") and n.endswith(endings))

    def temporaries(self):
        """Temporary files of copy writes in Recovery (a write cut short by a kill leaves its own)."""
        if not os.path.isdir(self.recovery):
            return []
        return sorted(n for n in os.listdir(self.recovery) if ".saving-" in n and n.endswith(".tmp"))

    def kept(self):
        folder = os.path.join(self.recovery, "Kept")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def the_copy(self):
        images = self.copies(".bpd")
        if len(images) != 1:
            raise Failed("the recovery folder holds %d copies, not one: %s" % (len(images), self.copies()))
        return os.path.join(self.recovery, images[0])

    def set_language(self, code):
        package, name, _ = LANGUAGES[code]
        with open(os.path.join(self.windows_dir, "quen.ini"), "w", newline="") as f:
            f.write("[Package Maps]\r\nTavrinRes=%s\r\n" % package)
        with open(os.path.join(self.windows_dir, "Tavrin.ini"), "w", newline="") as f:
            f.write("[Settings]\r\nLanguage=%s\r\n" % name)

    # ---- Tavrin's process ----

    def launch(self):
        """Starts Tavrin.exe without waiting for anything."""
        self.tavrin_starts += 1
        self.start_tavrin("wine-%02d.log" % self.tavrin_starts, wait_panel=False)
        self.panel = None

    def windows_process(self):
        """The Linux process that runs Tavrin.exe under Wine: the one, of the wrapper started here
        and its descendants, whose command line Wine has made Tavrin.exe's own and whose program is
        Wine's loader (the wrapper's shell is not it)."""
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    stat = open("/proc/%s/stat" % entry).read()
                    parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
                except (OSError, ValueError):
                    pass
        family, grew = {self.tavrin.pid}, True
        while grew:
            more = {p for p, pp in parents.items() if pp in family} - family
            family |= more
            grew = bool(more)
        for pid in sorted(family):
            try:
                argv = open("/proc/%d/cmdline" % pid, "rb").read().split(b"\0")
                program = os.path.basename(os.readlink("/proc/%d/exe" % pid))
            except OSError:
                continue
            first = argv[0].decode(errors="replace") if argv else ""
            if re.search(r"[\\/]tavrin\.exe$", first, re.I) and program.startswith("wine"):
                return pid
        return None

    def kill_tavrin(self, what):
        """SIGKILL to Tavrin's Windows process; returns the monotonic time just before it, once the
        process, its windows and its hold on the copy (the lock, which Wine removes on close) are gone."""
        pid = self.windows_process()
        if pid is None:
            raise Failed("%s: no process runs Tavrin.exe (of the wrapper %d)" % (what, self.tavrin.pid))
        windows_pid = self.panel["pid"] if self.panel else None
        self.session_over = True  # the machine fails once the drive is gone: that is no failure now
        moment = time.monotonic()
        os.kill(pid, signal.SIGKILL)
        try:
            self.tavrin.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failed("%s: the wrapper of Tavrin.exe did not end after the kill" % what)
        self.wait_plain("%s: Tavrin's process %d is gone" % (what, pid), lambda: not os.path.exists("/proc/%d" % pid), 60)
        if windows_pid is not None:
            self.wait_plain("%s: Tavrin's windows are gone" % what,
                            lambda: not any(w["pid"] == windows_pid and w["visible"] for w in self.probe.top()), 60)
        self.wait_plain("%s: the killed Tavrin's lock on its copy is gone" % what, lambda: not self.copies(".lock"), 60)
        log("%s: killed Tavrin.exe (process %d)" % (what, pid))
        self.tavrin = None
        self.panel = None
        return moment

    def end_machine(self):
        if self.machine and self.machine.poll() is None:
            self.machine.kill()
            self.machine.wait(timeout=30)
        self.session_over = True

    # ---- messages ----

    def boxes(self):
        """Tavrin's message boxes on the screen: (window, text, buttons by their text without &)."""
        found = []
        for w in self.probe.top():
            if w["visible"] and w["class"] == "#32770" and w["title"] == e2e.MESSAGE_CAPTION:
                controls = self.probe.children(w["hwnd"])
                text = "\n".join(c["text"] for c in controls if c["class"] == "Static" and c["text"])
                buttons = {c["text"].replace("&", ""): c for c in controls if c["class"] == "Button" and c["visible"]}
                found.append((w, text.replace("\r\n", "\n"), buttons))
        return found

    def await_message(self, ident, what, code="en", timeout=180):
        """Waits for Tavrin's message `ident` in that language; returns (window, groups, buttons).
        Any other message of Tavrin's, or Tavrin ending, fails."""
        pattern = self.texts.pattern(code, ident)
        deadline = time.monotonic() + timeout
        while True:
            for window, text, buttons in self.boxes():
                if not text or not buttons:
                    continue  # still being made
                m = pattern.fullmatch(text)
                if not m:
                    self.screenshot_window(window, "failure.png")
                    raise Failed("%s: Tavrin shows '%s', not message %d" % (what, text.replace("\n", " / "), ident))
                return window, m.groups(), buttons
            if self.tavrin.poll() is not None:
                raise Failed("%s: Tavrin ended (%d) instead of showing message %d" % (what, self.tavrin.returncode, ident))
            if time.monotonic() > deadline:
                raise Failed("%s: message %d did not appear within %d s" % (what, ident, timeout))
            time.sleep(0.1)

    def answer(self, window, buttons, name, what):
        if name not in buttons:
            raise Failed("%s: the message has no button %s (it has %s)" % (what, name, sorted(buttons)))
        self.click(window, buttons[name]["rect"], "%s: %s" % (what, name), messages_allowed=True)
        self.wait_plain("%s: the message closes after %s" % (what, name),
                        lambda: not any(w["hwnd"] == window["hwnd"] and w["visible"] for w in self.probe.top()), 60)

    def shoot_message(self, window, name):
        """A picture of the message over the panel, once what the screen shows of it stays the same."""
        panel = self.panel_window()
        area = self.around(panel, window) if panel else window
        last = None
        for _ in range(50):
            _, _, _, ppm = self.grab(area["rect"])
            if ppm == last:
                break
            last = ppm
            time.sleep(0.2)
        return self.save_png(last, name)

    def panel_window(self, code=None, pid=None):
        titles = [LANGUAGES[c][2] for c in ([code] if code else LANGUAGES)]
        for w in self.probe.top():
            if w["visible"] and w["title"] in titles and (pid is None or w["pid"] == pid):
                return w
        return None

    # ---- steps on the panel ----

    def switch_on(self, ack_log):
        panel = self.panel
        a = self.args
        ports = self.control(panel, e2e.IDC_PORTS, "ListBox")
        wanted = "Com%d" % a.com
        rows = [r for r in self.probe.items(ports["hwnd"]) if r["text"] == wanted]
        if not rows:
            raise Failed("the port list does not show %s" % wanted)
        self.click(panel, rows[0]["rect"], "the port %s" % wanted)
        self.wait("the port field shows %s" % wanted, lambda: self.text(e2e.IDC_PORT) == wanted)
        self.click(panel, self.control(panel, e2e.IDC_SW_TOP)["rect"], "On")

        # "Drive ready", or already the machine's commands said over it (in words, the command after
        # them), the waiting words, or acknowledged commands.
        def serving():
            status = self.text(e2e.IDC_STATUS)
            return (status in (e2e.READY_TEXT, e2e.WAITING_TEXT) or re.fullmatch(r"[A-Z]\d*", e2e.echo_of(status))
                    or (os.path.exists(ack_log) and os.path.getsize(ack_log) > 0))
        self.wait("the drive is on and serves", serving)

    def load(self, path):
        panel = self.panel
        self.click(panel, self.control(panel, e2e.IDC_LOAD)["rect"], "Load")
        self.answer_file_dialog(e2e.OPEN_TITLE, windows_path(path))
        self.check_slot(path, "Load")

    def check_slot(self, path, what):
        self.wait("%s: the disk file field shows %s" % (what, windows_path(path)),
                  lambda: self.text(e2e.IDC_BPDFILE).lower() == windows_path(path).lower())
        self.wait("%s: Load is unavailable while a disk is in" % what,
                  lambda: not self.control(self.panel, e2e.IDC_LOAD)["enabled"])

    def eject_and_save(self, path, what):
        panel = self.panel
        self.click(panel, self.control(panel, e2e.IDC_EJECT)["rect"], "Eject")
        window, _, buttons = self.await_message(3060, "%s: save the changes first" % what)
        self.answer(window, buttons, "Yes", "%s: save the changes first" % what)
        self.answer_file_dialog(e2e.SAVE_TITLE, windows_path(path))
        self.wait("%s: the status line says the disk was saved" % what,
                  lambda: self.text(e2e.IDC_STATUS).startswith(e2e.SAVED_PREFIX) and
                  self.text(e2e.IDC_STATUS).lower().endswith(os.path.basename(path).lower()))
        self.wait_plain("%s: the disk is saved as %s" % (what, os.path.basename(path)),
                        lambda: os.path.exists(path) and os.path.getsize(path) == IMAGE_SIZE, 60)
        self.wait("%s: Load is available again" % what, lambda: self.control(panel, e2e.IDC_LOAD)["enabled"])

    def activate(self):
        """A click on the status line (which does nothing) makes the panel the active window, the one
        that gets the keys, when another Tavrin's window was active."""
        self.click(self.panel, self.control(self.panel, e2e.IDC_STATUS)["rect"], "the status line")

    def switch_off(self):
        self.click(self.panel, self.control(self.panel, e2e.IDC_SW_BOTTOM)["rect"], "Off")
        self.wait("the status line is cleared", lambda: self.text(e2e.IDC_STATUS) == "")

    def start_with_question(self, source, what, code="en"):
        """Starts Tavrin, which must ask to put back the disk that came from `source`."""
        self.launch()
        window, groups, buttons = self.await_message(MSG_QUESTION, what, code)
        disk, when = groups
        if disk.lower() != windows_path(source).lower():
            raise Failed("%s: the question names the disk %r, not %r" % (what, disk, windows_path(source)))
        if not re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", when):
            raise Failed("%s: the question gives the time of the copy as %r" % (what, when))
        if set(buttons) != {"Yes", "No"}:
            raise Failed("%s: the question's buttons are %s, not Yes and No" % (what, sorted(buttons)))
        log("%s: Tavrin asks to put back %s, last copied %s" % (what, disk, when))
        return window, buttons

    # ---- the copy ----

    def check(self, image, ack_log, seed, until_ms, what, previous=None):
        """tavrin-machine --check-copy; returns its report, fails with it."""
        previous = previous or self.previous
        command = [self.args.machine, "--check-copy", image, "--ack-log", ack_log, "--until", str(until_ms),
                   "--seed", str(seed), "--previous", previous, "--sectors", str(self.args.sectors)]
        if self.seeds:
            command += ["--seeds", ",".join(str(s) for s in self.seeds)]
        r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise Failed("%s: %s" % (what, r.stdout.strip()))
        return r.stdout.strip()

    def keep_as_checked(self, image, name):
        path = os.path.join(self.rounds_dir, name)
        with open(image, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data)
        self.previous = path
        return data

    def try_checker(self, copy, ack_log, seed, until_ms, acks):
        """The checker refuses a copy with one byte changed in an acknowledged sector, and the disk
        as the round found it, once a write is due: it can fail."""
        due = [a for a in acks if a[0] <= until_ms and a[1] == "W"]
        if self.checker_tried or not due:
            return
        self.checker_tried = True
        with open(copy, "rb") as f:
            data = bytearray(f.read())
        sector = due[-1][2]
        data[sector * 1052 + 28 + 100] ^= 0x5A
        torn = os.path.join(self.rounds_dir, "torn.bpd")
        with open(torn, "wb") as f:
            f.write(data)
        for image, name in ((torn, "a copy with a byte of sector %d changed" % sector),
                            (self.previous, "the disk as the round found it")):
            try:
                self.check(image, ack_log, seed, until_ms, "checker")
            except Failed as e:
                log("the checker refuses %s: %s" % (name, str(e).split(": ", 1)[-1]))
                continue
            raise Failed("the checker took %s for a sound copy" % name)

    @staticmethod
    def read_acks(path):
        acks = []
        if os.path.exists(path):
            for line in open(path):
                f = line.split()
                if len(f) == 3:
                    acks.append((int(f[0]), f[1], int(f[2])))
        return acks

    # ---- a round ----

    def kill_round(self, r, rng, source, load):
        """One round: a machine session, Tavrin killed in the middle of it, the copy checked."""
        a = self.args
        seed = rng.randrange(1, 0x7FFFFFFF)
        delay = rng.uniform(a.min_delay, a.max_delay)
        if load:
            # Nothing holds the disk before the round's first copy: leave time for it.
            delay = max(delay, SETTLE_S + 0.5)
        what = "round %d" % r
        self.step("%s: machine seed %d, kill %.2f s after its first acknowledged write%s" %
                  (what, seed, delay, ", the disk loaded" if load else ""))
        ack_log = os.path.join(self.rounds_dir, "acks-%02d.log" % r)
        self.session_over = False
        self.start_machine(seed, os.path.join("rounds", "machine-%02d.log" % r), ["--ack-log", ack_log])
        t_start = time.monotonic()
        if load:
            self.set_language("en")
            self.launch()
            self.panel = self.wait("%s: the panel opens" % what, lambda: self.panel_window("en"), timeout=180)
            self.switch_on(ack_log)
            self.load(source)
        else:
            window, buttons = self.start_with_question(source, what)
            if not self.question_shot:
                self.shoot_message(window, "question-en.png")
                self.question_shot = True
            self.answer(window, buttons, "Yes", what)
            self.panel = self.wait("%s: the panel" % what, lambda: self.panel_window("en"))
            self.check_slot(source, "%s: Yes" % what)
            self.switch_on(ack_log)
        t_ready = time.monotonic()

        first = self.wait("%s: the machine's first acknowledged write" % what,
                          lambda: self.read_acks(ack_log)[:1], timeout=180)[0][0]
        kill_at = first / 1000.0 + delay
        while time.monotonic() < kill_at:
            self.no_message_box(what)
            if self.tavrin.poll() is not None:
                raise Failed("%s: Tavrin ended (%d) before the kill" % (what, self.tavrin.returncode))
            if self.machine.poll() is not None:
                raise Failed("%s: the machine ended (%d) before the kill: %s" %
                             (what, self.machine.returncode, self.tail(self.machine_log_name)))
            time.sleep(min(0.1, max(0.0, kill_at - time.monotonic())))
        moment = self.kill_tavrin(what)
        self.end_machine()

        acks = self.read_acks(ack_log)
        until = int(moment * 1000) - int(SETTLE_S * 1000)
        due = sum(1 for t, _, _ in acks if t <= until)
        copy = self.the_copy()
        self.try_checker(copy, ack_log, seed, until, acks)
        report = self.check(copy, ack_log, seed, until, what)
        self.keep_as_checked(copy, "copy-%02d.bpd" % r)
        self.seeds.append(seed)
        line = ("%s: seed %d, killed %.2f s after the first acknowledgement, %d commands acknowledged, %d of "
                "them due; the copy passes (%s; %.1f s to on, %.1f s in all)" %
                (what, seed, moment - first / 1000.0, len(acks), due, report.split(", ", 1)[-1], t_ready - t_start,
                 time.monotonic() - t_start))
        log(line)
        self.results.append(line)
        return seed

    # ---- the whole test ----

    def run(self):
        a = self.args
        rng = random.Random(a.seed)
        log("seed %d (--seed %d repeats the seeds and the moments of the kills)" % (a.seed, a.seed))
        self.stage(packages=["%s.dll" % p for p, _, _ in LANGUAGES.values()])
        subprocess.run(["rm", "-rf", self.rounds_dir], check=True)
        os.makedirs(self.rounds_dir)
        self.start_wine()
        self.find_recovery()
        blank = os.path.join(self.disks, "blank.bpd")
        with open(blank, "wb") as f:
            f.write(bytes(IMAGE_SIZE))
        self.previous = blank
        t0 = time.monotonic()

        for r in range(a.rounds):
            self.kill_round(r, rng, blank, load=(r == 0))
        t_rounds = time.monotonic() - t0

        # The question in the other languages; killed while it asks, the copy stays as it was.
        for code in ("nl", "fr", "ge"):
            self.step("the question in %s" % LANGUAGES[code][1])
            self.set_language(code)
            window, _ = self.start_with_question(blank, "the question in %s" % LANGUAGES[code][1], code)
            self.panel = self.panel_window(code)
            if self.panel is None:
                raise Failed("the %s panel (%s) is not open behind the question" % (LANGUAGES[code][1], LANGUAGES[code][2]))
            self.shoot_message(window, "question-%s.png" % code)
            self.kill_tavrin("the question in %s" % LANGUAGES[code][1])
            if open(self.the_copy(), "rb").read() != open(self.previous, "rb").read():
                raise Failed("the copy changed while Tavrin asked in %s" % LANGUAGES[code][1])
        self.set_language("en")

        # Yes, Eject and save.
        self.step("Yes, Eject and save as final.bpd")
        final = os.path.join(self.disks, "final.bpd")
        window, buttons = self.start_with_question(blank, "the saved disk")
        self.answer(window, buttons, "Yes", "the saved disk")
        self.panel = self.wait("the saved disk: the panel", lambda: self.panel_window("en"))
        self.check_slot(blank, "the saved disk: Yes")
        self.eject_and_save(final, "the saved disk")
        if open(final, "rb").read() != open(self.previous, "rb").read():
            raise Failed("the saved disk final.bpd is not the copy last checked")
        self.wait_plain("the copy leaves the recovery folder once the disk is saved", lambda: not self.copies(), 30)
        if open(blank, "rb").read() != bytes(IMAGE_SIZE):
            raise Failed("blank.bpd changed, though the disk was saved under another name")
        # The status line says where the disk went; it shows anything else only while the drive is on.
        status = self.text(e2e.IDC_STATUS)
        if status and not status.startswith(e2e.SAVED_PREFIX):
            self.switch_off()
        self.close_with_escape()
        log("final.bpd is the copy last checked; the recovery folder holds no copy; Tavrin ended with exit code 0")

        # No: the copy is kept.
        self.kill_round(a.rounds, rng, final, load=True)
        self.step("No: the copy is kept")
        checked = open(self.previous, "rb").read()
        window, buttons = self.start_with_question(final, "No")
        self.panel = self.panel_window("en")
        self.answer(window, buttons, "No", "No")
        window, (kept_path,), buttons = self.await_message(MSG_KEPT, "No: message 3029")
        self.shoot_message(window, "kept-3029.png")
        self.answer(window, buttons, "OK", "No: message 3029")
        kept = self.to_unix(kept_path)
        if os.path.dirname(kept) != os.path.join(self.recovery, "Kept") or not os.path.exists(kept):
            raise Failed("message 3029 names %s, which is not a file in Recovery\\Kept" % kept_path)
        if open(kept, "rb").read() != checked:
            raise Failed("the kept copy %s is not the copy checked" % kept_path)
        if not os.path.exists(kept[:-4] + ".txt"):
            raise Failed("the kept copy's description is not beside it in Kept: %s" % self.kept())
        if self.copies():
            raise Failed("after No, the recovery folder still holds %s" % self.copies())
        self.panel = self.panel_window("en")
        if self.text(e2e.IDC_BPDFILE) or not self.control(self.panel, e2e.IDC_LOAD)["enabled"]:
            raise Failed("after No, the slot is not empty")
        log("No: message 3029 names %s, which holds the copy checked; nothing is left in Recovery" % kept_path)
        self.close_with_escape()

        # A copy that cannot be read back.
        self.step("a copy of the wrong size")
        name = "Disk-20200102-030405-4242"
        bad = bytes((i * 7) & 0xFF for i in range(IMAGE_SIZE // 2))
        with open(os.path.join(self.recovery, name + ".bpd"), "wb") as f:
            f.write(bad)
        with open(os.path.join(self.recovery, name + ".txt"), "w", newline="") as f:
            f.write("Tavrin recovery copy\r\nsource=%s\r\nloaded=2020-01-02 03:00:00\r\ncopied=2020-01-02 03:04:05\r\n"
                    % windows_path(final))
        before = set(self.kept())
        self.launch()
        window, (kept_path,), buttons = self.await_message(MSG_UNREADABLE, "the wrong size: message 3030")
        self.panel = self.panel_window("en")
        self.shoot_message(window, "unreadable-3030.png")
        self.answer(window, buttons, "OK", "the wrong size: message 3030")
        kept = self.to_unix(kept_path)
        if os.path.dirname(kept) != os.path.join(self.recovery, "Kept") or not os.path.exists(kept):
            raise Failed("message 3030 names %s, which is not a file in Recovery\\Kept" % kept_path)
        if open(kept, "rb").read() != bad:
            raise Failed("the copy put aside as %s is not the one put into Recovery" % kept_path)
        if before - set(self.kept()):
            raise Failed("copies kept before are gone from Kept: %s" % sorted(before - set(self.kept())))
        if self.copies():
            raise Failed("the copy of the wrong size is still in Recovery: %s" % self.copies())
        self.panel = self.wait("the panel after message 3030", lambda: self.panel_window("en"))
        if self.text(e2e.IDC_BPDFILE) or not self.control(self.panel, e2e.IDC_LOAD)["enabled"]:
            raise Failed("the copy of the wrong size was put into the slot")
        log("the copy of the wrong size: message 3030 names %s; nothing was loaded" % kept_path)

        # A second Tavrin beside this one, which holds its copy.
        self.beside(rng, blank)

        left = self.temporaries()
        log("temporary files of copy writes that kills cut short, left in Recovery: %d%s" %
            (len(left), " (%s)" % ", ".join(left) if left else ""))
        log("rounds: %d killed rounds in %.1f s" % (a.rounds, t_rounds))
        for line in self.results:
            log("  " + line)

    def beside(self, rng, blank):
        a = self.args
        self.step("a second Tavrin beside the first, which holds its copy")
        seed = rng.randrange(1, 0x7FFFFFFF)
        ack_log = os.path.join(self.rounds_dir, "acks-beside.log")
        self.session_over = False
        self.start_machine(seed, os.path.join("rounds", "machine-beside.log"), ["--ack-log", ack_log])
        self.switch_on(ack_log)
        self.load(blank)
        self.wait("the machine writes", lambda: self.read_acks(ack_log)[:1], timeout=180)
        self.wait("the first Tavrin's copy is made and held",
                  lambda: self.copies(".bpd") and self.copies(".lock"), timeout=60)
        first_copy = self.copies()
        first, first_panel = self.tavrin, self.panel

        self.launch()
        second = self.tavrin
        second_panel = self.wait("the second Tavrin's panel opens",
                                 lambda: next((w for w in self.probe.top() if w["visible"] and
                                               w["title"] == LANGUAGES["en"][2] and w["pid"] != first_panel["pid"]),
                                              None), timeout=180)
        self.panel = second_panel
        eject = self.within(second_panel, self.control(second_panel, e2e.IDC_EJECT)["rect"])
        self.wait("the second panel is painted", lambda: self._painted(second_panel, eject), timeout=60)
        # It has opened and looked for copies; no question may come meanwhile or after.
        quiet_until = time.monotonic() + BESIDE_QUIET_S
        while time.monotonic() < quiet_until:
            self.no_message_box("the second Tavrin")
            if second.poll() is not None or first.poll() is not None:
                raise Failed("a Tavrin ended while the second one opened")
            time.sleep(0.2)
        self.screenshot_window(second_panel, "beside.png")
        if self.control(second_panel, e2e.IDC_BPDFILE)["text"] or not self.control(second_panel, e2e.IDC_LOAD)["enabled"]:
            raise Failed("the second Tavrin put a disk in its slot")
        if not set(first_copy) <= set(self.copies()):
            raise Failed("the first Tavrin's copy %s went while the second opened (%s)" % (first_copy, self.copies()))
        self.activate()
        self.close_with_escape()
        log("the second Tavrin opened its panel, asked nothing for %.0f s and ended with exit code 0" % BESIDE_QUIET_S)

        self.tavrin, self.panel = first, first_panel
        if not self.copies(".lock"):
            raise Failed("the first Tavrin's copy is no longer held")
        self.end_machine()
        moment = time.monotonic()
        second_disk = os.path.join(self.disks, "beside.bpd")
        self.eject_and_save(second_disk, "the first Tavrin")
        acks = self.read_acks(ack_log)
        report = self.check(second_disk, ack_log, seed, int(moment * 1000), "the first Tavrin's saved disk",
                            previous=blank)
        log("the first Tavrin saved its disk with all %d acknowledged commands: %s" % (len(acks), report))
        self.wait_plain("the first Tavrin's copy leaves the recovery folder", lambda: not self.copies(), 30)
        self.switch_off()
        self.activate()
        self.close_with_escape()
        log("the first Tavrin ended with exit code 0")


def main():
    ap = e2e.common_arguments(__doc__.split("\n")[0])
    ap.set_defaults(com=63, other_com=64)
    ap.add_argument("--rounds", type=int, default=10, help="killed rounds before the saved disk (10)")
    ap.add_argument("--seed", type=int, default=None, help="picks the machines' seeds and the kills' moments")
    ap.add_argument("--min-delay", type=float, default=1.0, help="least seconds from the first write to the kill")
    ap.add_argument("--max-delay", type=float, default=8.0, help="most seconds from the first write to the kill")
    args = ap.parse_args()
    if args.seed is None:
        args.seed = int(time.time()) % 100000
    if args.rounds < 1 or not 0 < args.min_delay <= args.max_delay:
        ap.error("--rounds must be at least 1 and 0 < --min-delay <= --max-delay")
    return e2e.run_session(KillSession(args), "panel_kill")


if __name__ == "__main__":
    sys.exit(main())
