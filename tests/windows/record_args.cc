// tests/windows/record_args.cc: a stand-in editor for the Windows tests.
// It prints each argument that the C library's command line split gave it
// in brackets on one line, and appends the same line to the file named by
// its program name and ".log", so a test sees how a command reached it.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    line += "[" + std::string(argv[i]) + "]";
  }
  printf("%s\n", line.c_str());
  std::string log_name = std::string(argv[0]) + ".log";
  if (FILE* log = fopen(log_name.c_str(), "a")) {
    fprintf(log, "%s\n", line.c_str());
    fclose(log);
  }
  return 0;
}
