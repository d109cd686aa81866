#!/usr/bin/env python3
"""The cable's port on the real Tavrin.exe under Wine: found, chosen, typed, and pulled out.

The real Tavrin.exe on a virtual display, worked with real clicks and keys as in panel_e2e.py (whose
Session, through panel_kill.py's, this extends: its Wine prefix, display, probe, file dialogs and
message texts). One Wine prefix; the D2XX stand-in's scenario file is rewritten to plug cables in and
pull them out, since the stand-in reads it afresh at every search. In order:

  cable      No cable: "Cable not found" instead of the panel. Try again finds none: message 3038.
             Two cables plugged in, Try again: the panel opens; with no port remembered none is
             chosen: the port field is empty, no row selected, and On says message 3034.
  typed      Ports typed into the port field as a table (each then Enter): "COM<other>", "com <N> ",
             "Com99" (no cable there: message 3036), "printer" (no port: message 3035); the field
             shows the port as the list writes it, or keeps its port after the message.
  plugged    One cable pulled out while the panel runs (the scenario rewritten, then the system's
             notice WM_DEVICECHANGE): the list shows the one left, and its port is chosen. Esc.
  first      A start with one cable and no port remembered: the port is chosen at once (field and
             list); On at once serves: "Drive ready" (or the machine's commands). A disk is loaded
             and the simulated machine writes it at the cable's pace; its side of the line is
             closed in the middle of the session
             (the cable pulled): the drive switches itself off, the status line says text 3037, the
             disk stays in the slot and its recovery copy holds every acknowledged write. On again
             on a new pseudo-terminal on the same COM port: a new machine session is served to its
             end, the disk is ejected and saved (and checked), Off. The trace file cannot be made
             beside the program (a folder of that name is there): the port opens all the same and
             the trace is in %LOCALAPPDATA%\\Tavrin.
  languages  In Dutch, French and German: "Cable not found" without a cable; one plugged in and Try
             again: the panel opens with its port chosen, as at a first start with one cable; On,
             the cable pulled (the line a pseudo-terminal held here and closed), On and Off again.

Screenshots in OUT: cable-not-found.png (and <code>-cable-not-found.png for the other languages),
message-3038.png, message-3034.png, message-3035.png, message-3036.png, plugged.png, and for each
language <code>-1-start.png (with one cable, no port
remembered), <code>-2-on.png, <code>-3-pulled.png, <code>-4-off.png.

  panel_port.py --tree WINDOWS_TREE --out DIR --machine HOST_TAVRIN_MACHINE --probe PROBE_EXE
                --shim-dir DIR [--com 69] [--other-com 70] [--sectors 8] [--seed 5]
Exit code 0 when every step passed, 1 when not.
"""
import os
import select
import subprocess
import sys
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as e2e  # noqa: E402
import panel_kill as kill  # noqa: E402
from panel_e2e import Failed, log, windows_path, IMAGE_SIZE  # noqa: E402

IDC_TRY_AGAIN = 1040
MSG_CHOOSE_PORT, MSG_NOT_A_PORT, MSG_PORT_NO_CABLE, MSG_CABLE_LOST, MSG_STILL_MISSING = 3034, 3035, 3036, 3037, 3038
SETTLE_S = 2.0   # a write acknowledged this long before the cable was pulled is in the recovery copy


