# cmake/mingw-w64.cmake: cross-builds molk.exe for 64-bit Windows with
# Debian's MinGW-w64 compilers (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-win --target molk
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MOLK_MINGW_PREFIX x86_64-w64-mingw32)

# The posix flavour: its C++ runtime has the standard threads and mutexes.
set(CMAKE_C_COMPILER ${MOLK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOLK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MOLK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MOLK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: the program runs on a machine with nothing
# installed beyond the system's own libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
