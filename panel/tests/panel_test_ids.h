// Identifiers of the panel test's dialog.
#define ID_LAMP 101
#define ID_BLANK 102
#define ID_TWICE 103
#define ID_COLOURBUTTON 104
#define ID_ROUTED 105
#define ID_ZI100 106
#define ID_BROTHER 107
#define ID_PORT 108
#define ID_PORTPLAIN 109
#define ID_VERSION 110
#define ID_POWERLAMP 111
#define ID_PROBE 4000
