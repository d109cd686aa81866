#!/usr/bin/env python3
"""A knitter's whole session on the real Tavrin.exe, under Wine on a virtual display.

The far end of the line is the simulated knitting machine (tools/machine) on a pseudo-terminal that
the Wine prefix maps as COM<N>; the D2XX stand-in (tools/ftd2xx) reports two "Quorstel" cables, on
COM<other> and COM<N>; the modem-line library (tools/modemshim) is preloaded into Wine so that the
pseudo-terminal has modem lines. Then, as a person would, with real clicks and keys through the X
server:
  pick COM<N> in the port list, make a new disk (a name without extension), which goes into the
  empty slot, eject it unchanged, switch on, load it, let the machine format it and write and read
  back every sector, eject it (Yes to saving the changes) and save it under a name without
  extension, switch off, close the panel with Esc.
Checked on the way: every step's effect on the panel, the access lamp lit during a transfer and
dark while the drive is off, the status line saying the machine's commands in words, the new disk
(84160 zero bytes, ".bpd" appended), the saved disk against the machine's own record of what it
wrote, the port remembered in the registry,
the port's trace, the modem lines the drive raised and lowered, and Tavrin's exit code 0.
Each step is printed as it starts ("=== step N: ...") and leaves a screenshot in OUT, named after it:
  01-off.png         the panel as it opens, switched off, the lamp dark
  02-port.png        the machine's port picked in the list
  03-on.png          switched on, "Drive ready"
  04-new-disk.png    the save dialog of New disk with the typed name, over the panel (the new
                     disk then goes into the slot, and comes out unchanged)
  05-load.png        the open dialog of Load with the new disk's name
  05-loaded.png      the disk in the slot
  06-lit.png         the access lamp lit while the machine formats, writes and reads
  06-over.png        the session over, the lamp out
  07-eject.png       the save dialog of Eject with the typed name, after Yes to the question
  07-ejected.png     the slot empty again
  08-off.png         switched off, the status line cleared, the lamp dark

Where things are on the screen comes from tavrin-e2e-probe.exe, which reads window rectangles and
texts through the Windows API of the same Wine (it never sends input or changes a window).

Isolation: the session gets its own virtual display and its own Wine prefix (OUT/wineprefix), so
that no window of another test can cover the panel while it is clicked, and so that ending this
prefix's Wine at the end touches no other test. Every process started here is ended on every path.

  panel_e2e.py --tree WINDOWS_TREE --out DIR --machine HOST_TAVRIN_MACHINE --probe PROBE_EXE
               --shim-dir DIR [--com 61] [--other-com 62] [--sectors 80] [--seed 7] [--baud 0]
               [--session-timeout SECONDS]
--baud 9600 runs the machine at the cable's pace (the session then takes about four minutes).
Exit code 0 when the whole session passed, 1 when not.
"""
import argparse
import ctypes
import os
import queue
import select
import shutil
import signal
import subprocess
import sys
import threading
import time
import tty

PANEL_TITLE = "Tavrin - FB-100 disk drive"
CABLE_TITLE = "Tavrin - cable not found"
SAVE_TITLE = "Save the disk as"    # string 3022 of the English package
OPEN_TITLE = "Open a disk"         # string 3023
MESSAGE_CAPTION = "Tavrin"         # string 3001
READY_TEXT = "Drive ready"         # string 3020
WAITING_TEXT = "Waiting for the knitting machine"  # string 3042, about 2 s without a command
GUARD_TEXT = "Please switch the drive off before you close Tavrin."  # string 3016
SAVED_PREFIX = "Saved to "         # string 3061, "Saved to %s"
SAVE_QUESTION = ("The knitting machine has changed the disk in the drive.\n\n"
                 "Do you want to save the changes before the disk comes out?")  # string 3060
IMAGE_SIZE = 84160

# Control identifiers of the panel (lang/layout/panel_ids.h).
IDC_SW_TOP, IDC_SW_BOTTOM, IDC_DISK, IDC_LOAD, IDC_EJECT = 1001, 1002, 1003, 1004, 1005
IDC_NEWDISK, IDC_ACCESS, IDC_STATUS, IDC_PORT, IDC_PORTS, IDC_BPDFILE = 57600, 1007, 1008, 1009, 1010, 1011
# The file name field of Wine's file dialogs: an edit inside the combo box cmb13, else edt1.
FILE_NAME_COMBO, FILE_NAME_EDIT = 1148, 1152

LAMP_LIT = (255, 0, 0)     # Access 255 (a transfer under way)
LAMP_UNLIT = (40, 38, 38)  # the lamp of a drive that is off (panel/decorations.h)
EJECT_COLOUR = (0, 128, 192)


class Failed(Exception):
    pass


def echo_of(status):
    """The command as it came, from a status line in words ("Writing sector 12 (W12)" gives W12);
    a status without words (a block that is no command) is its own echo."""
    if status.endswith(")") and " (" in status:
        return status[status.rindex(" (") + 2:-1]
    return status


