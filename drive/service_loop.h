// The drive service loop: the worker thread that serves the panel's drive while it is powered.
#pragma once
#include <atomic>
#include <cstdint>

#include "drive/disk_image.h"
#include "drive/protocol.h"
#include "framework/varn.h"

// The panel's drive, one per process; all zero at start.
extern DriveState panelDrive;
extern std::atomic<uint8_t> powerOn;

// Step R: terminates the received bytes, and writes them to _Status up to the first zero byte,
// cut at the first CR and at 255 characters.
void ShowReceivedBlock(VarnStore store, ReceiveBuffer* block);

// Thread procedure: raises DTR then RTS on the line in hCom1, waits up to 100 x 10 ms for powerOn,
// serves blocks while powerOn is 1, then drops DTR then RTS. Returns 1.
uint32_t DriveWorker(VarnStore store);
