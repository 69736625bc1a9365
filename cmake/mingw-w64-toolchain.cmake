# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the -posix thread model, which
# Qt and std::thread need). VELMORA_WINDOWS_SDK names the folder holding Qt, libjpeg and
# libtiff built for Windows (scripts/build-windows.sh); it is searched before mingw's own root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(toolchain_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${toolchain_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${toolchain_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${toolchain_prefix}-windres)

if(NOT VELMORA_WINDOWS_SDK AND DEFINED ENV{VELMORA_WINDOWS_SDK})
  set(VELMORA_WINDOWS_SDK "$ENV{VELMORA_WINDOWS_SDK}")
endif()
# try_compile projects see the same SDK
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_SDK)

set(CMAKE_FIND_ROOT_PATH ${VELMORA_WINDOWS_SDK} /usr/${toolchain_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
