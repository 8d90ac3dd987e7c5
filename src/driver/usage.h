// driver/usage.h: the usage screen, the title line and the list of added
// options that --help shows after the screen.
#ifndef MOLK_DRIVER_USAGE_H_
#define MOLK_DRIVER_USAGE_H_

// The title line of the usage screen: the program and its version.
extern const char* const MOLK_TITLE;

// Writes the usage screen through the output channel.
void print_usage();

// Writes the block that --help adds after the usage screen: one line for
// each option that this tool has beyond the usage screen's.
void print_added_options();

#endif  // MOLK_DRIVER_USAGE_H_
