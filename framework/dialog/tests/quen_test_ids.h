// Identifiers of the framework test's dialogs and menu.
#define ID_BUTTON 101
#define ID_LABEL 102
#define ID_EDIT 103
#define ID_LIST 104
#define ID_ENDER 105
#define ID_OTHER 106
#define ID_NEWDISK 57600
#define ID_HIDDEN_ENTRY 4000
