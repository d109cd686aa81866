// Compiled into a test program that another test starts as a child (CMake:
// tavrin_answers_from_environment): before its main or WinMain runs, its dialogs are answered from the
// script TAVRIN_ANSWERS names and logged to TAVRIN_ANSWERS_LOG (framework/dialog/quen_answers.h).
// A source of the program itself rather than a member of a library, so that the linker always keeps
// it; the script's state needs no initialiser, so the order of the program's statics does not matter.
#include "framework/dialog/quen_answers.h"

namespace {

struct AnswersFromEnvironment {
  AnswersFromEnvironment() { QuenAnswersFromEnvironment(); }
};
AnswersFromEnvironment answersFromEnvironment;

}  // namespace
