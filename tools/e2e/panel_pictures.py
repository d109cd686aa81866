#!/usr/bin/env python3
"""A damaged open.bmp (the empty slot's picture) never traps the knitter in the panel.

The real Tavrin.exe under Wine on a virtual display, worked with real clicks and keys as in
panel_e2e.py (whose Session this extends: its Wine prefix, display, probe and file dialogs). For each
case of the table below, Tavrin.exe is staged with that open.bmp in its folder and started; then, as
a knitter:
  pick COM<N> in the port list, On, Load a disk file (84160 zero bytes, through the open dialog):
  Load is greyed and the disk file field shows the file; Eject (the disk is unchanged: no question,
  no save dialog): Load is available again, the disk file is as it was; Off (no "Please eject the
  disk before you switch the drive off"): the status line is cleared; Esc closes the panel with exit
  code 0. No message box of Tavrin's is shown at any point.
The drive's end of the line is a pseudo-terminal held by this script and mapped as COM<N> (nothing
talks on it, so the disk stays unchanged); the modem-line library is preloaded as in panel_e2e.py.
The cases run one after another in one Wine prefix; each leaves a screenshot of the panel after Off,
OUT/pictures-<case>.png, and its Wine log OUT/wine-<case>.log.

  panel_pictures.py --tree WINDOWS_TREE --out DIR --machine HOST_TAVRIN_MACHINE --probe PROBE_EXE
                    --shim-dir DIR [--com 65] [--other-com 66] [--case NAME ...]
--machine is taken as by every session on the panel but not started: nothing talks on the line.
Exit code 0 when every case passed, 1 when not.
"""
import os
import random
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as e2e  # noqa: E402
from panel_e2e import Failed, log, windows_path, IMAGE_SIZE  # noqa: E402

PICTURE = "open.bmp"


def huge(good):
    """The real picture with headers that claim a file of 4 GB and 1,000,000 x 1,000,000 pixels."""
    data = bytearray(good)
    struct.pack_into("<I", data, 2, 0xFFFFFFFF)                 # bfSize
    struct.pack_into("<ii", data, 18, 1000000, 1000000)         # biWidth, biHeight
    struct.pack_into("<I", data, 34, 0xFFFFFFF0)                # biSizeImage
    return bytes(data)


def random_bytes(good):
    """Noise behind the signature "BM", so that a reader gets past its first check."""
    return b"BM" + random.Random(18).randbytes(len(good) - 2)


# Each case: its name and what becomes of open.bmp (bytes to write, None to remove it, or "folder").
CASES = [
    ("missing", lambda good: None),
    ("empty", lambda good: b""),
    ("folder", lambda good: "folder"),
    ("cut-header", lambda good: good[:30]),   # inside the info header, behind the file header
    ("huge", huge),
    ("random", random_bytes),
]


