// Where the disk slot's file dialogs start: the folder of the disk in the slot, else the folder the
// knitter last took a disk from or saved one to, else her own Documents\Knitting; never the
// program's folder (where she may not write, and where her disks would be lost on an update).
//
// The last folder is kept in the registry beside the port: HKCU\Software\Velmarsh\Tavrin\Settings,
// value "LastFolder" (REG_SZ). Panel's thread only.
#pragma once
#include "Common/opensave/opensave.h"

// The folder to start in, into `folder` (BPD_PATH_SIZE bytes), the first that exists of:
//   the folder of `diskPath` (the file of the disk in the slot; null or empty: none),
//   LastFolder,
//   Documents\Knitting (CSIDL_PERSONAL), made here if it is missing,
//   Documents.
// Empty when none of them can be had.
void DiskStartFolder(const char* diskPath, char* folder);
// A disk was loaded from `path` or saved there: LastFolder := its folder.
void DiskRememberFolder(const char* path);
// The folder that holds `path` ("C:\disks" of "C:\disks\a.bpd", "C:\" of "C:\a.bpd"), into `folder`
// (BPD_PATH_SIZE bytes); empty for a bare name.
void DiskFolderOf(const char* path, char* folder);
