// Identifiers of the slot test's dialog: the panel's own.
#define ID_DISK 1003
#define ID_LOAD 1004
#define ID_EJECT 1005
#define ID_NEWDISK 57600
#define ID_PROBE 4000
