// Disk images for the tests of tavrin-drive: a disk as the drive formats it, with data in it, and
// a sector's data read out of one.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "test_folder.h"
#include "tools/machine/machine_session.h"

// A disk formatted by the drive, with data in every sector, as bytes of a .bpd file.
inline std::vector<unsigned char> FormattedDisk(unsigned seed) {
  std::vector<unsigned char> disk(kMachineImageSize, 0);
  std::vector<unsigned char> data = Pattern(kMachineDataSize * kMachineSectors, seed);
  for (uint32_t s = 0; s < kMachineSectors; ++s) {
    unsigned char* record = disk.data() + s * kMachineRecordSize;
    std::memcpy(record, "00FF0400", 8);
    std::memcpy(record + 20, SectorResult(s).data(), 8);
    std::memcpy(record + 28, data.data() + s * kMachineDataSize, kMachineDataSize);
  }
  return disk;
}

inline std::vector<unsigned char> SectorData(const std::vector<unsigned char>& disk, uint32_t sector) {
  const unsigned char* p = disk.data() + sector * kMachineRecordSize + 28;
  return std::vector<unsigned char>(p, p + kMachineDataSize);
}
