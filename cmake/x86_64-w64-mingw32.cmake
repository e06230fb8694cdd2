# The 64-bit Windows build: Debian's MinGW-w64 compilers with the POSIX thread model (std::thread
# and the channels work), over the libraries scripts/windows-deps.sh builds (cmake/windows.cmake).
# Its executables run here under Wine.
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
#     -DKQ_WIN_PREFIXES="$(paste -sd';' LIST)"
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KQ_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Debian's wine64 runs the tests and the program (scripts/wine-run.sh gives it a prefix of its
# own in the build tree and finds the DLLs there).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
