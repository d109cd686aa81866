// English texts of the panel (package TavrinEn).
// Messages (caption 3001); "%s" is the full path of the file concerned, "%d" a number.
#define T_3001 "Tavrin"
#define T_3002 "Tavrin could not load any of its language packages. Please install Tavrin again."
#define T_3003 "This version of Windows is too old for Tavrin. Tavrin needs Windows 7 or later."
#define T_3004 "The English help file (TavrinEn.chm) is missing from the Tavrin folder."
#define T_3005 "The new disk could not be written:\n%s"
#define T_3006 "The new disk file could not be created:\n%s"
#define T_3007 "The serial port could not be opened (error %d).\nCheck that the cable is plugged in, that the right port is chosen and that no other program is using it."
#define T_3008 "The drive could not be started (system error %d)."
#define T_3009 "Please eject the disk before you switch the drive off."
#define T_3010 "The drive did not stop in time. It is now switched off."
#define T_3011 "This file is the wrong size for a knitting machine disk:\n%s"
#define T_3012 "The file could not be read:\n%s"
#define T_3013 "The file could not be opened:\n%s"
#define T_3014 "The changed disk could not be saved:\n%s"
#define T_3015 "The disk has changes that have not been saved. Discard them?\n\nYes: discard the changes.  No: choose a file to save them in."
#define T_3016 "Please switch the drive off before you close Tavrin."
#define T_3017 "The Dutch help file (TavrinNl.chm) is missing from the Tavrin folder."
#define T_3018 "The French help file (TavrinFr.chm) is missing from the Tavrin folder."
#define T_3019 "The German help file (TavrinGe.chm) is missing from the Tavrin folder."
// Status line and file dialog titles
#define T_3020 "Drive ready"
#define T_3021 "Drive stopped"
#define T_3022 "Save the disk as"
#define T_3023 "Open a disk"
// Questions before a file is replaced (Yes replaces it, No keeps it), and About
#define T_3024 "This file already exists:\n%s\n\nReplace it with a new, blank disk? Everything on it will be lost."
#define T_3025 "This file already exists:\n%s\n\nReplace it with the disk from the drive?"
#define T_3026 "Tavrin %s\n\nThe FB-100 floppy disk drive for Brother knitting machines, on your PC."

// Recovery of a changed disk that a closed Tavrin left: the question (the disk, the time of its
// last copy), the words for a disk without a file, where a copy was put aside, and a copy that
// cannot be kept up to date (the reason)
#define T_3027 "Tavrin was closed while a changed disk was in the drive:\n%s\nlast copied on %s.\n\nPut this disk back in the drive with its changes?"
#define T_3028 "a new disk that was never saved to a file"
#define T_3029 "The changed disk was not put back. Nothing is lost: it is kept as\n%s\n\nYou can load it from there at any time."
#define T_3030 "A safety copy of a changed disk could not be read. It was put aside as\n%s"
#define T_3031 "Tavrin cannot keep the safety copy of the disk in the drive up to date:\n%s\n\nYour patterns are saved when you eject the disk."

// Eject while a command of the machine does not end
#define T_3032 "The knitting machine is still using the drive. The disk stays in the drive: please eject it again in a moment."

// A changed disk that could not be saved in the folder chosen (the path, the system's reason)
#define T_3033 "The changed disk could not be saved in that folder:\n%s\n\n%s\n\nThe disk stays in the drive. Please eject it again and choose another folder, such as your Documents folder."

// The port of the cable: On with none chosen, a typed text that names no port (what was typed), a
// typed port without the cable (the port); the status line after the cable was pulled; Try again of
// "Cable not found" that found none either
#define T_3034 "Please choose the port of your knitting machine's cable first: click it in the list beside Port, then switch the drive on.\nWhen the list is empty, plug the cable in; its port then shows in the list."
// “%s” is not a port. A port is written Com and its number, for example Com3.\nPlease choose the port of your knitting machine's cable in the list beside Port.
#define T_3035 "\223%s\224 is not a port. A port is written Com and its number, for example Com3.\nPlease choose the port of your knitting machine's cable in the list beside Port."
#define T_3036 "Tavrin found no cable of a knitting machine on %s.\nPlease choose the port of your knitting machine's cable in the list beside Port."
#define T_3037 "Cable unplugged, disk kept: plug in, switch on"
#define T_3038 "Tavrin still cannot find the USB cable of your knitting machine. Please check the points in the list, then press Try again."

