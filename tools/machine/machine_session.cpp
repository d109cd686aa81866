/*
 * Plays the knitting machine's side of the drive's protocol: it sends commands ending in a
 * carriage return, checks the 8-character answers and carries out the data phases that follow.
 * MachineRunSession formats the disk, writes an ID and data to the planned sectors and then reads
 * them all back. The contents are computed from seed and sector number, so the check, and
 * VerifySessionImage on a finished image, can compute them again without a stored copy.
 * MachineWaitForDrive belongs before the first command, as it also clears late answers. The first
 * failure ends an operation with a message.
 */
#include "tools/machine/machine_session.h"

#include <cstdio>
#include <cstring>

namespace {

// Makes bytes readable for messages: the two bytes '0' and 0x0D become 0\x0D. The buffer holds the
// four characters of an escape and the final zero.
std::string Shown(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F) {
      s += static_cast<char>(p[i]);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
      s += hex;
    }
  }
  return s;
}

// Scrambles a number so that neighbouring inputs give unrelated results. Each step can be undone,
// so different inputs stay different; 0 stays 0.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// The result depends on the arguments alone, and writing, checking and image verification rely on
// that. The 1 is added to the sector because Mix(0) is 0 and sector 0 would contribute nothing.
void Fill(uint32_t seed, uint32_t sector, uint32_t salt, uint8_t* out, size_t n) {
  uint32_t state = Mix(seed * 0x9E3779B9U ^ Mix(sector + 1) ^ salt);
  for (size_t i = 0; i < n; ++i) {
    // One state serves four bytes, lowest first: 0x11223344 gives 44 33 22 11 on any host, because
    // shifts are used and not the layout in memory.
    if (i % 4 == 0) state = Mix(state + static_cast<uint32_t>(i));
    out[i] = static_cast<uint8_t>(state >> (8 * (i % 4)));
  }
}

// Sends a block and receives exactly `count` bytes back.
int Ask(MachineLink* link, const void* block, size_t length, uint8_t* answer, size_t count, const std::string& what,
        std::string* error) {
  std::string why;
  if (!MachineSend(link, block, length, &why)) {
    *error = what + ": " + why;
    return 0;
  }
  size_t got = 0;
  // MachineSend returns when the last byte would have left the line, so on a paced link the time
  // for the first byte does not include the sending.
  if (!MachineReceive(link, answer, count, kAnswerFirstByteMs, kAnswerGapMs, &got, &why)) {
    *error = what + ": " + why;
    // Bytes that came before the failure are shown, which helps to tell a wrong answer from a
    // missing one.
    if (got > 0) *error += " (got \"" + Shown(answer, got) + "\")";
    return 0;
  }
  return 1;
}

// The answer is not zero-terminated and must hold at least as many bytes as expected has
// characters; the callers here pass 8.
int Expect(const uint8_t* answer, const std::string& expected, const std::string& what, std::string* error) {
  if (std::memcmp(answer, expected.data(), expected.size()) == 0) return 1;
  *error = what + ": the drive answered \"" + Shown(answer, expected.size()) + "\", expected \"" + expected + "\"";
  return 0;
}

// "F5\r" becomes "F5" for use in messages.
std::string Named(const std::string& block) {
  std::string s = block;
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

// A sector command with a data phase: the command, its answer, the data, and the answer again.
int CommandWithData(MachineLink* link, char letter, uint32_t sector, const std::string& firstAnswer,
                    const uint8_t* data, size_t dataSize, std::string* error) {
  const std::string block = SectorCommand(letter, sector);
  const std::string what = Named(block);
  uint8_t answer[8];
  if (!Ask(link, block.data(), block.size(), answer, 8, what, error)) return 0;
  // The data may follow after the drive has accepted the command; a wrong answer stops here with
  // no data sent.
  if (!Expect(answer, firstAnswer, what, error)) return 0;
  // Counted once the command is accepted, so a transfer whose data phase then fails is included.
  ++link->transfers;
  if (!Ask(link, data, dataSize, answer, 8, what + " data", error)) return 0;
  return Expect(answer, SectorResult(sector), what + " data", error);
}

// A read command: the command, its answer, one byte, then `size` bytes from the drive.
int CommandReading(MachineLink* link, char letter, uint32_t sector, const std::string& firstAnswer, uint8_t* out,
                   size_t size, std::string* error) {
  const std::string block = SectorCommand(letter, sector);
  const std::string what = Named(block);
  uint8_t answer[8];
  if (!Ask(link, block.data(), block.size(), answer, 8, what, error)) return 0;
  if (!Expect(answer, firstAnswer, what, error)) return 0;
  ++link->transfers;
  // The drive's data are awaited after this single byte has been sent. They are not compared here;
  // that is left to the caller.
  const uint8_t go = 0;
  return Ask(link, &go, 1, out, size, what + " data", error);
}

}  // namespace

