/*
 * Runs a test program as a child process and turns the log files it leaves into data a test can
 * compare. RunChild clears the old logs, writes the answer script, passes the file names through
 * the environment, waits for the child and only then reads the logs back. The files have fixed
 * names in the running program's folder, so runs must follow one another and not overlap.
 */
#include "app/tests/child_process.h"

#include <cstdio>
#include <cstring>

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  // Keeps everything up to the last backslash, so "C:\t\a.exe" gives "C:\t\".
  return s.substr(0, s.find_last_of('\\') + 1);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return lines;
  std::string line;
  int c;
  while ((c = fgetc(f)) != EOF) {
    if (c == '\n') {
      // The file is opened in binary mode, so the carriage return of a CR LF pair arrives here and
      // is dropped; one elsewhere in a line stays.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // A last line without a line end still counts, while a file ending in a line end adds no empty
  // line.
  if (!line.empty()) lines.push_back(line);
  fclose(f);
  return lines;
}

std::vector<std::string> ReadShownMessages(const std::string& logPath) {
  // Each entry: "message style=S answer=A caption=C text=T", T running on over further lines.
  std::vector<std::string> out;
  std::string style, answer, caption, text;
  bool open = false;
  // An entry is complete only when the next header or the end of the file is reached, because its
  // text may run over several lines.
  auto flush = [&] {
    if (open) out.push_back(style + "|" + caption + "|" + text + "|" + answer);
    open = false;
  };
  for (const std::string& line : ReadLines(logPath)) {
    if (line.compare(0, 14, "message style=") == 0) {
      flush();
      size_t a = line.find(" answer="), c = line.find(" caption="), t = line.find(" text=");
      // With a field missing, no entry is open, so the lines that follow are dropped until the
      // next good header.
      if (a == std::string::npos || c == std::string::npos || t == std::string::npos) continue;
      // The offsets are the lengths of the labels. In "message style=16 answer=1 caption=ERROR
      // text=Hi", a is 16, c is 25 and t is 39, which gives "16", "1", "ERROR" and "Hi".
      style = line.substr(14, a - 14);
      answer = line.substr(a + 8, c - a - 8);
      caption = line.substr(c + 9, t - c - 9);
      text = line.substr(t + 6);
      open = true;
    } else if (open) {
      text += "\n" + line;
    }
  }
  flush();
  return out;
}

ChildRun RunChild(const std::string& program, const std::string& arguments,
                  const std::vector<std::string>& environment, const std::vector<int>& answers) {
  ChildRun run;
  std::string folder = ProgramFolder();
  std::string teloLog = folder + "child-telo.log", answersLog = folder + "child-answers.log",
              script = folder + "child-answers.txt";
  // A child that writes no log must not leave the previous run's entries to be read as its own.
  DeleteFileA(teloLog.c_str());
  DeleteFileA(answersLog.c_str());
  FILE* f = fopen(script.c_str(), "wb");
  if (f) {
    for (int a : answers) fprintf(f, "message %d\n", a);
    fclose(f);
  }

  std::vector<std::string> names;
  // The child inherits this process's environment, so the variables are set here and their names
  // kept for removal after the run.
  auto set = [&](const std::string& name, const std::string& value) {
    SetEnvironmentVariableA(name.c_str(), value.c_str());
    names.push_back(name);
  };
  set("TELO_LOG", teloLog);
  set("TAVRIN_ANSWERS", script);
  set("TAVRIN_ANSWERS_LOG", answersLog);
  for (const std::string& e : environment) {
    size_t eq = e.find('=');
    set(e.substr(0, eq), e.substr(eq + 1));
  }

  std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  // CreateProcessA takes a writable, zero-terminated command line, hence this copy.
  buffer.push_back(0);
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  // If the child cannot be started, exitCode keeps its initial 0xFFFFFFFF.
  if (CreateProcessA(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0xDEAD);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  for (const std::string& name : names) SetEnvironmentVariableA(name.c_str(), nullptr);

  run.teloLog = ReadLines(teloLog);
  run.messages = ReadShownMessages(answersLog);
  return run;
}