class PicturesSession(e2e.Session):
    def __init__(self, args):
        super().__init__(args)
        self.master = None
        self.drained = 0
        self.results = []

    # ---- the line ----

    def open_line(self):
        """A pseudo-terminal mapped as COM<N>: the drive opens it on On; what the drive writes on it
        is read and counted, and nothing is ever written to it."""
        self.master, name = self.open_held_line()

        def drain():
            while True:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    # No one holds the drive's end yet (or any more): look again shortly.
                    if self.master is None:
                        return
                    time.sleep(0.1)
                    continue
                if not chunk:
                    return
                self.drained += len(chunk)
        threading.Thread(target=drain, daemon=True).start()
        log("COM%d is %s, a line on which nothing talks" % (self.args.com, name))

    def finish(self):
        super().finish()
        if self.master is not None:
            master, self.master = self.master, None
            os.close(master)

    def shim_lines(self):
        """The modem-line library's log so far: how the drive set the line's DTR and RTS."""
        if not os.path.exists(self.shim_log):
            return []
        with open(self.shim_log) as f:
            return f.read().splitlines()

    # ---- messages ----

    def no_message_box(self, what):
        """Beyond Tavrin's own message boxes: any other dialog of Tavrin's but the open dialog."""
        super().no_message_box(what)
        if self.panel is None:
            return
        for w in self.probe.top():
            if (w["visible"] and w["pid"] == self.panel["pid"] and w["class"] == "#32770"
                    and w["hwnd"] != self.panel["hwnd"] and w["title"] != e2e.OPEN_TITLE):
                self.screenshot_window(self.around(self.panel, w), "failure.png")
                raise Failed("%s: Tavrin shows the window '%s'" % (what, w["title"]))

    # ---- the cases ----

    def damage(self, case, make):
        """The run folder's open.bmp as the case has it."""
        path = os.path.join(self.run_dir, PICTURE)
        if os.path.isdir(path):
            os.rmdir(path)
        elif os.path.exists(path):
            os.unlink(path)
        with open(os.path.join(self.tree, "app", PICTURE), "rb") as f:
            good = f.read()
        what = make(good)
        if what == "folder":
            os.mkdir(path)
            return "a folder"
        if what is None:
            return "none"
        with open(path, "wb") as f:
            f.write(what)
        return "%d bytes" % len(what)

    def one_case(self, case, make):
        a = self.args
        damaged = self.damage(case, make)
        shim_from = len(self.shim_lines())
        self.step("%s: open.bmp is %s" % (case, damaged))
        self.panel = None
        self.start_tavrin("wine-%s.log" % case)
        panel = self.panel
        eject = self.within(panel, self.control(panel, e2e.IDC_EJECT)["rect"])
        shot = self.wait("%s: the panel is painted" % case, lambda: self._painted(panel, eject), timeout=60)
        slot = self.within(panel, self.control(panel, e2e.IDC_DISK)["rect"])
        empty_slot = self._region(shot, slot)
        if not self.control(panel, e2e.IDC_LOAD)["enabled"]:
            raise Failed("%s: Load is greyed before any disk is in" % case)

        # The port and On.
        wanted = "Com%d" % a.com
        rows = [r for r in self.probe.items(self.control(panel, e2e.IDC_PORTS, "ListBox")["hwnd"])
                if r["text"] == wanted]
        if not rows:
            raise Failed("%s: the port list does not show %s" % (case, wanted))
        self.click(panel, rows[0]["rect"], "the port %s" % wanted)
        self.wait("%s: the port field shows %s" % (case, wanted), lambda: self.text(e2e.IDC_PORT) == wanted)
        self.click(panel, self.control(panel, e2e.IDC_SW_TOP)["rect"], "On")
        # "Drive ready", which the waiting words replace after about two seconds without a command.
        self.wait("%s: the status line shows '%s'" % (case, e2e.READY_TEXT),
                  lambda: self.text(e2e.IDC_STATUS) in (e2e.READY_TEXT, e2e.WAITING_TEXT))

        # Load.
        disk = os.path.join(self.disks, "disk-%s.bpd" % case)
        content = bytes(IMAGE_SIZE)
        with open(disk, "wb") as f:
            f.write(content)
        self.click(panel, self.control(panel, e2e.IDC_LOAD)["rect"], "Load")
        self.answer_file_dialog(e2e.OPEN_TITLE, windows_path(disk))
        self.wait("%s: the disk file field shows the disk" % case,
                  lambda: self.text(e2e.IDC_BPDFILE).lower() == windows_path(disk).lower())
        self.wait("%s: Load is greyed while the disk is in" % case,
                  lambda: not self.control(panel, e2e.IDC_LOAD)["enabled"])
        self.wait("%s: the slot shows the disk" % case, lambda: self._changed(panel, slot, empty_slot), timeout=30)

        # Eject: the disk is unchanged, so nothing is asked and no save dialog opens.
        self.click(panel, self.control(panel, e2e.IDC_EJECT)["rect"], "Eject")
        self.wait("%s: Load is available again after Eject" % case,
                  lambda: self.control(panel, e2e.IDC_LOAD)["enabled"])
        if self.window(e2e.SAVE_TITLE):
            raise Failed("%s: Eject of an unchanged disk opened '%s'" % (case, e2e.SAVE_TITLE))
        self.wait("%s: the slot looks empty again, as at the start" % case,
                  lambda: self._same(panel, slot, empty_slot), timeout=30)
        with open(disk, "rb") as f:
            if f.read() != content:
                raise Failed("%s: the disk file changed, though nothing was written to the disk" % case)

        # Off: no "Please eject the disk" (any message fails the wait).
        self.click(panel, self.control(panel, e2e.IDC_SW_BOTTOM)["rect"], "Off")
        self.wait("%s: the status line is cleared by Off" % case, lambda: self.text(e2e.IDC_STATUS) == "")
        self.no_message_box("%s: after Off" % case)
        settings = [l for l in self.shim_lines()[shim_from:] if " TIOCMSET " in l or " TIOCMBIS " in l or " TIOCMBIC " in l]
        if not any(l.endswith("dtr=1 rts=1") for l in settings) or not settings[-1].endswith("dtr=0 rts=0"):
            raise Failed("%s: On and Off did not raise and lower DTR and RTS on COM%d (%s)" % (case, a.com, settings[-3:]))
        self.screenshot_window(panel, "pictures-%s.png" % case)

        # Esc closes the panel, exit code 0.
        self.close_with_escape()
        self.tavrin = None
        line = "%s (open.bmp %s): On, Load, Eject, Off and Esc passed, exit code 0" % (case, damaged)
        log(line)
        self.results.append(line)

    def run(self):
        a = self.args
        cases = [c for c in CASES if not a.case or c[0] in a.case]
        if a.case and len(cases) != len(set(a.case)):
            raise Failed("unknown case in %s (the cases: %s)" % (a.case, ", ".join(c[0] for c in CASES)))
        self.stage()
        self.start_wine()
        self.open_line()
        t0 = time.monotonic()
        for case, make in cases:
            self.one_case(case, make)
        log("%d cases in %.1f s; the drive wrote %d bytes on the line" % (len(cases), time.monotonic() - t0,
                                                                           self.drained))
        for line in self.results:
            log("  " + line)


def main():
    ap = e2e.common_arguments(__doc__.split("\n")[0])
    ap.set_defaults(com=65, other_com=66)
    ap.add_argument("--case", action="append", help="run only this case (repeatable)")
    args = ap.parse_args()
    return e2e.run_session(PicturesSession(args), "panel_pictures")


if __name__ == "__main__":
    sys.exit(main())
