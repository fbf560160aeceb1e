# Cross-build for 32-bit x86 Windows with the Debian mingw-w64 compilers:
#
#     cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
#
# It builds the module and the host's probe with the win32-threads flavour of the
# compiler, whose runtime imports only old KERNEL32 and msvcrt functions; neither starts
# a thread or takes a lock.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(JX_MINGW_PREFIX i686-w64-mingw32)
find_program(JX_MINGW_CXX NAMES ${JX_MINGW_PREFIX}-g++-win32 ${JX_MINGW_PREFIX}-g++ REQUIRED)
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