// The remainder limits the number to two digits, so the text fits the buffer: sector 7 with 'W'
// gives "W7\r", and 123 would give "W23\r".
std::string SectorCommand(char letter, uint32_t sector) {
  char block[8];
  std::snprintf(block, sizeof block, "%c%u\r", letter, sector % 100);
  return block;
}

// Four hexadecimal digits and a fixed tail: sector 79 gives "004F0400", the same string that
// MachineFormat expects. The mask keeps the length at 8, which the comparisons of 8 bytes depend
// on.
std::string SectorResult(uint32_t sector) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X0400", sector & 0xFFFF);
  return text;
}

// The salt differs from the one for the data, so a sector's ID is not simply the beginning of its
// data.
void SessionSectorId(uint32_t seed, uint32_t sector, uint8_t id[kMachineIdSize]) {
  Fill(seed, sector, 0x1D1D1D1DU, id, kMachineIdSize);
}

void SessionSectorData(uint32_t seed, uint32_t sector, uint8_t data[kMachineDataSize]) {
  Fill(seed, sector, 0xDA7ADA7AU, data, kMachineDataSize);
}

int MachineExchange(MachineLink* link, const std::string& block, const std::string& expected, std::string* error) {
  uint8_t answer[8];
  const std::string what = Named(block);
  if (!Ask(link, block.data(), block.size(), answer, 8, what, error)) return 0;
  return Expect(answer, expected, what, error);
}

// Repeats the status command until the drive answers with eight '0' characters. The time is
// checked between tries, so a timeout of 0 still gives one try and a try begun before the deadline
// is finished after it.
int MachineWaitForDrive(MachineLink* link, int timeoutMs, std::string* error) {
  const auto deadline = MachineClock::now() + std::chrono::milliseconds(timeoutMs);
  std::string why = "no answer";
  const uint8_t status[] = {'D', '\r'};
  do {
    uint8_t answer[8];
    size_t got = 0;
    std::string failed;
    if (!MachineSend(link, status, sizeof status, &failed)) {
      why = failed;
    } else if (MachineReceive(link, answer, 8, 1500, 200, &got, &failed)) {
      if (std::memcmp(answer, "00000000", 8) == 0) {
        // A late answer to an earlier try must not be taken for the answer to the next command.
        MachineDrain(link, 300);
        return 1;
      }
      why = "the drive answered \"" + Shown(answer, 8) + "\" (no disk?)";
    } else {
      why = failed;
    }
    // The rest of a late or broken answer would otherwise be read as the start of the next one and
    // shift it.
    MachineDrain(link, 300);
  } while (MachineClock::now() < deadline);
  *error = "the drive does not answer its status command D: " + why;
  return 0;
}

int MachineFormat(MachineLink* link, std::string* error) {
  if (!MachineExchange(link, "F5\r", "004F0400", error)) return 0;
  ++link->transfers;
  return 1;
}

int MachineWriteId(MachineLink* link, uint32_t sector, const uint8_t id[kMachineIdSize], std::string* error) {
  return CommandWithData(link, 'B', sector, SectorResult(sector), id, kMachineIdSize, error);
}

int MachineWriteSector(MachineLink* link, uint32_t sector, const uint8_t data[kMachineDataSize], std::string* error) {
  return CommandWithData(link, 'W', sector, SectorResult(sector), data, kMachineDataSize, error);
}

// Unlike the other sector commands here, this one expects a fixed first answer without the sector
// number. It is the same string that VerifySessionImage looks for at the start of a record.
int MachineReadId(MachineLink* link, uint32_t sector, uint8_t id[kMachineIdSize], std::string* error) {
  return CommandReading(link, 'A', sector, "00FF0400", id, kMachineIdSize, error);
}

int MachineReadSector(MachineLink* link, uint32_t sector, uint8_t data[kMachineDataSize], std::string* error) {
  return CommandReading(link, 'R', sector, SectorResult(sector), data, kMachineDataSize, error);
}

