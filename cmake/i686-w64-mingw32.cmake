# The 32-bit Windows build: Debian's MinGW-w64 compilers with the POSIX thread model (std::thread
# and the channels work), over the libraries scripts/windows-deps.sh builds (cmake/windows.cmake).
# Its executables run here under Wine (Debian's wine32 beside wine64).
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
#     -DKQ_WIN_PREFIXES="$(paste -sd';' LIST)"
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KQ_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# SSE2 arithmetic, as on the other builds.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Wine runs the tests and the program, as for the 64-bit build: wine64 hands a 32-bit program
# to wine32's loader, in a prefix of the tree's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
