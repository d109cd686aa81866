// Running a test program of this folder as a child process under Wine, with its log files.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The folder of the running test program, with a trailing backslash.
std::string ProgramFolder();

// Reads a text file as lines without their line ends; empty when it does not exist.
std::vector<std::string> ReadLines(const std::string& path);

// One message box as the answer seam logged it in another process (TAVRIN_ANSWERS_LOG):
// "style|caption|text|answer", the text's line breaks kept.
std::vector<std::string> ReadShownMessages(const std::string& logPath);

struct ChildRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::vector<std::string> teloLog;   // TELO_LOG
  std::vector<std::string> messages;  // ReadShownMessages of TAVRIN_ANSWERS_LOG
};

// Runs `program` (a path) with the command line tail `arguments`, the environment of this process plus
// `environment` ("NAME=value" each), TELO_LOG and TAVRIN_ANSWERS_LOG naming fresh files, and
// TAVRIN_ANSWERS naming a script that answers the message boxes with `answers` in order (an empty
// script still answers every box with its default, so nothing waits for a person). Waits up to 60 s.
// The program must be a test program that answers from its environment (CMake:
// tavrin_answers_from_environment), such as Tavrin-test.exe; the shipped Tavrin.exe reads no script.
ChildRun RunChild(const std::string& program, const std::string& arguments,
                  const std::vector<std::string>& environment, const std::vector<int>& answers);
