// Putting an image into the slot (contract in disk_slot.h).
#include "drive/service_loop.h"
#include "panel/disk_slot.h"

// Hands the image to the drive, then shows the slot closed and restricts Load.
void SlotInsert(QuenCtl control, int load, const char* path, DiskImage* image, uint32_t modified) {
  VarnStore store = static_cast<VarnStore>(quenGetInfo(control, QUEN_INFO_STORE));
  varnSetString(store, "BPDFile", path != nullptr ? path : "");
  panelDrive.modified = modified;
  panelDrive.image = image;
  // Set after image and modified, so a worker seeing the disk present finds both.
  panelDrive.diskPresent = 1;
  varnSetString(store, "Disk", "closed.bmp");
  quenSetAccess(control, load, QUEN_ACCESS_SHOWN);
}
