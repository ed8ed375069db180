# Cross-builds the Windows host program with Debian's mingw-w64 (POSIX thread
# model): cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORA_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VELMORA_MINGW_PREFIX}-gcc-posix ${VELMORA_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VELMORA_MINGW_PREFIX}-g++-posix ${VELMORA_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VELMORA_MINGW_PREFIX}-windres REQUIRED)

# VELMORA_WINDOWS_PREFIXES: the Windows builds of Qt, QCoro and nlohmann-json
# (tools/build-windows.sh passes the cache folders that it built them into).
set(VELMORA_WINDOWS_PREFIXES "" CACHE STRING "Prefixes of the Windows dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_PREFIX} ${VELMORA_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without Qt for Windows only the host and its test engine are built.
if(NOT VELMORA_WINDOWS_PREFIXES)
  set(VELMORA_HOST_ONLY ON CACHE BOOL "" FORCE)
endif()
