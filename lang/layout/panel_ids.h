// Window identifiers of the panel's dialogs, shared by the one layout and the descriptions.
// 57600 (New disk), 2 (Exit), 1020 (About) and 1021 (Contents) are also the commands of the
// executable's menu "IDR_MENU", so a menu entry reaches the panel item of the same identifier.
#define IDC_SW_TOP 1001
#define IDC_SW_BOTTOM 1002
#define IDC_DISK 1003
#define IDC_LOAD 1004
#define IDC_EJECT 1005
#define IDC_NEWDISK 57600
#define IDC_ACCESS 1007
#define IDC_STATUS 1008
#define IDC_PORT 1009
#define IDC_PORTS 1010
#define IDC_BPDFILE 1011
#define IDC_HELP_NL 1012
#define IDC_HELP_EN 1013
#define IDC_HELP_FR 1014
#define IDC_HELP_GE 1015
#define IDC_LANGUAGE 1016
#define IDC_VERSION 1017
#define IDC_ZI100 1018
#define IDC_BROTHER 1019
#define IDC_CLOSE_GUARD 1030  // the CB_Cross item (IDC_CROSS is a cursor of the platform)
#define IDC_TRY_AGAIN 1040    // "Cable not found": search for the cable again
#define IDC_ABOUT 1020
#define IDC_CONTENTS 1021
#define IDC_MENU_TEXTS 1031  // an entry no menu entry sends: its callback sets the menu's texts
#define IDC_LANG_NL 1101
#define IDC_LANG_EN 1102
#define IDC_LANG_FR 1103
#define IDC_LANG_GE 1104
