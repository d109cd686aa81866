#!/usr/bin/env python3
"""Disks where the knitter keeps them, and the questions she knows, on the real Tavrin.exe.

The real panel under Wine on a virtual display, worked with real clicks and keys as in panel_e2e.py
(whose Session this extends: its Wine prefix, display, probe and file dialogs), in one Wine prefix
and one start of Tavrin. The drive's end of the line is a pseudo-terminal held by this script and
mapped as COM<N>; for each of the machine's sessions a new simulated knitting machine (tools/machine)
is started on a pseudo-terminal of its own and this script relays the bytes between the two, so the
drive keeps its port open from On to Off while machines come and go. In order:

  new disk   New disk with the slot empty: the save dialog belongs to the panel (which takes no input
             while it is open), opens over it and shows Documents\\Knitting, made on first use. The
             new disk goes into the slot at once (the disk file field names it, Load is greyed, the
             status line says where it was saved), and a machine formats it, writes and reads back.
  cancel     Eject: the question (save the changes first?), answered Cancel: the disk stays in,
             changed, and a second machine's session on it passes, so the drive serves it as before.
  no         Eject, Yes, the save dialog (over the panel, in the disk's folder) cancelled: the
             question comes back; No: the slot is empty, the field too, and the disk file is still
             the blank disk (nothing was written).
  yes        Load the disk again (the open dialog in the last folder used); a third machine writes
             it; Eject, Yes, saved under another name in another folder: the saved file is what the
             machine wrote, the status line says where it went, the field is empty with the slot,
             and the next dialog starts in the folder it was saved to.
  recent     The File menu lists the two disks, the newest first; a click on the second loads it.
             The newest disk's file is deleted; a click on it shows the message that it is gone, and
             it leaves the list (the menu and the registry).
  end        Off, Esc: exit code 0.

With --languages (for example nl,fr,ge), Tavrin is then started once in each of those languages: the
disk is loaded, a machine changes it, Eject's question is photographed and answered No, the File
menu is photographed, and Tavrin is switched off and closed; the pictures are named with the
language's code (eject-question-nl.png, dialog-over-panel-nl.png, file-menu-recent-nl.png).

Screenshots in OUT: eject-question.png (the question over the panel), dialog-over-panel.png (the
save dialog of New disk over the panel), file-menu-recent.png (the File menu with the recent disks),
recent-gone.png (the message for a recent disk whose file is gone), and one of the panel after each
part (disks-<part>.png).

  panel_disks.py --tree WINDOWS_TREE --out DIR --machine HOST_TAVRIN_MACHINE --probe PROBE_EXE
                 --shim-dir DIR [--com 71] [--other-com 72] [--sectors 4] [--languages nl,fr,ge]
Exit code 0 when every part passed, 1 when not.
"""
import glob
import os
import select
import shutil
import subprocess
import sys
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as e2e  # noqa: E402
import panel_kill  # noqa: E402  (the languages and their packages' texts)
from panel_e2e import Failed, log, windows_path, centre, IMAGE_SIZE  # noqa: E402

GONE_PREFIX = "This disk file is no longer there:"  # string 3064
REGISTRY_KEY = r"HKCU\Software\Velmarsh\Tavrin\Settings"
MENU_POPUP_CLASS = "#32768"