// Writes all sectors before reading any back. A session of 10 sectors makes 41 transfers: one for
// formatting, 20 for writing and 20 for reading. *transfers is set on success alone.
int MachineRunSession(MachineLink* link, const SessionPlan& plan, uint64_t* transfers, std::string* error) {
  const uint32_t sectors = plan.sectors > kMachineSectors ? kMachineSectors : plan.sectors;
  // The link may have been used before, so the session's own transfers are the difference from
  // this value.
  const uint64_t transfersBefore = link->transfers;
  auto report = [&](const char* phase, uint32_t done, uint32_t total) {
    if (plan.progress) plan.progress(plan.context, phase, done, total);
  };
  // Called after the drive's last answer to a command has been checked, so for 'B' and 'W' the
  // data phase is complete by then.
  auto acknowledged = [&](char command, uint32_t sector) {
    if (plan.acknowledged) plan.acknowledged(plan.acknowledgedContext, command, sector);
  };
  report("formatting", 0, 1);
  if (!MachineFormat(link, error)) return 0;
  acknowledged('F', 0);
  report("formatting", 1, 1);

  uint8_t id[kMachineIdSize], data[kMachineDataSize];
  for (uint32_t s = 0; s < sectors; ++s) {
    report("writing", s, sectors);
    SessionSectorId(plan.seed, s, id);
    SessionSectorData(plan.seed, s, data);
    if (!MachineWriteId(link, s, id, error)) return 0;
    acknowledged('B', s);
    if (!MachineWriteSector(link, s, data, error)) return 0;
    acknowledged('W', s);
  }
  report("writing", sectors, sectors);

  uint8_t wantId[kMachineIdSize], want[kMachineDataSize];
  for (uint32_t s = 0; s < sectors; ++s) {
    report("checking", s, sectors);
    SessionSectorId(plan.seed, s, wantId);
    SessionSectorData(plan.seed, s, want);
    if (!MachineReadId(link, s, id, error)) return 0;
    if (std::memcmp(id, wantId, kMachineIdSize) != 0) {
      *error = "sector " + std::to_string(s) + ": the ID read back differs from the one written";
      return 0;
    }
    if (!MachineReadSector(link, s, data, error)) return 0;
    // Compared byte by byte so that the message can name the first one that differs.
    for (uint32_t i = 0; i < kMachineDataSize; ++i) {
      if (data[i] != want[i]) {
        char text[128];
        std::snprintf(text, sizeof text, "sector %u: byte %u read back is 0x%02X, 0x%02X was written", s, i, data[i],
                      want[i]);
        *error = text;
        return 0;
      }
    }
  }
  report("checking", sectors, sectors);
  if (transfers) *transfers = link->transfers - transfersBefore;
  return 1;
}

// The image must hold kMachineSectors records of kMachineRecordSize bytes, as no size is passed to
// check against. Within a record the mark starts at 0, the ID at 8, the result string at 20 and
// the data at 28.
int VerifySessionImage(const uint8_t* image, const SessionPlan& plan, std::string* error) {
  uint8_t id[kMachineIdSize], data[kMachineDataSize];
  static const uint8_t zeroId[kMachineIdSize] = {};
  static const uint8_t zeroData[kMachineDataSize] = {};
  // Goes through all sectors of the disk, so a write that landed outside the plan is found too.
  for (uint32_t s = 0; s < kMachineSectors; ++s) {
    const uint8_t* record = image + s * kMachineRecordSize;
    const std::string where = "sector " + std::to_string(s) + ": ";
    if (std::memcmp(record, "00FF0400", 8) != 0) {
      *error = where + "not formatted (mark \"" + Shown(record, 8) + "\")";
      return 0;
    }
    if (std::memcmp(record + 20, SectorResult(s).data(), 8) != 0) {
      *error = where + "result string \"" + Shown(record + 20, 8) + "\", expected \"" + SectorResult(s) + "\"";
      return 0;
    }
    // Sectors beyond the plan must still have the mark and the result string, but an ID and data
    // of zeros. A plan larger than the disk counts all sectors as written, in line with the limit
    // in MachineRunSession.
    const bool written = s < plan.sectors;
    if (written) {
      SessionSectorId(plan.seed, s, id);
      SessionSectorData(plan.seed, s, data);
    }
    if (std::memcmp(record + 8, written ? id : zeroId, kMachineIdSize) != 0) {
      *error = where + "the ID in the image is not the one written";
      return 0;
    }
    if (std::memcmp(record + 28, written ? data : zeroData, kMachineDataSize) != 0) {
      *error = where + "the data in the image are not the ones written";
      return 0;
    }
  }
  return 1;
}
