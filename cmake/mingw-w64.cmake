# What both Windows toolchains share: Debian's MinGW-w64 compilers for KQ_MINGW_TARGET with the
# POSIX thread model (std::thread and the channels work), and the search kept to the target's own
# root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KQ_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KQ_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${KQ_MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KQ_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
