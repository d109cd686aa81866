// The FDC-mode command protocol: receive framing (ReadBlock), sector number parsing and the
// command handlers, chosen by DispatchCommand from the block's first byte.
#pragma once
#include <cstdint>

#include "drive/disk_image.h"
#include "framework/varn.h"
#include "serial/line.h"

constexpr uint32_t kBlockCapacity = 2048;
constexpr uint32_t kFirstByteWaitMs = 1000;
constexpr uint32_t kSilenceMs = 50;

// A receive buffer: 2048 bytes plus the terminating zero that step R puts behind the block.
struct ReceiveBuffer {
  uint8_t bytes[kBlockCapacity + 1];
  uint32_t count;
};

// Receives one block; returns 1, or 0 when a read from the line failed. Never stores more than
// `capacity` bytes.
int ReadBlock(LineId line, uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t firstByteWaitMs,
              uint32_t silenceMs);

// "0".."9" -> 0..9, "A".."F" -> 10..15, anything else -> -1.
int HexDigitValue(uint8_t c);
// Returns 1 and the sector (0..165) in *sector, or 0 when the parameter is refused.
int ParseSectorNumber(const uint8_t* block, uint32_t length, uint8_t* sector);

// Serves one block held in `block` (its bytes and count). Returns the handler's result (1 done,
// 0 refused or failed). When command Z leaves a rest behind its CR, *restOffset is set to the
// offset in block->bytes where that rest begins; otherwise it is set to 0.
int DispatchCommand(VarnStore store, DriveState* state, ReceiveBuffer* block, uint32_t* restOffset);
