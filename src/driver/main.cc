// driver/main.cc: the entry point of molk.
#include "driver/driver.h"

int main(int argc, char** argv) { return driver_run(argc, argv); }
