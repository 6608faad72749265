# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (GCC, posix thread model, so that
# std::thread and std::mutex exist), links every program statically so that no MinGW runtime
# DLL has to travel with it, and runs the built Windows programs (tests, test discovery)
# through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KALMORA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KALMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libstdc++, libgcc and libwinpthread into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Windows programs run under Wine in a prefix of the build tree's own (cmake/windows/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/windows/wine-run)
