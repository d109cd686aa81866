// The FDC-mode command protocol: receive framing (ReadBlock), sector number parsing and the
// command handlers, chosen by DispatchCommand from the block's first byte.
//
// Every recognised command gets answers of exactly eight ASCII characters on the line whose number
// the store field hCom1 holds when the handler starts; data commands then receive their data phase
// with ReadBlock into a scratch buffer of their own and answer again. Handlers return 1 when the
// command completed and 0 when it was refused or its data phase brought the wrong count. They take
// no lock: the image is guarded by the in-use count of the DriveState (see disk_image.h). Bytes that
// a data phase or the appending of Z had to drop behind a full buffer are added to the state's
// droppedBytes.
#pragma once
#include <cstdint>

#include "drive/disk_image.h"
#include "framework/store/varn.h"
#include "serial/line.h"

constexpr uint32_t kBlockCapacity = 2048;
constexpr uint32_t kFirstByteWaitMs = 1000;
constexpr uint32_t kSilenceMs = 50;

// Values of the store field Access: the access lamp while a command moves data, and when done.
enum { ACCESS_BUSY = 255, ACCESS_DONE = 64 };

// A receive buffer: 2048 bytes plus the terminating zero that step R puts behind the block.
struct ReceiveBuffer {
  uint8_t bytes[kBlockCapacity + 1];
  uint32_t count;
};

// Receives one block. Waits up to firstByteWaitMs for a first byte and takes it when it arrives;
// every later byte restarts a wait of silenceMs measured from that byte, and the block ends exactly
// when one expires without a byte (a byte that arrives exactly at the end of a wait still counts).
// Returns 1, or 0 when a read from the line failed (count then holds what was stored so far; a line
// that says bytes wait but hands none over counts as failed). A first-byte wait of 0 or a capacity of
// 0 returns at once with count 0. Never stores more than `capacity` bytes.
//
// A full buffer: the rest of that burst is read and thrown away until silenceMs pass without a
// byte, or for at most firstByteWaitMs after the buffer filled (so a loop under a continuous flood
// still comes round within about that time); the block is the first `capacity` bytes. *dropped
// (may be null) is set to the number of bytes thrown away so, 0 when none.
//
// On a line whose platform cannot wait (LineWait refused), the line is polled instead: every 100 ms
// for the first byte, every 10 ms within the block, to the same bounds in steps of the polls.
int ReadBlock(LineId line, uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t firstByteWaitMs,
              uint32_t silenceMs, uint32_t* dropped = nullptr);

// "0".."9" -> 0..9, "A".."F" -> 10..15, anything else (lower case too) -> -1.
int HexDigitValue(uint8_t c);
// The sector named behind the command letter: CR at position 1 gives 0; else one or two digits of
// HexDigitValue, the first times ten plus the second ("1A" is 20, "FF" is 165); positions 3 and
// later are not looked at. Positions at or beyond `length` read as a zero byte. Returns 1 and the
// sector (0..165) in *sector, or 0 when the parameter is refused (*sector untouched).
int ParseSectorNumber(const uint8_t* block, uint32_t length, uint8_t* sector);

// The handlers, one per command letter. `block` holds `length` received bytes, the letter first.
int CmdReadId(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length);      // A
int CmdWriteId(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length);     // B, C
int CmdStatus(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length);      // D
int CmdFormat(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length);      // F, G
int CmdAcknowledge(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length); // M
int CmdSetBaudRate(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length); // Q
int CmdReadSector(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length);  // R
int CmdSearchId(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length);    // S
int CmdWriteSector(VarnStore store, DriveState* state, const uint8_t* block, uint32_t length); // W, X
// Z: may append one more read to the block (up to its capacity, the rest of a burst that fills it
// dropped as ReadBlock drops it) when it holds no CR; a full block gets nothing appended. Sets
// *restOffset to where the bytes behind the CR begin when there are any (the loop serves them as
// the next block), else to 0.
int CmdSkipLine(VarnStore store, DriveState* state, ReceiveBuffer* block, uint32_t* restOffset);

// Serves one block held in `block` (its bytes and count). Returns the handler's result (1 done,
// 0 refused or failed; 0 also for a block that gets no answer or the dispatcher's own "C1000000").
// state->refusal is emptied first and then holds the refusal the command was answered with, if it
// was refused: every answer of the table of refusals ("21FF0400", "13FF0400", "D1FF0000", "A0FF0000",
// "A5FF0000", "33000000", "D1000000", "38000000", "37000000", "3D000000", "D8FF0000", "D9FF0000",
// "3CFF0400", and "C1000000" from A or for a printable byte that is no command). The "C1000000" that
// Z gives at its last CR is its answer, not a refusal. A data phase that brought the wrong count
// leaves it empty and the result 0.
// When command Z leaves a rest behind its CR, *restOffset is set to the offset in block->bytes
// where that rest begins; otherwise it is set to 0. The whole command runs between
// DriveCommandBegin and DriveCommandEnd of `state`.
int DispatchCommand(VarnStore store, DriveState* state, ReceiveBuffer* block, uint32_t* restOffset);

// Makes the rest that command Z left (bytes from restOffset on) the block: moves it to the front.
void TakeBlockRest(ReceiveBuffer* block, uint32_t restOffset);
