#!/usr/bin/env python3
"""Two COM ports of a Wine prefix joined by a null-modem cable, for the power switch's tests.

Creates two pseudo-terminal pairs, links $PREFIX/dosdevices/com<drive> and com<machine> to their
slaves, and copies every byte that one master receives to the other while the command runs, so
that what a Windows program writes on one port arrives on the other. The test program opens the
drive's port through the power switch and plays the knitting machine on the other one. The ports'
numbers reach the command as TAVRIN_TEST_DRIVE_COM and TAVRIN_TEST_MACHINE_COM. The exit code is
the command's; the links are removed when it ends.

  power_null_modem.py --prefix DIR --drive 61 --machine 62 -- COMMAND ARGS...

The command is first run once with --gtest_list_tests, so that the prefix (and its dosdevices
folder) exists before the links are made in it. The command gets a virtual display of its own
(Xvfb), so that the panel it shows never meets another test's windows of the same title; the
display and the prefix's Wine are ended afterwards.
"""
import argparse
import os
import select
import subprocess
import sys
import threading
import tty


def relay(a, b, stop):
    peer = {a: b, b: a}
    pending = {a: b"", b: b""}  # bytes waiting to be written to that master
    while not stop.is_set():
        writers = [fd for fd in (a, b) if pending[fd]]
        ready, writable, _ = select.select([a, b], writers, [], 0.05)
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                continue
            pending[peer[fd]] += data
        for fd in writable:
            try:
                n = os.write(fd, pending[fd])
            except (BlockingIOError, OSError):
                continue
            pending[fd] = pending[fd][n:]


def start_display():
    """Starts Xvfb on a free display; returns the process and the display's name."""
    reader, writer = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(writer)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(reader, 16)
        if not chunk:
            break
        number += chunk
    os.close(reader)
    if not number.strip():
        process.kill()
        sys.exit("power_null_modem.py: Xvfb did not start")
    return process, ":" + number.decode().strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--drive", type=int, required=True)
    ap.add_argument("--machine", type=int, required=True)
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        ap.error("no command")

    display, name = start_display()
    env = dict(os.environ, TAVRIN_WINEPREFIX=os.path.abspath(args.prefix), DISPLAY=name,
               TAVRIN_TEST_DRIVE_COM=str(args.drive), TAVRIN_TEST_MACHINE_COM=str(args.machine))
    try:
        return serve(command, env, args)
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=env["TAVRIN_WINEPREFIX"]),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        display.kill()
        display.wait()


def serve(command, env, args):
    subprocess.run(command + ["--gtest_list_tests"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    dosdevices = os.path.join(env["TAVRIN_WINEPREFIX"], "dosdevices")
    os.makedirs(dosdevices, exist_ok=True)

    masters, slaves, links = [], [], []
    stop = threading.Event()
    try:
        for n in (args.drive, args.machine):
            master, slave = os.openpty()
            # Raw from the start, so that nothing is echoed or translated before the Windows side
            # configures the port.
            tty.setraw(slave)
            os.set_blocking(master, False)
            masters.append(master)
            slaves.append(slave)  # held open, so that the master never reads end-of-file
            link = os.path.join(dosdevices, "com%d" % n)
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(os.ttyname(slave), link)
            links.append(link)
        worker = threading.Thread(target=relay, args=(masters[0], masters[1], stop), daemon=True)
        worker.start()
        return subprocess.run(command, env=env).returncode
    finally:
        stop.set()
        for link in links:
            try:
                os.unlink(link)
            except OSError:
                pass
        for fd in masters + slaves:
            try:
                os.close(fd)
            except OSError:
                pass


if __name__ == "__main__":
    sys.exit(main())
