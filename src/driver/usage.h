// driver/usage.h: the usage screen and the title line.
#ifndef MOLK_DRIVER_USAGE_H_
#define MOLK_DRIVER_USAGE_H_

// The title line of the usage screen: the program and its version.
extern const char* const MOLK_TITLE;

// Writes the usage screen through the output channel.
void print_usage();

#endif  // MOLK_DRIVER_USAGE_H_