def log(text):
    print("[%6.1f s] %s" % (time.monotonic() - START, text), flush=True)


START = time.monotonic()


def die_with_parent():
    """In a child before exec: the child is killed when this script ends, however it ends."""
    try:
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        libc.prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def centre(rect):
    left, top, right, bottom = rect
    return (left + right) // 2, (top + bottom) // 2


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Probe:
    """The long-running tavrin-e2e-probe.exe: one command in, lines up to "end" out."""

    def __init__(self, command, env):
        # Texts come in the ANSI code page of Wine's English locale.
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, text=True, bufsize=1,
                                     encoding="cp1252", errors="replace", preexec_fn=die_with_parent)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        # Its first answer waits for Wine to start it, which a loaded machine may take long over.
        self.ask("top", timeout=180)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n").rstrip("\r"))
        self.lines.put(None)

    def ask(self, command, timeout=30):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        out, deadline = [], time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise Failed("the probe did not answer '%s' within %d s" % (command, timeout))
            if line is None:
                raise Failed("the probe ended while answering '%s'" % command)
            if line == "end":
                break
            out.append(line)
        for line in out:
            if line.startswith("error "):
                raise Failed("the probe could not answer '%s': %s" % (command, line[6:]))
        return out

    def top(self):
        windows = []
        for line in self.ask("top"):
            f = line.split("\t")
            windows.append({"hwnd": int(f[0]), "pid": int(f[1]), "visible": f[2] == "1", "class": f[3],
                            "rect": tuple(int(v) for v in f[4].split()), "title": unescape(f[5])})
        return windows

    def children(self, hwnd):
        controls = []
        for line in self.ask("children %d" % hwnd):
            f = line.split("\t")
            controls.append({"hwnd": int(f[0]), "parent": int(f[1]), "id": int(f[2]), "class": f[3],
                             "visible": f[4] == "1", "enabled": f[5] == "1",
                             "rect": tuple(int(v) for v in f[6].split()), "text": unescape(f[7])})
        return controls

    def items(self, hwnd):
        rows = []
        for line in self.ask("items %d" % hwnd):
            f = line.split("\t")
            rows.append({"index": int(f[0]), "selected": f[1] == "1",
                         "rect": tuple(int(v) for v in f[2].split()), "text": unescape(f[3])})
        return rows

    def owner(self, hwnd):
        """The window's owner (0: none) and whether the owner takes input."""
        f = self.ask("owner %d" % hwnd)[0].split("\t")
        return int(f[0]), f[1] == "1"

    def folder(self, hwnd):
        """The folder an open file dialog shows."""
        return unescape(self.ask("folder %d" % hwnd)[0])

    def client(self, hwnd):
        """The window's client area on the screen."""
        return tuple(int(v) for v in self.ask("client %d" % hwnd)[0].split())

    def root_at(self, x, y):
        f = self.ask("at %d %d" % (x, y))[0].split("\t")
        return int(f[1])

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired, ValueError):
            self.proc.kill()


