// Control identifiers of the bitmap field test's dialog (bitmap_test_package.rc, bitmap_test.desc).
#pragma once
#define ID_CENTRE 201
#define ID_BUTTON 202
#define ID_OWNER 203
#define ID_LISTPICTURE 204
#define ID_TABLE 205
#define ID_EARLY 206
#define ID_MISSING 207
#define ID_SINGLE 208
#define ID_QUESTION 209
#define ID_SPACED 210
#define ID_PROBE 4000