// The status line in words: what the machine is doing, the command as it came ("%s", at most 7
// characters) after it, and a sector number ("%d") where the text has one; an error answer in words
#define T_3042 "Waiting for the knitting machine"
#define T_3043 "Reading sector %d (%s)"
#define T_3044 "Writing sector %d (%s)"
#define T_3045 "Reading the ID of sector %d (%s)"
#define T_3046 "Writing the ID of sector %d (%s)"
#define T_3047 "Looking for a sector (%s)"
#define T_3048 "Formatting the disk (%s)"
#define T_3049 "Checking for a disk (%s)"
#define T_3050 "Checking the connection (%s)"
#define T_3051 "Changing the line speed (%s)"
#define T_3052 "Skipping a line (%s)"
#define T_3053 "No disk in the drive (%s)"
#define T_3054 "The disk is not formatted (%s)"
#define T_3055 "There is no sector %d (%s)"
#define T_3056 "Not a sector number (%s)"
#define T_3057 "Sector not found (%s)"
#define T_3058 "Command not understood (%s)"
#define T_3059 "Transfer broken off (%s)"

// Eject of a changed disk: save first? (Yes: the save dialog, No: the changes go, Cancel: the disk
// stays in); the status line after a save (the path); a new disk made while another one is in the
// drive (the path); the name of the file type in the file dialogs; a recent disk whose file is gone
// (the path)
#define T_3060 "The knitting machine has changed the disk in the drive.\n\nDo you want to save the changes before the disk comes out?"
#define T_3061 "Saved to %s"
#define T_3062 "The new, empty disk is saved as\n%s\n\nIt is not in the drive, because another disk is in it. Eject that disk first, then load the new one."
#define T_3063 "Brother pattern disks (*.bpd)"
#define T_3064 "This disk file is no longer there:\n%s\n\nIt may have been moved, renamed or deleted, or it is on a drive that is not plugged in. It has been taken off the list of recent disks."

// The panel
#define T_PANEL_TITLE "Tavrin - FB-100 disk drive"
#define T_POWER "Power"
#define T_ACCESS "Busy"
#define T_LOAD "&Load disk..."
#define T_NEWDISK "&New disk..."
#define T_EJECT "Eject"
#define T_DISKFILE "Disk file:"
#define T_STATUS "Status:"
#define T_PORT "Port:"
#define T_HELP "Help:"
#define T_LANGUAGE "Lan&guage..."
#define T_VERSION "Version:"

// No cable
#define T_CABLE_TITLE "Tavrin - cable not found"
#define T_CABLE_HEADLINE "Tavrin could not find the USB cable of your knitting machine."
#define T_CABLE_CHECK "Please check that:\n\x95 the cable is plugged into the PC and into the machine,\n\x95 the cable's driver (FTDI) is installed,\n\x95 no other program is using the cable.\nThen start Tavrin again."
#define T_CLOSE "Close"

// No cable: searching again, and what to check before
#define T_TRY_AGAIN "&Try again"
#define T_CABLE_CHECK_TRY "Please check that:\n\x95 the cable is plugged into the PC and into the machine,\n\x95 the cable's driver (FTDI) is installed,\n\x95 no other program is using the cable.\nThen press Try again."

// Language choice
#define T_LANGUAGE_TITLE "Language"
#define T_LANGUAGE_CHOOSE "Choose the language of the panel:"
#define T_CANCEL "Cancel"

// The menus of the panel (the executable's menu takes these texts at run time); after a tab, the
// key that also gives the command
#define T_3070 "&File"
#define T_3071 "&New disk...\tCtrl+N"
#define T_3072 "E&xit\tAlt+F4"
#define T_3073 "&Help"
#define T_3074 "&Contents"
#define T_3075 "&About Tavrin..."

// The row of buttons that open the guide, each in the language it names
#define T_GUIDE "Guide:"
#define T_GUIDE_NL "Dutch"
#define T_GUIDE_EN "English"
#define T_GUIDE_FR "French"
#define T_GUIDE_GE "German"
