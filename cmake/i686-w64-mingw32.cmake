# Cross-build for 32-bit x86 Windows with the Debian mingw-w64 compilers:
#
#     cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
#
# Compiler flavour, JX_MINGW_THREADS: win32 (default) gives a DLL that imports only old
# KERNEL32 and msvcrt functions; posix links a threads library in statically, which the
# module never uses but the host's probe needs for std::mutex (GCC 12's win32 flavour has
# none). So the module is shipped from a win32 build and the probe comes from a posix one:
#
#     cmake ... -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DJX_MINGW_THREADS=posix
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(JX_MINGW_THREADS win32 CACHE STRING "Threads flavour of the mingw-w64 compiler: win32 or posix")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES JX_MINGW_THREADS)
set(JX_MINGW_PREFIX i686-w64-mingw32)
find_program(JX_MINGW_CXX NAMES ${JX_MINGW_PREFIX}-g++-${JX_MINGW_THREADS} ${JX_MINGW_PREFIX}-g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${JX_MINGW_CXX})
find_program(CMAKE_RC_COMPILER NAMES ${JX_MINGW_PREFIX}-windres)

# A host built with another compiler may call in with a stack aligned to 4 bytes only;
# let GCC realign where it keeps 16-byte values on the stack instead of assuming it.
set(CMAKE_CXX_FLAGS_INIT "-mincoming-stack-boundary=2")

set(CMAKE_FIND_ROOT_PATH /usr/${JX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(JX_WINE NAMES wine)
if(JX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${JX_WINE})
endif()
