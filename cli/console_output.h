// What tavrin-drive writes while it runs: status lines on standard output, messages on standard
// error, each stream written by a thread of its own.
//
// Nothing that serves the machine, stops the drive or saves the disk ever waits for a terminal or a
// pipe: a stream that blocks (a pipe nobody reads, a terminal stopped with Ctrl-S) only holds up its
// own writer. Status lines wait in a bounded queue; when the output cannot keep up, the oldest are
// dropped and counted, and the count is shown in their place ("... 312 status lines not shown").
// Messages are few and are all kept. Each stream keeps the order in which its lines were given; a
// message also waits, briefly, for the status lines given before it, so that on a terminal that
// shows both streams things appear in the order they happened; a blocked standard output does not
// hold messages up beyond that brief wait.
//
// Writers use write(2) on the descriptors directly (no stdio), so a writer stuck in a write holds no
// lock that the rest of the process needs. A stream whose writes fail (closed reader) is given up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ConsoleOutput;

// Starts the two writers. statusCapacity: how many status lines may wait (at least 1).
ConsoleOutput* ConsoleStart(int statusFd, int messageFd, size_t statusCapacity);

// Queue a line (without its newline). Safe from any thread; never waits for the output. Lines given
// after ConsoleFinish began are dropped.
void ConsoleStatus(ConsoleOutput* console, const std::string& line);
void ConsoleMessage(ConsoleOutput* console, const std::string& line);

// Status lines dropped so far because the queue was full.
uint64_t ConsoleDroppedStatusLines(ConsoleOutput* console);

// Takes no more lines and lets the writers finish what is queued, waiting as long as they make
// progress, and at most stallMs after their last finished write. Then it returns: writers that are
// done are ended and the console is freed; a writer still stuck in a write is left to end with the
// process (its queue is kept for it). The console must not be used afterwards.
void ConsoleFinish(ConsoleOutput* console, int stallMs);
