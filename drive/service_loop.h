// The drive service loop: the worker thread that serves the panel's drive while it is powered.
//
// The power switch opens the line, stores its number in hCom1, starts DriveWorker on a thread of
// its own with the panel store, and only then sets powerOn; it clears powerOn to stop the worker
// and closes the line once the worker has ended. The worker shares panelDrive and powerOn with the
// panel's thread without a lock (see disk_image.h for how the image is kept safe).
#pragma once
#include <atomic>
#include <cstdint>

#include "drive/disk_image.h"
#include "drive/protocol.h"
#include "framework/store/varn.h"

// The panel's drive, one per process; all zero at start.
extern DriveState panelDrive;
extern std::atomic<uint8_t> powerOn;

// Step R as it came: terminates the received bytes, and writes them to _Status up to the first zero
// byte, cut at the first CR and at 255 characters. The loops show a block in words
// (StatusLineBlock, status_words.h), and this echo only for a block that has none.
void ShowReceivedBlock(VarnStore store, ReceiveBuffer* block);

// What DriveWorker returns: it stopped because powerOn was cleared (or never came), or it ended on
// its own because the line failed (the cable was pulled: the line's read, queued-count or wait calls
// keep failing, or the device hung up) while powerOn was still 1. After a lost line the worker
// leaves _Status to the front end, which says what happened and switches the drive off itself.
enum { DRIVE_WORKER_STOPPED = 1, DRIVE_WORKER_LINE_LOST = 2 };

// Thread procedure: raises DTR then RTS on the line in hCom1 (read once, at the start), waits up to
// 100 x 10 ms for powerOn, serves blocks while powerOn is 1, then drops DTR then RTS. Returns
// DRIVE_WORKER_STOPPED (1), or DRIVE_WORKER_LINE_LOST as said above.
// When powerOn never comes it ends without touching _Status. Each block is shown on the status line
// in words (status_words.h) before it is served, a refusal's words after it, and the waiting words
// after about two seconds without a block. A block that arrives after powerOn was cleared is shown,
// replaced by text 3021 and not served. The line stays open. Bytes that its
// reads drop behind a full buffer are added to panelDrive.droppedBytes, as its commands add theirs.
uint32_t DriveWorker(VarnStore store);
