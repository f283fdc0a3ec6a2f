# Cross-compiles for 64-bit Windows with the MinGW-w64 compilers of the posix thread model (the
# C++ runtime's threads need it), linked statically so that kjconv.exe and kjdump.exe need no
# DLL beside them. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KJCONV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KJCONV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KJCONV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KJCONV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KJCONV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