class DisksSession(e2e.Session):
    def __init__(self, args):
        super().__init__(args)
        self.master = None
        self.relay_to = None      # the fd of the running machine's end, or None
        self.relay_lock = threading.Lock()
        self.relay_stop = False
        self.relay_thread = None
        self.sessions = 0
        self.results = []

    # ---- the line and the machines ----

    def open_line(self):
        """A pseudo-terminal mapped as COM<N>, held from start to end; what the drive writes while
        no machine listens is read and dropped."""
        self.master, name = self.open_held_line()
        log("COM%d is %s, held by this script" % (self.args.com, name))
        self.relay_thread = threading.Thread(target=self.relay, daemon=True)
        self.relay_thread.start()

    def relay(self):
        """Copies bytes between the drive's line and the running machine's, both ways."""
        while not self.relay_stop:
            with self.relay_lock:
                other = self.relay_to
            fds = [self.master] + ([other] if other is not None else [])
            try:
                ready, _, _ = select.select(fds, [], [], 0.05)
            except (OSError, ValueError):
                time.sleep(0.05)
                continue
            for fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    if fd == other:
                        with self.relay_lock:
                            if self.relay_to == other:
                                self.relay_to = None
                    else:
                        time.sleep(0.05)  # no one holds the drive's end yet
                    continue
                target = other if fd == self.master else self.master
                if target is None:
                    continue  # the drive answered while no machine listens
                try:
                    os.write(target, data)
                except OSError:
                    pass

    def machine_session(self, seed, what):
        """One session of a new machine through the relay: format, write, read back. Fails unless
        the machine passes (the drive served the disk)."""
        self.sessions += 1
        path_file = os.path.join(self.out, "machine-pty-%d.txt" % self.sessions)
        if os.path.exists(path_file):
            os.unlink(path_file)
        log_name = "machine-%d.log" % self.sessions
        machine_log = open(os.path.join(self.out, log_name), "w")
        self.machine_log_name = log_name
        self.session_over = False
        self.machine = self.start([self.args.machine, "--pty", "--path-file", path_file, "--baud", "0",
                                   "--sectors", str(self.args.sectors), "--seed", str(seed), "--wait", "120"],
                                  stdout=machine_log, stderr=subprocess.STDOUT)
        slave = self.wait_plain("%s: the machine opens its line" % what,
                                lambda: os.path.exists(path_file) and open(path_file).read().strip(), 60)
        fd = os.open(slave, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        with self.relay_lock:
            self.relay_to = fd
        t0 = time.monotonic()
        try:
            while self.machine.poll() is None:
                if time.monotonic() - t0 > 150:
                    raise Failed("%s: the machine's session did not end: %s" % (what, self.tail(log_name)))
                if self.tavrin.poll() is not None:
                    raise Failed("%s: Tavrin ended (%d)" % (what, self.tavrin.returncode))
                self.no_message_box(what)
                time.sleep(0.1)
        finally:
            with self.relay_lock:
                self.relay_to = None
            os.close(fd)
        self.session_over = True
        machine_log.close()
        if self.machine.returncode != 0:
            raise Failed("%s: the machine's session failed (%d): %s" % (what, self.machine.returncode,
                                                                        self.tail(log_name)))
        log("%s: the machine's session passed in %.1f s: %s" % (what, time.monotonic() - t0, self.tail(log_name, 1)))

    def finish(self):
        self.relay_stop = True
        super().finish()

    def start_wine(self):
        """The prefix as a first start finds it: no last folder, no recent disks, no Knitting folder."""
        super().start_wine()
        # English, as the profiles say it (a run with --languages leaves another one behind).
        windows_dir = os.path.join(self.prefix, "drive_c", "windows")
        with open(os.path.join(windows_dir, "quen.ini"), "w", newline="") as f:
            f.write("[Package Maps]\r\nTavrinRes=TavrinEn\r\n")
        with open(os.path.join(windows_dir, "Tavrin.ini"), "w", newline="") as f:
            f.write("[Settings]\r\nLanguage=English\r\n")
        for name in ["LastFolder"] + ["Recent%d" % i for i in range(1, 7)]:
            self.wine("reg", "delete", REGISTRY_KEY, "/v", name, "/f", check=False)
        # Wine links Documents to the home folder of the user who runs it: the prefix gets a Documents
        # of its own instead, so that the test makes and removes nothing outside it.
        for documents in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "Documents")):
            if os.path.islink(documents):
                os.unlink(documents)
                os.makedirs(documents)
            knitting = os.path.join(documents, "Knitting")
            if os.path.isdir(knitting):
                shutil.rmtree(knitting)

    # ---- the panel ----

    def status(self):
        return self.text(e2e.IDC_STATUS)

    def field(self):
        return self.text(e2e.IDC_BPDFILE)

    def saved_to(self, path):
        """The status line says "Saved to" the file (its path shortened to fit the field: the drive
        and the file's name stay)."""
        status = self.status()
        name = "\\" + os.path.basename(path)
        return (status.startswith(e2e.SAVED_PREFIX) and status.lower().endswith(name.lower()) and
                status[len(e2e.SAVED_PREFIX):len(e2e.SAVED_PREFIX) + 2] == "Z:" and len(status) <= len(e2e.SAVED_PREFIX) + 30)

    def expect_in(self, path, what):
        self.wait("%s: the disk file field shows %s" % (what, os.path.basename(path)),
                  lambda: self.field().lower() == windows_path(path).lower())
        self.wait("%s: Load is greyed while the disk is in" % what,
                  lambda: not self.control(self.panel, e2e.IDC_LOAD)["enabled"])

    def expect_empty(self, what):
        self.wait("%s: Load is available again" % what, lambda: self.control(self.panel, e2e.IDC_LOAD)["enabled"])
        self.wait("%s: the disk file field is empty with the slot" % what, lambda: self.field() == "")

    def press(self, ident, name):
        self.click(self.panel, self.control(self.panel, ident)["rect"], name)

    def file_dialog(self, title, what):
        """The file dialog of that title, once open: it must belong to the panel, keep the panel from
        taking input, and lie over it. Returns (dialog, the folder it shows)."""
        dialog = self.wait("%s: the dialog '%s' opens" % (what, title), lambda: self.window(title), timeout=90)
        owner, owner_enabled = self.probe.owner(dialog["hwnd"])
        if owner != self.panel["hwnd"]:
            raise Failed("%s: the dialog's owner is %d, not the panel (%d)" % (what, owner, self.panel["hwnd"]))
        if owner_enabled:
            raise Failed("%s: the panel takes input while its dialog is open" % what)
        x, y = centre(dialog["rect"])
        p = self.panel["rect"]
        if not (p[0] <= x < p[2] and p[1] <= y < p[3]):
            raise Failed("%s: the dialog at %s does not open over the panel at %s" % (what, dialog["rect"], p))
        folder = self.wait("%s: the dialog shows its folder" % what, lambda: self.probe.folder(dialog["hwnd"]), 30)
        log("%s: '%s' belongs to the panel, opens over it and shows %s" % (what, title, folder))
        return dialog, folder

    def cancel_dialog(self, dialog, what):
        cancel = [c for c in self.probe.children(dialog["hwnd"]) if c["id"] == 2 and c["class"] == "Button"]
        if not cancel:
            raise Failed("%s: the dialog has no Cancel button" % what)
        self.click(dialog, cancel[0]["rect"], "%s: Cancel" % what)
        self.wait("%s: the dialog closes" % what, lambda: not self.window(dialog["title"]), timeout=60,
                  messages_allowed=True)

    def same_folder(self, shown, unix_folder):
        return shown.rstrip("\\").lower() == windows_path(unix_folder).rstrip("\\").lower()

    # ---- the File menu ----

    def open_file_menu(self, what):
        """A click on "File" in the panel's menu bar (just above the client area, at its left);
        returns the menu's window once it is shown."""
        client = self.probe.client(self.panel["hwnd"])
        x, y = client[0] + 16, client[1] - 9
        self.wait("%s: the point (%d, %d) shows the panel's menu bar" % (what, x, y),
                  lambda: self.probe.root_at(x, y) == self.panel["hwnd"], timeout=30)
        for attempt in range(3):
            self.xdotool("mousemove", x, y, "click", 1)
            log("clicked File at (%d, %d)" % (x, y))
            try:
                return self.wait("%s: the File menu opens" % what, self.popup, timeout=10)
            except Failed:
                if attempt == 2:
                    raise

    def popup(self):
        for w in self.probe.top():
            if w["visible"] and w["class"] == MENU_POPUP_CLASS:
                return w
        return None

    def menu_rows(self, popup):
        """The rows of text in the open menu, top to bottom, as screen rectangles: each band of
        lines that hold dark (text) pixels; separators hold none."""
        last = None
        for _ in range(20):  # once it is drawn and stays the same
            width, height, pixels, ppm = self.grab(popup["rect"])
            if ppm == last:
                break
            last = ppm
            time.sleep(0.15)
        dark = []
        for y in range(height):
            row = pixels[y * width * 3:(y + 1) * width * 3]
            dark.append(any(row[i] < 80 and row[i + 1] < 80 and row[i + 2] < 80 for i in range(9, len(row) - 9, 3)))
        bands, start = [], None
        for y, d in enumerate(dark + [False]):
            if d and start is None:
                start = y
            elif not d and start is not None:
                if y - start >= 4:
                    bands.append((popup["rect"][0], popup["rect"][1] + start, popup["rect"][2], popup["rect"][1] + y))
                start = None
        return bands, ppm

    def choose_recent(self, what, shot=None):
        """Opens File; returns its window and its rows of text (New Disk, the recent disks, Exit),
        with a picture of it over the panel under the name `shot` if given."""
        popup = self.open_file_menu(what)
        rows, ppm = self.menu_rows(popup)
        if shot:
            self.screenshot_window(self.around(self.panel, popup), shot)
        return popup, rows

    def click_row(self, popup, row, what):
        x, y = centre(row)
        self.xdotool("mousemove", x, y, "click", 1)
        log("clicked %s at (%d, %d)" % (what, x, y))
        self.wait_plain("%s: the menu closes" % what, lambda: not self.popup(), 30)

    def registry_recent(self):
        out = []
        for i in range(1, 7):
            r = self.wine("reg", "query", REGISTRY_KEY, "/v", "Recent%d" % i, check=False)
            line = [l for l in r.stdout.splitlines() if "REG_SZ" in l]
            if r.returncode != 0 or not line:
                break
            out.append(line[0].split("REG_SZ", 1)[1].strip())
        return out

    # ---- the parts ----

    def in_language(self, code, fresh):
        """Tavrin started in that language: the question, a file dialog and the File menu, shot."""
        package, name, title = panel_kill.LANGUAGES[code]
        texts = panel_kill.Texts(os.path.join(self.here, "..", ".."))
        windows_dir = os.path.join(self.prefix, "drive_c", "windows")
        with open(os.path.join(windows_dir, "quen.ini"), "w", newline="") as f:
            f.write("[Package Maps]\r\nTavrinRes=%s\r\n" % package)
        with open(os.path.join(windows_dir, "Tavrin.ini"), "w", newline="") as f:
            f.write("[Settings]\r\nLanguage=%s\r\n" % name)
        self.step("Tavrin in %s: the question, a file dialog and the File menu" % name)
        self.start_tavrin("wine-%s.log" % code, wait_panel=False)
        self.panel = self.wait("the %s panel opens" % name, lambda: self.window(title), timeout=180)
        eject = self.within(self.panel, self.control(self.panel, e2e.IDC_EJECT)["rect"])
        self.wait("the panel is painted", lambda: self._painted(self.panel, eject), timeout=60)
        self.press(e2e.IDC_SW_TOP, "On")
        self.wait("the drive is on", lambda: self.status() == texts.texts[code][3020])
        self.press(e2e.IDC_LOAD, "Load")
        self.answer_file_dialog(texts.texts[code][3023], windows_path(fresh), "dialog-over-panel-%s.png" % code)
        self.expect_in(fresh, "Load in %s" % name)
        self.machine_session(20 + len(self.results), "the disk in %s" % name)
        self.results.append(code)
        self.press(e2e.IDC_EJECT, "Eject")
        self.answer_message(texts.texts[code][3060], "No", "Eject in %s" % name, shot="eject-question-%s.png" % code)
        self.expect_empty("after No in %s" % name)
        popup, rows = self.choose_recent("File menu in %s" % name, shot="file-menu-recent-%s.png" % code)
        self.xdotool("key", "Escape")
        self.wait_plain("the menu closes", lambda: not self.popup(), 30)
        self.press(e2e.IDC_SW_BOTTOM, "Off")
        self.wait("the status line is cleared", lambda: self.status() == "")
        self.close_with_escape()

    def run(self):
        a = self.args
        self.stage(packages=("TavrinEn.dll", "TavrinNl.dll", "TavrinFr.dll", "TavrinGe.dll"))
        self.start_wine()
        self.open_line()
        other = os.path.join(self.out, "disks", "other")
        os.makedirs(other)
        t_start = time.monotonic()
        self.step("start Tavrin.exe, pick Com%d, switch on" % a.com)
        self.start_tavrin()
        panel = self.panel
        eject = self.within(panel, self.control(panel, e2e.IDC_EJECT)["rect"])
        self.wait("the panel is painted", lambda: self._painted(panel, eject), timeout=60)
        ports = self.control(panel, e2e.IDC_PORTS, "ListBox")
        row = [r for r in self.probe.items(ports["hwnd"]) if r["text"] == "Com%d" % a.com]
        if not row:
            raise Failed("the port list does not show Com%d" % a.com)
        self.click(panel, row[0]["rect"], "the port Com%d" % a.com)
        self.wait("the port field shows Com%d" % a.com, lambda: self.text(e2e.IDC_PORT) == "Com%d" % a.com)
        self.press(e2e.IDC_SW_TOP, "On")
        self.wait("the drive is on", lambda: self.status() == e2e.READY_TEXT)

        # New disk into the empty slot; the machine formats it.
        self.step("New disk with the slot empty: the dialog over the panel in Documents\\Knitting; the disk goes in")
        fresh = os.path.join(self.disks, "fresh")
        self.press(e2e.IDC_NEWDISK, "New disk")
        dialog, folder = self.file_dialog(e2e.SAVE_TITLE, "New disk")
        if not folder.lower().endswith("\\documents\\knitting"):
            raise Failed("New disk: the dialog starts in %s, not in Documents\\Knitting" % folder)
        made = glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "Documents", "Knitting"))
        if not made or not os.path.isdir(os.path.realpath(made[0])):
            raise Failed("New disk: Documents\\Knitting was not made in the prefix")
        log("Documents\\Knitting was made on first use: %s" % made[0])
        self.answer_file_dialog(e2e.SAVE_TITLE, windows_path(fresh), "dialog-over-panel.png")
        fresh += ".bpd"
        self.expect_in(fresh, "New disk")
        if open(fresh, "rb").read() != bytes(IMAGE_SIZE):
            raise Failed("New disk: fresh.bpd is not 84160 zero bytes")
        self.wait("New disk: the status line says where it was saved", lambda: self.saved_to(fresh))
        self.machine_session(11, "the new disk")
        self.screenshot_window(panel, "disks-new.png")

        # Eject, Cancel: the disk stays in and is served.
        self.step("Eject the changed disk, Cancel: it stays in, and the drive serves it")
        self.press(e2e.IDC_EJECT, "Eject")
        self.answer_message(e2e.SAVE_QUESTION, "Cancel", "Eject, Cancel", shot="eject-question.png")
        self.expect_in(fresh, "after Cancel")
        self.machine_session(12, "after Cancel")
        if open(fresh, "rb").read() != bytes(IMAGE_SIZE):
            raise Failed("after Cancel: the disk file was written")
        self.screenshot_window(panel, "disks-cancel.png")

        # Eject, Yes, the dialog cancelled, the question again, No.
        self.step("Eject, Yes, the save dialog cancelled, the question again, No: the changes are thrown away")
        self.press(e2e.IDC_EJECT, "Eject")
        self.answer_message(e2e.SAVE_QUESTION, "Yes", "Eject, Yes")
        dialog, folder = self.file_dialog(e2e.SAVE_TITLE, "Eject's save dialog")
        if not self.same_folder(folder, self.disks):
            raise Failed("Eject's save dialog shows %s, not the disk's folder %s" % (folder, windows_path(self.disks)))
        self.cancel_dialog(dialog, "Eject's save dialog")
        self.answer_message(e2e.SAVE_QUESTION, "No", "the question again, No")
        self.expect_empty("after No")
        if open(fresh, "rb").read() != bytes(IMAGE_SIZE):
            raise Failed("after No: the disk file was written")
        self.screenshot_window(panel, "disks-no.png")

        # Load, a machine writes, Eject, Yes, saved under another name in another folder.
        self.step("Load, the machine writes, Eject, Yes, saved as other\\knitted")
        self.press(e2e.IDC_LOAD, "Load")
        dialog, folder = self.file_dialog(e2e.OPEN_TITLE, "Load")
        if not self.same_folder(folder, self.disks):
            raise Failed("Load: the dialog shows %s, not the last folder used %s" % (folder, windows_path(self.disks)))
        self.answer_file_dialog(e2e.OPEN_TITLE, windows_path(fresh))
        self.expect_in(fresh, "Load")
        self.machine_session(13, "the loaded disk")
        knitted = os.path.join(other, "knitted")
        self.press(e2e.IDC_EJECT, "Eject")
        self.answer_message(e2e.SAVE_QUESTION, "Yes", "Eject, Yes")
        self.answer_file_dialog(e2e.SAVE_TITLE, windows_path(knitted))
        knitted += ".bpd"
        self.wait_plain("the disk is saved as knitted.bpd",
                        lambda: os.path.exists(knitted) and os.path.getsize(knitted) == IMAGE_SIZE, 30)
        verify = subprocess.run([a.machine, "--verify", knitted, "--sectors", str(a.sectors), "--seed", "13"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if verify.returncode != 0:
            raise Failed("knitted.bpd is not what the machine wrote: %s" % verify.stdout.strip())
        self.expect_empty("after the save")
        self.wait("the status line says where the disk was saved", lambda: self.saved_to(knitted))
        if open(fresh, "rb").read() != bytes(IMAGE_SIZE):
            raise Failed("fresh.bpd changed, though the disk was saved under another name")
        self.press(e2e.IDC_LOAD, "Load")
        dialog, folder = self.file_dialog(e2e.OPEN_TITLE, "Load after the save")
        if not self.same_folder(folder, other):
            raise Failed("Load after the save: the dialog shows %s, not %s" % (folder, windows_path(other)))
        self.cancel_dialog(dialog, "Load after the save")
        self.screenshot_window(panel, "disks-yes.png")

        # Recent disks.
        self.step("Recent disks: the File menu, the second loads, a gone file leaves the list")
        recent = self.registry_recent()
        expected = [windows_path(knitted).lower(), windows_path(fresh).lower()]
        if [r.lower() for r in recent] != expected:
            raise Failed("the registry holds the recent disks %s, not %s" % (recent, expected))
        popup, rows = self.choose_recent("File menu", shot="file-menu-recent.png")
        # New Disk, the two recent disks, Exit.
        if len(rows) != 4:
            raise Failed("the File menu shows %d rows of text, not 4 (New Disk, two disks, Exit)" % len(rows))
        self.click_row(popup, rows[2], "the second recent disk")
        self.expect_in(fresh, "the second recent disk")
        if [r.lower() for r in self.registry_recent()] != [expected[1], expected[0]]:
            raise Failed("the loaded recent disk did not head the list: %s" % self.registry_recent())
        self.press(e2e.IDC_EJECT, "Eject")
        self.expect_empty("the recent disk out again")
        os.unlink(knitted)
        popup, rows = self.choose_recent("File menu")
        self.click_row(popup, rows[2], "the recent disk whose file is gone")
        self.answer_message(lambda t: t.startswith(GONE_PREFIX) and windows_path(knitted).lower() in t.lower(), "OK",
                            "the gone disk", shot="recent-gone.png")
        if [r.lower() for r in self.registry_recent()] != [expected[1]]:
            raise Failed("the gone disk is still on the list: %s" % self.registry_recent())
        if self.field() != "" or not self.control(panel, e2e.IDC_LOAD)["enabled"]:
            raise Failed("the gone disk put something into the slot")
        popup, rows = self.choose_recent("File menu after", shot="file-menu-after.png")
        if len(rows) != 3:
            raise Failed("the File menu shows %d rows of text, not 3 (New Disk, one disk, Exit)" % len(rows))
        self.xdotool("key", "Escape")
        self.wait_plain("the menu closes", lambda: not self.popup(), 30)

        self.step("switch off and close the panel")
        self.press(e2e.IDC_SW_BOTTOM, "Off")
        self.wait("the status line is cleared", lambda: self.status() == "")
        self.close_with_escape()
        log("Tavrin ended with exit code 0; the parts took %.1f s" % (time.monotonic() - t_start))
        for code in [c for c in a.languages.split(",") if c]:
            if code not in panel_kill.LANGUAGES:
                raise Failed("no language %s" % code)
            self.in_language(code, fresh)
        if a.languages:
            log("the languages took %.1f s in all" % (time.monotonic() - t_start))


def main():
    ap = e2e.common_arguments(__doc__.split("\n")[0])
    ap.set_defaults(com=71, other_com=72, sectors=4)
    ap.add_argument("--languages", default="", help="codes of further languages to photograph (nl,fr,ge)")
    args = ap.parse_args()
    return e2e.run_session(DisksSession(args), "panel_disks")


if __name__ == "__main__":
    sys.exit(main())
