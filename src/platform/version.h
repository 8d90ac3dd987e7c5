// platform/version.h: the version of molk and molkdb, written once. A
// macro, so that the texts that show it (the usage screen's title, molk
// --version, molkdb -V and the program string of the build state) are
// joined to it at compile time. CMakeLists.txt reads it from here too.
#ifndef MOLK_PLATFORM_VERSION_H_
#define MOLK_PLATFORM_VERSION_H_

#define MOLK_VERSION "1.35"

#endif  // MOLK_PLATFORM_VERSION_H_
