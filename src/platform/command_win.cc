// platform/command_win.cc: the command processor is cmd.exe. One command
// line is run by system(), which starts `cmd.exe /c` and waits for it; the
// status is not looked at.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

// While the command runs, Ctrl+C and Ctrl+Break are for it: this process
// takes them as handled and goes on waiting. A handler, unlike ignoring
// them, is not inherited by the command.
BOOL WINAPI leave_to_command(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

void command_run(const char* text) {
  // cmd.exe /c removes the first and the last '"' of a line that starts
  // with one (unless the line is just a quoted program name): one more pair
  // around the whole line is what it removes, and the line stays as it is.
  std::string line = "\"" + std::string(text) + "\"";
  SetConsoleCtrlHandler(leave_to_command, TRUE);
  std::system(line.c_str());
  SetConsoleCtrlHandler(leave_to_command, FALSE);
}