class PortSession(kill.KillSession):
    def __init__(self, args):
        super().__init__(args)
        self.master = None
        self.results = []

    # ---- the cables and the line ----

    def plug(self, ports):
        """The cables the D2XX stand-in reports from its next search on."""
        with open(os.path.join(self.run_dir, "ftd2xx-scenario.txt"), "w") as f:
            for port in ports:
                f.write("device\ndescription=Quorstel\nport=%d\n" % port)
        log("cables plugged in: %s" % (", ".join("Com%d" % p for p in ports) or "none"))

    def open_line(self):
        """A new pseudo-terminal mapped as COM<N>, held here: nothing talks on it, what the drive
        writes is read and dropped; closing it pulls the cable."""
        self.close_line()
        self.master, slave = os.openpty()
        tty.setraw(slave)
        name = os.ttyname(slave)
        os.close(slave)
        os.makedirs(os.path.dirname(self.com_link), exist_ok=True)
        if os.path.lexists(self.com_link):
            os.unlink(self.com_link)
        os.symlink(name, self.com_link)
        master, stop = self.master, threading.Event()

        # The line's own thread reads what the drive writes and, when told, closes the line: a
        # descriptor closed under a read that is still waiting on it would keep the line open.
        def drain():
            while not stop.is_set():
                ready, _, _ = select.select([master], [], [], 0.1)
                if ready:
                    try:
                        os.read(master, 4096)
                    except OSError:
                        time.sleep(0.1)   # no one holds the drive's end (yet)
            os.close(master)
        self.line_thread = threading.Thread(target=drain, daemon=True)
        self.line_stop = stop
        self.line_thread.start()
        log("COM%d is %s, a line held by the test" % (self.args.com, name))

    def close_line(self):
        if self.master is not None:
            self.master = None
            self.line_stop.set()
            self.line_thread.join(timeout=10)

    def finish(self):
        super().finish()
        self.close_line()

    # ---- the panel ----

    def port_field(self):
        return self.text(e2e.IDC_PORT)

    def rows(self):
        return self.probe.items(self.control(self.panel, e2e.IDC_PORTS, "ListBox")["hwnd"])

    def check_chosen(self, port, what):
        """The port field shows `port` (None: empty) and the list selects its row (or none)."""
        wanted = "Com%d" % port if port else ""
        self.wait("%s: the port field shows '%s'" % (what, wanted), lambda: self.port_field() == wanted)
        selected = [r["text"] for r in self.rows() if r["selected"]]
        if selected != ([wanted] if wanted else []):
            raise Failed("%s: the list selects %s, not %s" % (what, selected, wanted or "nothing"))

    def message(self, ident, what, code="en", shot=None):
        """Waits for message `ident`, takes its picture when asked, presses OK; its groups."""
        window, groups, buttons = self.await_message(ident, what, code, timeout=60)
        if shot:
            self.shoot_message(window, shot)
        self.answer(window, buttons, "OK", what)
        log("%s: message %d shown and answered" % (what, ident))
        return groups

    def type_port(self, text):
        field = self.control(self.panel, e2e.IDC_PORT)
        for attempt in range(3):
            self.click(self.panel, field["rect"], "the port field")
            self.xdotool("key", "End")
            self.xdotool("key", "shift+Home")
            self.xdotool("type", "--delay", 15, text)
            try:
                self.wait("'%s' is typed into the port field" % text, lambda: self.port_field() == text, timeout=15)
                break
            except Failed:
                if attempt == 2:
                    raise
        # Enter takes the typed text, and the field keeps the focus for the next one.
        self.xdotool("key", "Return")

    def status(self):
        return self.text(e2e.IDC_STATUS)

    def switch_on_here(self, code, what):
        self.click(self.panel, self.control(self.panel, e2e.IDC_SW_TOP)["rect"], "On")
        # "Drive ready", or what the status line says of the machine's commands over it.
        self.wait("%s: the drive is on" % what,
                  lambda: not self.control(self.panel, e2e.IDC_PORT)["enabled"] and self.status() != "")
        field = self.control(self.panel, e2e.IDC_PORTS, "ListBox")
        if field["enabled"]:
            raise Failed("%s: the port list is available while the drive is on" % what)

    def pulled(self, code, what):
        """The drive switched itself off after the cable was pulled, and says so."""
        text = self.texts.texts[code][MSG_CABLE_LOST]
        self.wait("%s: the status line says the cable was unplugged" % what, lambda: self.status() == text, timeout=60)
        self.wait("%s: the port field is available again" % what,
                  lambda: self.control(self.panel, e2e.IDC_PORT)["enabled"])
        if not self.control(self.panel, e2e.IDC_PORTS, "ListBox")["enabled"]:
            raise Failed("%s: the port list is not available again" % what)

    def switch_off_here(self, what):
        self.click(self.panel, self.control(self.panel, e2e.IDC_SW_BOTTOM)["rect"], "Off")
        self.wait("%s: the status line is cleared" % what, lambda: self.status() == "")
        self.wait("%s: the port field is available after Off" % what,
                  lambda: self.control(self.panel, e2e.IDC_PORT)["enabled"])

    def start_panel(self, code, what):
        self.launch()
        title = kill.LANGUAGES[code][2]
        self.panel = self.wait("%s: the panel opens" % what, lambda: self.window(title), timeout=180)
        eject = self.within(self.panel, self.control(self.panel, e2e.IDC_EJECT)["rect"])
        self.wait("%s: the panel is painted" % what, lambda: self._painted(self.panel, eject), timeout=60)

    # ---- the cases ----

    def cable_cases(self):
        a = self.args
        self.step("no cable: Cable not found; Try again")
        self.plug([])
        self.launch()
        dialog = self.wait("'Cable not found' opens", lambda: self.window(e2e.CABLE_TITLE), timeout=180)
        if self.window(e2e.PANEL_TITLE):
            raise Failed("the panel opened without a cable")
        self.screenshot_window(dialog, "cable-not-found.png")
        again = self.control(dialog, IDC_TRY_AGAIN, "Button")
        self.click(dialog, again["rect"], "Try again")
        self.message(MSG_STILL_MISSING, "Try again without a cable", shot="message-3038.png")
        if not self.window(e2e.CABLE_TITLE):
            raise Failed("'Cable not found' closed though no cable was found")

        self.step("two cables plugged in; Try again opens the panel, no port chosen; On asks for one")
        self.plug([a.other_com, a.com])
        self.click(dialog, again["rect"], "Try again")
        self.panel = self.wait("the panel opens after Try again", lambda: self.window(e2e.PANEL_TITLE), timeout=60)
        eject = self.within(self.panel, self.control(self.panel, e2e.IDC_EJECT)["rect"])
        self.wait("the panel is painted", lambda: self._painted(self.panel, eject), timeout=60)
        listed = [r["text"] for r in self.rows()]
        if listed != ["Com%d" % a.other_com, "Com%d" % a.com]:
            raise Failed("the list shows %s, not both cables" % listed)
        self.check_chosen(None, "two cables, none remembered")
        self.click(self.panel, self.control(self.panel, e2e.IDC_SW_TOP)["rect"], "On", messages_allowed=True)
        self.message(MSG_CHOOSE_PORT, "On with no port chosen", shot="message-3034.png")
        if self.status() != "" or not self.control(self.panel, e2e.IDC_PORT)["enabled"]:
            raise Failed("On with no port chosen switched the drive on")
        self.results.append("cable: Cable not found, Try again (3038, then the panel), On without a port (3034)")

    def typed_cases(self):
        a = self.args
        self.step("ports typed into the port field")
        # Typed, the port the field then shows, the message (with its text) that refuses it.
        table = [
            ("COM%d" % a.other_com, a.other_com, None, None),
            ("com %d " % a.com, a.com, None, None),
            ("Com99", a.com, MSG_PORT_NO_CABLE, "Com99"),
            ("printer", a.com, MSG_NOT_A_PORT, "printer"),
            ("Com%d" % a.other_com, a.other_com, None, None),
        ]
        for typed, shows, ident, argument in table:
            what = "typed '%s'" % typed
            self.type_port(typed)
            if ident:
                groups = self.message(ident, what, shot="message-%d.png" % ident)
                if list(groups) != [argument]:
                    raise Failed("%s: the message names %s, not %s" % (what, groups, argument))
            self.check_chosen(shows, what)
            self.no_message_box(what)
            self.results.append("typed %-12r -> Com%d%s" % (typed, shows, " after message %d" % ident if ident else ""))

    def plugged_cases(self):
        a = self.args
        self.step("a cable pulled out while the panel runs")
        self.plug([a.com])
        self.probe.ask("devices-changed")
        self.wait("the list shows the one cable left", lambda: [r["text"] for r in self.rows()] == ["Com%d" % a.com],
                  timeout=60)
        self.check_chosen(a.com, "the lone cable left")
        self.screenshot_window(self.panel, "plugged.png")
        self.close_with_escape()
        self.tavrin = None
        self.results.append("plugged: Com%d pulled out, the list shows Com%d alone, chosen" % (a.other_com, a.com))

    def first_start(self, code):
        """Port1 forgotten, one cable: the start chooses its port."""
        self.wine("reg", "delete", r"HKCU\Software\Velmarsh\Tavrin\Settings", "/v", "Port1", "/f", check=False)
        self.set_language(code)
        self.plug([self.args.com])
        self.start_panel(code, "%s: first start" % code)
        self.check_chosen(self.args.com, "%s: first start with one cable" % code)
        self.screenshot_window(self.panel, "%s-1-start.png" % code)

    def english_session(self):
        a = self.args
        self.step("en: first start with one cable, On at once, a disk written, the cable pulled mid-session")
        zero = os.path.join(self.disks, "zero.bpd")
        with open(zero, "wb") as f:
            f.write(bytes(IMAGE_SIZE))
        self.previous, self.seeds = zero, []
        # The program's folder takes no trace file: a folder of that name stands there.
        os.mkdir(os.path.join(self.run_dir, "DuzEvi.txt"))
        first_seed, second_seed = a.seed, a.seed + 1
        acks = os.path.join(self.out, "acks-1.log")
        baud = a.baud
        a.baud = 9600   # the cable's pace, so that the cable can be pulled in the middle of the session
        self.start_machine(first_seed, "machine-1.log", ["--ack-log", acks])
        a.baud = baud
        self.first_start("en")
        self.switch_on_here("en", "en: On at once")
        self.screenshot_window(self.panel, "en-2-on.png")
        self.load(zero)
        self.wait_plain("the machine has written three sectors",
                        lambda: sum(1 for x in self.read_acks(acks) if x[1] == "W") >= 3, 180)
        self.machine.kill()
        self.machine.wait()
        pulled_ms = int(time.monotonic() * 1000)
        log("the machine's side of the line is closed: the cable is pulled")
        self.pulled("en", "en: the cable pulled")
        self.check_slot(zero, "en: after the pulled cable")
        self.screenshot_window(self.panel, "en-3-pulled.png")
        time.sleep(SETTLE_S)
        report = self.check(self.the_copy(), acks, first_seed, pulled_ms, "en: the recovery copy after the pulled cable")
        written = sum(1 for x in self.read_acks(acks) if x[1] == "W")
        log("the recovery copy holds every acknowledged write (%d sectors): %s" % (written, report))

        self.step("en: a new line on the same COM port, On again, the session served to its end")
        self.session_over = True   # the first machine's end was the pull
        self.start_machine(second_seed, "machine-2.log")
        self.session_over = False
        self.switch_on_here("en", "en: On again")
        deadline = time.monotonic() + 300
        while self.machine.poll() is None:
            if time.monotonic() > deadline:
                raise Failed("the second session did not end; its log: %s" % self.tail("machine-2.log"))
            self.no_message_box("the second session")
            time.sleep(0.2)
        self.session_over = True
        if self.machine.returncode != 0:
            raise Failed("the second session failed (%d): %s" % (self.machine.returncode, self.tail("machine-2.log")))
        knitted = os.path.join(self.disks, "knitted.bpd")
        self.eject_and_save(knitted, "en: eject")
        r = subprocess.run([a.machine, "--verify", knitted, "--sectors", str(a.sectors), "--seed", str(second_seed)],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise Failed("the saved disk is not what the second session wrote: %s" % r.stdout.strip())
        self.switch_off_here("en: Off")
        self.screenshot_window(self.panel, "en-4-off.png")
        self.close_with_escape()
        self.tavrin = None
        self.check_trace_elsewhere()
        self.results.append("en: first start chose Com%d; %d writes kept over the pulled cable; On again "
                            "served a whole session; the trace went to the user's folder" % (a.com, written))

    def check_trace_elsewhere(self):
        a = self.args
        if not os.path.isdir(os.path.join(self.run_dir, "DuzEvi.txt")):
            raise Failed("something replaced the folder DuzEvi.txt beside the program")
        trace = os.path.join(os.path.dirname(self.recovery), "DuzEvi.txt")
        text = open(trace, errors="replace").read() if os.path.exists(trace) else ""
        if text.count("port %d OK" % a.com) != 2:
            raise Failed("the trace in the user's folder does not show both openings of COM%d: %r" % (a.com, text[-300:]))
        log("the trace is in %s" % trace)

    def cable_title(self, code):
        """The title of "Cable not found" in that language's package."""
        path = os.path.join(self.here, "..", "..", "lang", code, "texts.h")
        for line in open(path, encoding="utf-8"):
            if line.startswith("#define T_CABLE_TITLE "):
                return kill.c_string(line.split(" ", 2)[2]).decode("cp1252")
        raise Failed("lang/%s/texts.h has no T_CABLE_TITLE" % code)

    def language_round(self, code):
        """Without a cable "Cable not found" in that language; one cable plugged in and Try again:
        the panel opens with its port chosen, as at a first start with one cable (no port is
        remembered); On, the cable pulled, On and Off again."""
        self.step("%s: no cable, one plugged in and Try again, On, the cable pulled, On and Off" % code)
        self.wine("reg", "delete", r"HKCU\Software\Velmarsh\Tavrin\Settings", "/v", "Port1", "/f", check=False)
        self.set_language(code)
        self.plug([])
        self.launch()
        dialog = self.wait("%s: 'Cable not found' opens" % code, lambda: self.window(self.cable_title(code)),
                           timeout=180)
        self.screenshot_window(dialog, "%s-cable-not-found.png" % code)
        self.open_line()
        self.plug([self.args.com])
        self.click(dialog, self.control(dialog, IDC_TRY_AGAIN, "Button")["rect"], "Try again")
        title = kill.LANGUAGES[code][2]
        self.panel = self.wait("%s: the panel opens after Try again" % code, lambda: self.window(title), timeout=60)
        eject = self.within(self.panel, self.control(self.panel, e2e.IDC_EJECT)["rect"])
        self.wait("%s: the panel is painted" % code, lambda: self._painted(self.panel, eject), timeout=60)
        self.check_chosen(self.args.com, "%s: one cable" % code)
        self.screenshot_window(self.panel, "%s-1-start.png" % code)
        self.switch_on_here(code, "%s: On" % code)
        self.screenshot_window(self.panel, "%s-2-on.png" % code)
        self.close_line()
        self.pulled(code, "%s: the cable pulled" % code)
        self.screenshot_window(self.panel, "%s-3-pulled.png" % code)
        self.open_line()
        self.switch_on_here(code, "%s: On again" % code)
        self.switch_off_here("%s: Off" % code)
        self.screenshot_window(self.panel, "%s-4-off.png" % code)
        self.close_with_escape()
        self.tavrin = None
        self.close_line()
        self.results.append("%s: Try again chose the one cable's port; the pulled cable said; On and Off again" % code)

    def run(self):
        t0 = time.monotonic()
        self.stage(packages=("TavrinEn.dll", "TavrinNl.dll", "TavrinFr.dll", "TavrinGe.dll"))
        self.start_wine()
        self.find_recovery()   # nothing left over from an earlier run: no copy, no trace
        self.open_line()   # no machine yet: a line nobody talks on
        self.set_language("en")
        self.cable_cases()
        self.typed_cases()
        self.plugged_cases()
        self.close_line()
        self.english_session()
        for code in ("nl", "fr", "ge"):
            self.language_round(code)
        log("all cases in %.1f s" % (time.monotonic() - t0))
        for line in self.results:
            log("  " + line)


def main():
    ap = e2e.common_arguments(__doc__.split("\n")[0])
    ap.set_defaults(com=69, other_com=70, sectors=8)
    ap.add_argument("--seed", type=int, default=5)
    args = ap.parse_args()
    return e2e.run_session(PortSession(args), "panel_port")


if __name__ == "__main__":
    sys.exit(main())
