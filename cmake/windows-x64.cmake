# Windows x64 with Debian's mingw-w64, posix thread model (std::thread needs it), linked
# statically so that velmoraconsole.exe runs on its own. The libraries come from the cache that
# scripts/build-windows.sh fills; programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORA_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORA_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_HOST}-windres)

if(NOT VELMORA_WINDOWS_CACHE)
  if(DEFINED ENV{VELMORA_WINDOWS_CACHE})
    set(VELMORA_WINDOWS_CACHE $ENV{VELMORA_WINDOWS_CACHE})
  else()
    set(VELMORA_WINDOWS_CACHE /var/cache/velmora-windows)
  endif()
endif()
set(VELMORA_WINDOWS_CACHE ${VELMORA_WINDOWS_CACHE} CACHE PATH "Static Windows libraries built by scripts/build-windows.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_CACHE)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_HOST} ${VELMORA_WINDOWS_CACHE}/${VELMORA_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${VELMORA_WINDOWS_CACHE}/${VELMORA_HOST}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# libstdc++, libgcc and winpthread go into the program: no DLL travels with it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Quiet, without a display, in the prefix the build script prepared once.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all WINEPREFIX=${VELMORA_WINDOWS_CACHE}/wine
    DISPLAY= /usr/bin/wine)
