// The dialog description format of our language packages, and its reader (portable).
//
// A dialog "Name" of a package is two resources of that name:
//   - a standard DIALOGEX template (resource type RT_DIALOG): the layout, the captions and the menu
//     ("MENU IDR_MENU", loaded from the executable's resources);
//   - a description (resource type "QUENDESC"): plain text, one line a row, that makes controls of
//     the template into the framework's items. The layout and the descriptions are written once
//     (lang/layout/); only the texts come from each language's folder.
//
// Description text: lines end with LF (a CR before it is dropped); empty lines and lines beginning
// with "#" are skipped. The first other line is the format line "quendesc 1". Then:
//   accelerators|NAME                       the executable's accelerator table for this dialog
//   background|COLORREF                     the colour of the dialog's face and of its labels'
//                                           background, as a decimal COLORREF (red in the low byte)
//   ID|KIND|TAG|CALLBACK|PARENT|END|PARAMETER
//                                           one item; the rows' order is the items' index order
//     ID        the control's window identifier in the template (KIND 5: the command identifier)
//     KIND      1 button, 2 label or picture, 3 edit field, 4 table (list box), 5 entry (no window)
//     TAG       the field bound to the item (at most 15 characters), or empty
//     CALLBACK  "=Name" of an exported callback, or empty
//     PARENT    "=Name" of an exported parent procedure, or empty
//     END       the end code with which QE_ACTIVATE's default processing ends the dialog, or empty
//               (0: does not end it)
//     PARAMETER the rest of the line, bars included (at most 127 characters): the item's parameter
//               text; "set F=V;G=W" there makes the default QE_ACTIVATE write those fields
// Anything else (a wrong format line, a bad number, a kind out of range, a field too long, more than
// QUEN_MAX_ITEMS rows, two rows with one window identifier) makes the whole description invalid.
#pragma once
#include <cstddef>
#include <cstdint>

enum { QUEN_MAX_ITEMS = 64, QUEN_TAG_SIZE = 16, QUEN_NAME_SIZE = 64, QUEN_PARAMETER_SIZE = 128 };

struct QuenItemDescription {
  int32_t id;
  int32_t kind;
  char tag[QUEN_TAG_SIZE];
  char callback[QUEN_NAME_SIZE];  // without the leading "="; empty for none
  char parent[QUEN_NAME_SIZE];    // likewise
  int32_t endCode;
  char parameter[QUEN_PARAMETER_SIZE];
};

struct QuenDescription {
  char accelerators[QUEN_NAME_SIZE];  // empty for none
  int32_t background;                 // COLORREF, or -1 for the system's dialog colour
  int count;
  QuenItemDescription items[QUEN_MAX_ITEMS];
};

// Reads `size` bytes of description text. Returns 1 and fills `out`, or 0 for an invalid text (then
// `line` receives the 1-based number of the offending line, or 0 when the text ended too early).
int QuenParseDescription(const char* text, size_t size, QuenDescription* out, int* line);

// Splits a "set F=V;G=W" parameter: calls `assign` for each pair in order. Returns the number of
// pairs, 0 when the parameter is not a set action. Names longer than 15 characters or values longer
// than 127 characters are cut.
typedef void (*QuenAssignFn)(const char* field, const char* value, void* context);
int QuenParseSetAction(const char* parameter, QuenAssignFn assign, void* context);
