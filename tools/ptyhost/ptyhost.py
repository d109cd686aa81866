#!/usr/bin/env python3
"""Serves Windows test programs a COM port over a pseudo-terminal under Wine.

Creates one pseudo-terminal pair per --com N, links $WINEPREFIX/dosdevices/comN to its slave, runs
the command (a Windows program through scripts/wine-run) and plays the far end of every port while
it runs:
  echo   - sends every byte back as it came
  silent - reads and drops whatever comes
  hangup - echoes, until the bytes HANGUP and CR come: then it closes the master, and the port's
           pseudo-terminal is hung up for good (a cable pulled from the PC)
The exit code is the command's. The links are removed when the command ends.

  ptyhost.py --prefix DIR [--prepare] --com 50 [--com 51 ...] [--mode echo] -- COMMAND ARGS...

--prepare runs the command once with --gtest_list_tests first, so that wine-run creates the prefix
(and its dosdevices folder) before any link is made in it.
"""
import argparse
import os
import select
import subprocess
import sys
import threading
import tty


def far_end(masters, mode, stop):
    seen = {}
    while not stop.is_set():
        ready, _, _ = select.select([fd for fd in masters if fd >= 0], [], [], 0.05)
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                continue
            if mode == "hangup":
                seen[fd] = (seen.get(fd, b"") + data)[-16:]
                if b"HANGUP\r" in seen[fd]:
                    os.close(fd)
                    masters[masters.index(fd)] = -1
                    continue
            if mode in ("echo", "hangup") and data:
                view = memoryview(data)
                while view:
                    try:
                        n = os.write(fd, view)
                    except BlockingIOError:
                        select.select([], [fd], [], 0.05)
                        continue
                    view = view[n:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--com", type=int, action="append", required=True)
    ap.add_argument("--mode", choices=["echo", "silent", "hangup"], default="echo")
    ap.add_argument("--prepare", action="store_true")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        ap.error("no command")

    env = dict(os.environ, TAVRIN_WINEPREFIX=os.path.abspath(args.prefix))
    if args.prepare:
        subprocess.run(command + ["--gtest_list_tests"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
    dosdevices = os.path.join(env["TAVRIN_WINEPREFIX"], "dosdevices")
    os.makedirs(dosdevices, exist_ok=True)

    masters, slaves, links = [], [], []
    try:
        for n in args.com:
            master, slave = os.openpty()
            # Raw from the start, so that nothing the far end sends is echoed or translated before
            # the Windows side configures the port.
            tty.setraw(slave)
            os.set_blocking(master, False)
            masters.append(master)
            slaves.append(slave)
            link = os.path.join(dosdevices, "com%d" % n)
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(os.ttyname(slave), link)
            links.append(link)
        stop = threading.Event()
        worker = threading.Thread(target=far_end, args=(masters, args.mode, stop), daemon=True)
        worker.start()
        rc = subprocess.run(command, env=env, check=False).returncode
        stop.set()
        worker.join()
        return rc
    finally:
        for link in links:
            try:
                os.unlink(link)
            except OSError:
                pass
        for fd in masters + slaves:
            if fd >= 0:
                os.close(fd)


if __name__ == "__main__":
    sys.exit(main())
