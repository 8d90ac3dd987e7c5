// driver/driver.h: one run of the tool, from the command line to the exit
// status. main() only calls driver_run; tests may call it too.
#ifndef MOLK_DRIVER_DRIVER_H_
#define MOLK_DRIVER_DRIVER_H_

// Runs one lookup and returns the exit status: 0 after the usage screen or
// without a pattern, 100 when nothing was found (or on an error), 101 when
// something was found, 102 when a batch line's source has changed.
int driver_run(int argc, char** argv);

#endif  // MOLK_DRIVER_DRIVER_H_