class Session:
    def __init__(self, args):
        self.args = args
        self.tree = os.path.abspath(args.tree)
        self.out = os.path.abspath(args.out)
        self.here = os.path.dirname(os.path.abspath(__file__))
        self.winerun = os.path.join(self.here, "..", "..", "scripts", "wine-run")
        self.run_dir = os.path.join(self.out, "run")
        self.disks = os.path.join(self.out, "disks")
        self.prefix = os.path.join(self.out, "wineprefix")
        self.shim_log = os.path.join(self.out, "modemshim.log")
        self.com_link = os.path.join(self.prefix, "dosdevices", "com%d" % args.com)
        self.children = []     # every process started here, ended in finish()
        self.xvfb = None
        self.machine = None
        self.tavrin = None
        self.tavrin_log_name = "wine.log"
        self.machine_log_name = "machine.log"
        self.probe = None
        self.panel = None
        self.env = None
        self.steps = 0
        self.session_over = False   # the machine has ended its session: its end is no failure

    # ---- processes ----

    def start(self, command, **kwargs):
        proc = subprocess.Popen(command, preexec_fn=die_with_parent, **kwargs)
        self.children.append(proc)
        return proc

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failed("the virtual display (Xvfb) did not start")
        display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=display, TAVRIN_WINEPREFIX=self.prefix)
        self.env.pop("LD_PRELOAD", None)
        log("virtual display %s" % display)

    def wine(self, *command, timeout=180, check=True):
        r = subprocess.run([self.winerun] + list(command), env=self.env, cwd=self.tree, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, timeout=timeout, preexec_fn=die_with_parent)
        if check and r.returncode != 0:
            raise Failed("%s failed (%d): %s" % (" ".join(command), r.returncode, r.stdout.strip()[-500:]))
        return r

    def finish(self):
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        if self.probe:
            self.probe.close()
        for proc in reversed(self.children):
            if proc.poll() is None:
                proc.kill()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    pass
        if os.path.islink(self.com_link):
            os.unlink(self.com_link)
        # This prefix's Wine only: its server, desktop and services.
        if self.env and os.path.isdir(self.prefix):
            subprocess.run(["wineserver", "-k"], env=dict(self.env, WINEPREFIX=self.prefix),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    # ---- the screen ----

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True, timeout=30)

    # Time limits are generous: they only matter when something is wrong, and a machine busy with
    # many Wine tests at once may take tens of seconds to start a program or open a dialog.
    def wait(self, what, predicate, timeout=60, interval=0.1, messages_allowed=False):
        """Polls predicate() until it gives a true value, which is returned; fails after timeout,
        naming any message box Tavrin shows instead (unless messages are allowed)."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if not messages_allowed:
                self.no_message_box(what)
            if self.tavrin and self.tavrin.poll() is not None:
                raise Failed("%s: Tavrin ended with exit code %d" % (what, self.tavrin.returncode))
            if time.monotonic() > deadline:
                raise Failed("%s: not within %d s" % (what, timeout))
            time.sleep(interval)

    def message_boxes(self):
        boxes = []
        for w in self.probe.top():
            if w["visible"] and w["class"] == "#32770" and w["title"] == MESSAGE_CAPTION:
                texts = [c["text"] for c in self.probe.children(w["hwnd"]) if c["class"] == "Static" and c["text"]]
                boxes.append(" / ".join(texts).replace("\n", " "))
        return boxes

    def no_message_box(self, what):
        boxes = self.message_boxes()
        if boxes:
            self.screenshot_window(self.panel, "failure.png")
            raise Failed("%s: Tavrin shows a message instead: %s" % (what, " | ".join(boxes)))

    def await_box(self, fits, what, timeout=60):
        """Tavrin's message box whose text the function `fits` accepts, once it is shown: (window,
        its controls)."""
        deadline = time.monotonic() + timeout
        while True:
            for w in self.probe.top():
                if w["visible"] and w["class"] == "#32770" and w["title"] == MESSAGE_CAPTION:
                    controls = self.probe.children(w["hwnd"])
                    if any(c["class"] == "Static" and fits(c["text"]) for c in controls):
                        return w, controls
            if time.monotonic() > deadline:
                raise Failed("%s: the message did not appear (shown: %s)" % (what, self.message_boxes()))
            time.sleep(0.1)

    def dismiss_message(self, text, what):
        """Waits for Tavrin's message box with that text and presses its button."""
        window, controls = self.await_box(lambda t: t == text, what)
        buttons = [c for c in controls if c["class"] == "Button" and c["visible"]]
        if len(buttons) != 1:
            raise Failed("%s: the message has %d buttons, not one" % (what, len(buttons)))
        self.click(window, buttons[0]["rect"], "the message's %s button" % buttons[0]["text"], messages_allowed=True)
        self.wait_plain("%s: the message closes" % what,
                        lambda: not any(w["hwnd"] == window["hwnd"] and w["visible"] for w in self.probe.top()), 30)
        log("%s: the message '%s' was shown and answered" % (what, text))

    def answer_message(self, text, button, what, shot=None):
        """Waits for Tavrin's message box with that text (or whose text the function `text` accepts),
        saves a picture of it over the panel under the name `shot` if given, and presses the button
        of that caption (without its '&')."""
        fits = text if callable(text) else (lambda t: t == text)
        window, controls = self.await_box(fits, what)
        buttons = {c["text"].replace("&", ""): c for c in controls if c["class"] == "Button" and c["visible"]}
        if button not in buttons:
            raise Failed("%s: the message has no button %s (it has %s)" % (what, button, sorted(buttons)))
        if shot:
            last = None
            for _ in range(30):  # once what the screen shows of it stays the same
                _, _, _, ppm = self.grab(self.around(self.panel, window)["rect"])
                if ppm == last:
                    break
                last = ppm
                time.sleep(0.2)
            self.save_png(last, shot)
        self.click(window, buttons[button]["rect"], "%s: %s" % (what, button), messages_allowed=True)
        self.wait_plain("%s: the message closes" % what,
                        lambda: not any(w["hwnd"] == window["hwnd"] and w["visible"] for w in self.probe.top()), 30)
        log("%s: the message was answered %s" % (what, button))
        return buttons

    def step(self, text):
        self.steps += 1
        log("=== step %d: %s" % (self.steps, text))

    def window(self, title):
        for w in self.probe.top():
            if w["visible"] and w["title"] == title:
                return w
        return None

    def control(self, window, ident, cls=None):
        for c in self.probe.children(window["hwnd"]):
            if c["id"] == ident and (cls is None or c["class"] == cls):
                return c
        raise Failed("%s has no control %d" % (window["title"], ident))

    def text(self, ident):
        return self.control(self.panel, ident)["text"]

    def click(self, window, rect, what, messages_allowed=False):
        """A click in the middle of rect, once the point shows that window (nothing covers it)."""
        x, y = centre(rect)
        self.wait("%s: the point (%d, %d) shows %s" % (what, x, y, window["title"]),
                  lambda: self.probe.root_at(x, y) == window["hwnd"], timeout=30, messages_allowed=messages_allowed)
        self.xdotool("mousemove", x, y, "click", 1)
        log("clicked %s at (%d, %d)" % (what, x, y))

    def grab(self, rect):
        """The pixels of a screen rectangle: (width, height, RGB bytes)."""
        left, top, right, bottom = rect
        w, h = right - left, bottom - top
        r = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, left, top), "+repage",
                            "-depth", "8", "ppm:-"], env=self.env, stdout=subprocess.PIPE, timeout=30, check=True)
        data = r.stdout
        # P6 header: magic, width, height, maximum, each followed by white space.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        pixels = data[pos + 1:]
        return int(fields[1]), int(fields[2]), pixels, data

    @staticmethod
    def count(width, height, pixels, colour, sub=None):
        """How many pixels have exactly that colour, in sub (x0, y0, x1, y1 within the picture)."""
        x0, y0, x1, y1 = sub if sub else (0, 0, width, height)
        target = bytes(colour)
        n = 0
        for y in range(max(0, y0), min(height, y1)):
            row = pixels[(y * width + max(0, x0)) * 3:(y * width + min(width, x1)) * 3]
            n += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == target)
        return n

    def save_png(self, ppm, name):
        path = os.path.join(self.out, name)
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=True, timeout=30)
        log("screenshot %s" % path)
        return path

    def screenshot_window(self, window, name):
        if window:
            try:
                _, _, _, ppm = self.grab(window["rect"])
                self.save_png(ppm, name)
            except (subprocess.SubprocessError, OSError):
                pass

    @staticmethod
    def around(first, second):
        """A window-like record whose rectangle holds both windows (on the screen)."""
        a, b = first["rect"], second["rect"]
        return {"title": second["title"], "rect": (max(0, min(a[0], b[0])), max(0, min(a[1], b[1])),
                                                   max(a[2], b[2]), max(a[3], b[3]))}

    def within(self, window, rect):
        """rect (screen) in the coordinates of the window's picture."""
        return (rect[0] - window["rect"][0], rect[1] - window["rect"][1],
                rect[2] - window["rect"][0], rect[3] - window["rect"][1])

    def answer_file_dialog(self, title, path, shot=None):
        """Types a path into the named file dialog as a person would and presses Return; with shot,
        first saves a screenshot of the dialog and the panel together under that name."""
        dialog = self.wait("the dialog '%s' opens" % title, lambda: self.window(title), timeout=90)
        fields = self.probe.children(dialog["hwnd"])
        combos = {c["hwnd"] for c in fields if c["id"] == FILE_NAME_COMBO}
        edits = [c for c in fields if c["class"] == "Edit" and c["visible"] and
                 (c["parent"] in combos or c["id"] == FILE_NAME_EDIT)]
        if not edits:
            raise Failed("the dialog '%s' has no file name field" % title)
        field = edits[0]

        def typed():
            for c in self.probe.children(dialog["hwnd"]):
                if c["hwnd"] == field["hwnd"]:
                    return c["text"] == path
            return False
        # Keys reach the window under the pointer, sometimes late: the field's text shows when they
        # have arrived. Selecting the whole text first makes typing it again harmless.
        for attempt in range(3):
            self.click(dialog, field["rect"], "the file name field of '%s'" % title)
            self.xdotool("key", "End")
            self.xdotool("key", "shift+Home")
            self.xdotool("type", "--delay", 15, path)
            try:
                self.wait("the name %s is typed into '%s'" % (path, title), typed, timeout=15)
                break
            except Failed:
                if attempt == 2:
                    raise
                log("the typed name has not arrived yet; typing it again")
        if shot:
            self.screenshot_window(self.around(self.panel, dialog), shot)
        self.xdotool("key", "Return")
        self.wait("the dialog '%s' closes" % title, lambda: not self.window(title), timeout=60)
        log("answered '%s' with %s" % (title, path))

    # ---- the session ----

    def prepare(self):
        self.stage()
        self.start_wine()
        self.start_machine(self.args.seed)

    def stage(self, packages=("TavrinEn.dll",)):
        """A fresh run folder with Tavrin.exe, its language packages, its pictures and the D2XX
        stand-in, and an empty disks folder."""
        for name in ("run", "disks"):
            shutil.rmtree(os.path.join(self.out, name), ignore_errors=True)
        os.makedirs(self.run_dir)
        os.makedirs(self.disks)
        for name in os.listdir(self.out):
            if name.endswith(".png") or name.endswith(".log"):
                os.unlink(os.path.join(self.out, name))
        app = os.path.join(self.tree, "app")
        for name in ["Tavrin.exe"] + list(packages) + [n for n in os.listdir(app) if n.endswith(".bmp")]:
            shutil.copy(os.path.join(app, name), self.run_dir)
        telo = os.path.join(self.tree, "framework", "host", "TELO32.dll")
        if not os.path.exists(telo):
            telo = os.path.join(app, "TELO32.dll")
        shutil.copy(telo, self.run_dir)
        shutil.copy(os.path.join(self.tree, "tools", "ftd2xx", "full", "ftd2xx.dll"), self.run_dir)
        with open(os.path.join(self.run_dir, "ftd2xx-scenario.txt"), "w") as f:
            # Two cables; the one the machine hangs on is listed second, so it must be picked.
            f.write("device\ndescription=Quorstel\nport=%d\n" % self.args.other_com)
            f.write("device\ndescription=Quorstel\nport=%d\n" % self.args.com)

    def start_wine(self):
        """The virtual display and this session's Wine prefix, with no port remembered."""
        self.start_display()
        t0 = time.monotonic()
        self.wine("cmd", "/c", "exit", "0", timeout=300)
        log("Wine prefix %s ready (%.1f s)" % (self.prefix, time.monotonic() - t0))
        # No port remembered from an earlier run: the list alone decides.
        self.wine("reg", "delete", r"HKCU\Software\Velmarsh\Tavrin\Settings", "/v", "Port1", "/f", check=False)

    def start_machine(self, seed, log_name="machine.log", extra=()):
        """The machine's end of the line on a new pseudo-terminal, and the port mapped to the
        drive's end of it."""
        path_file = os.path.join(self.out, "machine-pty.txt")
        if os.path.exists(path_file):
            os.unlink(path_file)
        self.machine_log = open(os.path.join(self.out, log_name), "w")
        self.machine_log_name = log_name
        self.machine = self.start([self.args.machine, "--pty", "--path-file", path_file, "--baud", str(self.args.baud),
                                   "--sectors", str(self.args.sectors), "--seed", str(seed),
                                   "--wait", "600"] + list(extra), stdout=self.machine_log, stderr=subprocess.STDOUT)
        slave = self.wait_plain("the machine opens its line", lambda: os.path.exists(path_file) and
                                open(path_file).read().strip(), 60)
        self.map_com(slave)
        log("COM%d is %s, the knitting machine's line" % (self.args.com, slave))

    def map_com(self, device):
        """The prefix's COM<N> is that device from now on."""
        os.makedirs(os.path.dirname(self.com_link), exist_ok=True)
        if os.path.lexists(self.com_link):
            os.unlink(self.com_link)
        os.symlink(device, self.com_link)

    def open_held_line(self):
        """A new pseudo-terminal in raw mode whose far end is mapped as COM<N>; returns its master,
        which the caller holds (the drive's end is open only while Wine holds it)."""
        master, slave = os.openpty()
        tty.setraw(slave)
        name = os.ttyname(slave)
        os.close(slave)
        self.map_com(name)
        return master, name

    def wait_plain(self, what, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = predicate()
            if value:
                return value
            if self.machine and not self.session_over and self.machine.poll() is not None:
                raise Failed("%s: the machine ended (%d)" % (what, self.machine.returncode))
            time.sleep(0.05)
        raise Failed("%s: not within %d s" % (what, timeout))

    def start_tavrin(self, log_name="wine.log", wait_panel=True):
        """Starts Tavrin.exe (and the probe, the first time) and waits for its panel, unless told
        not to wait."""
        env = dict(self.env, TAVRIN_MODEMSHIM_LOG=self.shim_log,
                   LD_PRELOAD=os.path.join(self.args.shim_dir, "$LIB", "libtavrin_modemshim.so"))
        self.tavrin_log = open(os.path.join(self.out, log_name), "w")
        self.tavrin_log_name = log_name
        self.tavrin = self.start([self.winerun, os.path.join(self.run_dir, "Tavrin.exe")], cwd=self.run_dir,
                                 env=env, stdout=self.tavrin_log, stderr=subprocess.STDOUT)
        if self.probe is None:
            self.probe = Probe([self.winerun, os.path.abspath(self.args.probe)], self.env)
        def panel_open():
            if self.window(CABLE_TITLE):
                raise Failed("Tavrin found no cable: it shows '%s' instead of the panel" % CABLE_TITLE)
            return self.window(PANEL_TITLE)
        if not wait_panel:
            return None
        self.panel = self.wait("the panel opens", panel_open, timeout=180)
        log("the panel is at %s" % (self.panel["rect"],))
        return self.panel

    def refresh_panel(self):
        self.panel = self.window(PANEL_TITLE) or self.panel

    def run(self):
        a = self.args
        phases = {}
        self.prepare()
        t_start = time.monotonic()
        self.step("start Tavrin.exe")
        self.start_tavrin()
        panel = self.panel

        # Off: painted once the Eject button shows its colour.
        eject = self.within(panel, self.control(panel, IDC_EJECT)["rect"])
        shot = self.wait("the panel is painted", lambda: self._painted(panel, eject), timeout=60)
        self.save_png(shot[3], "01-off.png")
        lamp = self.within(panel, self.control(panel, IDC_ACCESS)["rect"])
        if self.count(shot[0], shot[1], shot[2], LAMP_UNLIT, lamp) < (lamp[2] - lamp[0]) * (lamp[3] - lamp[1]) * 3 // 4:
            raise Failed("the access lamp is not dark while the drive is off")
        slot = self.within(panel, self.control(panel, IDC_DISK)["rect"])
        off_slot = self._region(shot, slot)

        # The port: a click on its row of the list.
        self.step("pick the port Com%d, where the knitting machine hangs" % a.com)
        ports = self.control(panel, IDC_PORTS, "ListBox")
        rows = self.probe.items(ports["hwnd"])
        wanted = "Com%d" % a.com
        listed = [r["text"] for r in rows]
        if wanted not in listed or "Com%d" % a.other_com not in listed:
            raise Failed("the port list shows %s, not both cables" % listed)
        row = [r for r in rows if r["text"] == wanted][0]
        self.click(panel, row["rect"], "the port %s" % wanted)
        self.wait("the port field shows %s" % wanted, lambda: self.text(IDC_PORT) == wanted)
        self.screenshot_window(panel, "02-port.png")

        # A new disk, named without extension: the empty slot takes it at once. Made while the drive is
        # off, so that the machine, which asks for a disk every two seconds, does not start on it.
        self.step("make a new disk, named blank (no extension): it goes into the empty slot")
        t0 = time.monotonic()
        blank = os.path.join(self.disks, "blank")
        self.click(panel, self.control(panel, IDC_NEWDISK)["rect"], "New disk")
        self.answer_file_dialog(SAVE_TITLE, windows_path(blank), "04-new-disk.png")
        self.wait_plain("the new disk blank.bpd is written",
                        lambda: os.path.exists(blank + ".bpd") and os.path.getsize(blank + ".bpd") == IMAGE_SIZE, 30)
        if os.path.exists(blank):
            raise Failed("the new disk was also written without its extension")
        with open(blank + ".bpd", "rb") as f:
            if f.read() != bytes(IMAGE_SIZE):
                raise Failed("the new disk is not 84160 zero bytes")
        self.wait("the disk file field shows the new disk",
                  lambda: self.text(IDC_BPDFILE).lower() == windows_path(blank + ".bpd").lower())
        self.wait("Load is unavailable while the new disk is in", lambda: not self.control(panel, IDC_LOAD)["enabled"])
        # Unchanged, it comes out without a question, and the disk file field empties.
        self.click(panel, self.control(panel, IDC_EJECT)["rect"], "Eject")
        self.wait("Load is available again", lambda: self.control(panel, IDC_LOAD)["enabled"])
        self.wait("the disk file field is empty with the slot", lambda: self.text(IDC_BPDFILE) == "")
        phases["new disk"] = time.monotonic() - t0

        # On.
        self.step("switch the drive on")
        t0 = time.monotonic()
        self.click(panel, self.control(panel, IDC_SW_TOP)["rect"], "On")
        # The machine asks "D" every two seconds from its start; one asked while the drive was off
        # waits on the line and is shown on the status line at once, over "Drive ready" (in words,
        # with the D after them). Either shows that the drive was switched on and serves.
        self.wait("the status line shows '%s' (or the machine's D that replaces it)" % READY_TEXT,
                  lambda: self.text(IDC_STATUS) == READY_TEXT or echo_of(self.text(IDC_STATUS)) == "D")
        self.screenshot_window(panel, "03-on.png")
        phases["on"] = time.monotonic() - t0

        # Esc while the drive is on: the panel asks to switch off first and stays.
        x, y = centre(self.control(panel, IDC_STATUS)["rect"])
        self.xdotool("mousemove", x, y)
        self.xdotool("key", "Escape")
        self.dismiss_message(GUARD_TEXT, "Esc while the drive is on")
        if not self.window(PANEL_TITLE) or self.tavrin.poll() is not None:
            raise Failed("the panel closed on Esc while the drive was on")

        # Load it.
        self.step("load the new disk blank.bpd")
        t0 = time.monotonic()
        self.click(panel, self.control(panel, IDC_LOAD)["rect"], "Load")
        self.answer_file_dialog(OPEN_TITLE, windows_path(blank + ".bpd"), "05-load.png")
        self.wait("the disk file field shows the loaded disk",
                  lambda: self.text(IDC_BPDFILE).lower() == windows_path(blank + ".bpd").lower())
        self.wait("Load is unavailable while a disk is in", lambda: not self.control(panel, IDC_LOAD)["enabled"])
        shot = self.wait("the slot shows a disk",
                         lambda: self._changed(panel, slot, off_slot), timeout=30)
        self.save_png(shot[3], "05-loaded.png")
        phases["load"] = time.monotonic() - t0

        # The machine formats the disk, writes every sector and reads it back; the lamp and the
        # status line follow.
        self.step("the machine formats the disk, writes %d sectors and reads them back%s" %
                  (a.sectors, " at %d baud" % a.baud if a.baud else ", unpaced"))
        t0 = time.monotonic()
        lamp = self.within(panel, self.control(panel, IDC_ACCESS)["rect"])
        lamp_area = (lamp[2] - lamp[0]) * (lamp[3] - lamp[1])
        status = self.control(panel, IDC_STATUS)
        lit = None
        seen = set()
        deadline = time.monotonic() + a.session_timeout
        while self.machine.poll() is None:
            if time.monotonic() > deadline:
                raise Failed("the machine's session did not end within %d s; its log: %s" %
                             (a.session_timeout, self.tail("machine.log")))
            if self.tavrin.poll() is not None:
                raise Failed("Tavrin ended during the session (%d)" % self.tavrin.returncode)
            if lit is None:
                shot = self.grab(panel["rect"])
                if self.count(shot[0], shot[1], shot[2], LAMP_LIT, lamp) >= lamp_area // 2:
                    lit = shot
                    self.save_png(shot[3], "06-lit.png")
            text = [c for c in self.probe.children(panel["hwnd"]) if c["hwnd"] == status["hwnd"]][0]["text"]
            if text:
                seen.add(text)
            self.no_message_box("the session")
            time.sleep(0.05)
        phases["session"] = time.monotonic() - t0
        self.session_over = True
        self.machine_log.flush()
        if self.machine.returncode != 0:
            raise Failed("the machine's session failed (%d): %s" % (self.machine.returncode, self.tail("machine.log")))
        log("the machine's session passed (%.1f s): %s" % (phases["session"], self.tail("machine.log", 1)))
        if lit is None:
            raise Failed("no screenshot during the session shows the access lamp lit")
        shot = self.wait("the access lamp goes out after the session",
                         lambda: self._lamp_out(panel, lamp), timeout=30)
        self.save_png(shot[3], "06-over.png")
        # Each command in words, with the command after them.
        worded = sorted(t for t in seen if echo_of(t) != t)
        commands = sorted({echo_of(t) for t in worded if echo_of(t)[:1] in "FBWAR" and echo_of(t)[1:].isdigit()})
        letters = {t[0] for t in commands}
        log("the status line said %d different commands in words, e.g. %s" % (len(commands), "; ".join(worded[:6])))
        if not {"W", "R"} <= letters:
            raise Failed("the status line never said a write and a read command (saw %s)" % sorted(seen))

        # Eject, and save under a name without extension.
        self.step("eject the disk and save it as knitted (no extension)")
        t0 = time.monotonic()
        knitted = os.path.join(self.disks, "knitted")
        self.click(panel, self.control(panel, IDC_EJECT)["rect"], "Eject")
        self.answer_message(SAVE_QUESTION, "Yes", "Eject of the changed disk")
        self.answer_file_dialog(SAVE_TITLE, windows_path(knitted), "07-eject.png")
        self.wait_plain("the disk is saved as knitted.bpd",
                        lambda: os.path.exists(knitted + ".bpd") and os.path.getsize(knitted + ".bpd") == IMAGE_SIZE, 30)
        self.wait("Load is available again", lambda: self.control(panel, IDC_LOAD)["enabled"])
        shot = self.wait("the slot is empty again", lambda: self._same(panel, slot, off_slot), timeout=30)
        self.save_png(shot[3], "07-ejected.png")
        phases["eject"] = time.monotonic() - t0
        if os.path.exists(knitted):
            raise Failed("the saved disk was also written without its extension")
        leftovers = sorted(set(os.listdir(self.disks)) - {"blank.bpd", "knitted.bpd"})
        if leftovers:
            raise Failed("files left beside the disks: %s" % leftovers)
        with open(blank + ".bpd", "rb") as f:
            if f.read() != bytes(IMAGE_SIZE):
                raise Failed("the new disk changed, though the disk was saved under another name")
        verify = subprocess.run([a.machine, "--verify", knitted + ".bpd", "--sectors", str(a.sectors),
                                 "--seed", str(a.seed)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if verify.returncode != 0:
            raise Failed("the saved disk is not what the machine wrote: %s" % verify.stdout.strip())
        log(verify.stdout.strip())

        # Off, and close with Esc.
        self.step("switch the drive off and close the panel")
        t0 = time.monotonic()
        self.click(panel, self.control(panel, IDC_SW_BOTTOM)["rect"], "Off")
        self.wait("the status line is cleared", lambda: self.text(IDC_STATUS) == "")
        lamp = self.within(panel, self.control(panel, IDC_ACCESS)["rect"])
        lamp_area = (lamp[2] - lamp[0]) * (lamp[3] - lamp[1])
        shot = self.wait("the access lamp is dark with the drive off",
                         lambda: self._lamp_is(panel, lamp, LAMP_UNLIT, lamp_area * 3 // 4), timeout=30)
        self.save_png(shot[3], "08-off.png")
        phases["off"] = time.monotonic() - t0
        self.close_with_escape()
        total = time.monotonic() - t_start
        log("Tavrin ended with exit code 0")

        self.check_traces()
        log("phases: " + ", ".join("%s %.1f s" % (k, v) for k, v in phases.items()))
        log("the whole session on the panel took %.1f s" % total)

    def close_with_escape(self):
        """Esc over the panel, as often as needed until Tavrin ends; it must end with exit code 0."""
        x, y = centre(self.control(self.panel, IDC_STATUS)["rect"])
        self.xdotool("mousemove", x, y)
        code = None
        for _ in range(20):
            self.xdotool("key", "Escape")
            try:
                code = self.tavrin.wait(timeout=3)
                break
            except subprocess.TimeoutExpired:
                self.no_message_box("closing with Esc")
        if code is None:
            raise Failed("Tavrin did not end after Esc")
        if code != 0:
            raise Failed("Tavrin ended with exit code %d" % code)

    def check_traces(self):
        a = self.args
        r = self.wine("reg", "query", r"HKCU\Software\Velmarsh\Tavrin\Settings", "/v", "Port1", check=False)
        if "Com%d" % a.com not in r.stdout:
            raise Failed("switching off did not remember Com%d in the registry: %s" % (a.com, r.stdout.strip()))
        trace = os.path.join(self.run_dir, "DuzEvi.txt")
        text = open(trace, errors="replace").read() if os.path.exists(trace) else ""
        if "port %d OK" % a.com not in text:
            raise Failed("the port's trace does not show COM%d opened: %r" % (a.com, text[-300:]))
        lines = open(self.shim_log).read().splitlines() if os.path.exists(self.shim_log) else []
        settings = [l for l in lines if " TIOCMSET " in l or " TIOCMBIS " in l or " TIOCMBIC " in l]
        if not any(l.endswith("dtr=1 rts=1") for l in settings):
            raise Failed("the drive never raised DTR and RTS (modem-line log: %s)" % settings[-5:])
        if not settings or not settings[-1].endswith("dtr=0 rts=0"):
            raise Failed("the drive did not lower DTR and RTS when switched off (%s)" % settings[-3:])
        log("registry Port1 is Com%d; the trace shows the port opened; DTR and RTS went up and down" % a.com)

    def tail(self, name, count=5):
        path = os.path.join(self.out, name)
        try:
            return " / ".join(open(path, errors="replace").read().strip().splitlines()[-count:])
        except OSError:
            return ""

    def _lamp_is(self, window, lamp, colour, at_least):
        shot = self.grab(window["rect"])
        return shot if self.count(shot[0], shot[1], shot[2], colour, lamp) >= at_least else None

    def _lamp_out(self, window, lamp):
        shot = self.grab(window["rect"])
        return shot if self.count(shot[0], shot[1], shot[2], LAMP_LIT, lamp) == 0 else None

    def _painted(self, window, eject):
        shot = self.grab(window["rect"])
        return shot if self.count(shot[0], shot[1], shot[2], EJECT_COLOUR, eject) > 100 else None

    def _region(self, shot, sub):
        width, _, pixels, _ = shot
        x0, y0, x1, y1 = sub
        return b"".join(pixels[(y * width + x0) * 3:(y * width + x1) * 3] for y in range(y0, y1))

    def _changed(self, window, sub, before):
        shot = self.grab(window["rect"])
        return shot if self._region(shot, sub) != before else None

    def _same(self, window, sub, before):
        shot = self.grab(window["rect"])
        return shot if self._region(shot, sub) == before else None


def common_arguments(description):
    """The options every session on the panel takes."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--machine", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--shim-dir", required=True)
    ap.add_argument("--com", type=int, default=61)
    ap.add_argument("--other-com", type=int, default=62)
    ap.add_argument("--sectors", type=int, default=80)
    ap.add_argument("--baud", type=int, default=0, help="pace of the machine's line (0: unpaced)")
    return ap


def run_session(session, name):
    """Runs session.run(), ending every process it started on every path; the exit code."""
    args = session.args
    for option in ("tree", "out", "machine", "probe", "shim_dir"):
        setattr(args, option, os.path.abspath(getattr(args, option)))
    os.makedirs(args.out, exist_ok=True)

    # A time limit (ctest's) or ^C ends the session through finish() like any failure.
    def stop(signum, frame):
        raise Failed("stopped by signal %d" % signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    ok = False
    try:
        session.run()
        ok = True
    except Failed as e:
        log("FAIL: %s" % e)
        if session.panel is not None and not os.path.exists(os.path.join(args.out, "failure.png")):
            session.screenshot_window(session.panel, "failure.png")
        if session.tavrin is not None:
            log("Tavrin's output: %s" % session.tail(session.tavrin_log_name))
        if session.machine is not None:
            log("the machine's log: %s" % session.tail(session.machine_log_name))
    finally:
        session.finish()
    log("%s: %s" % (name, "PASSED" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    ap = common_arguments(__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--session-timeout", type=int, default=None,
                    help="seconds the machine's session may take (300 unpaced, 900 paced)")
    args = ap.parse_args()
    if args.session_timeout is None:
        args.session_timeout = 300 if args.baud == 0 else 900
    return run_session(Session(args), "panel_e2e")


if __name__ == "__main__":
    sys.exit(main())
