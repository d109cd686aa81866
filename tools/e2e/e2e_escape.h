// How tavrin-e2e-probe and its menu hook write a text on one line of their answers: a line break,
// a carriage return, a tab and a backslash as \n, \r, \t and \\ (panel_e2e.py's unescape reads them).
#pragma once
#include <string>

inline std::string Escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      out += "\\n";
    } else if (*p == '\r') {
      out += "\\r";
    } else if (*p == '\t') {
      out += "\\t";
    } else if (*p == '\\') {
      out += "\\\\";
    } else {
      out += *p;
    }
  }
  return out;
}
