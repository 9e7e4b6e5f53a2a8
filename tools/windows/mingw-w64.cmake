# CMake toolchain for the Windows x64 build on Debian (mingw-w64, posix
# threads). MIVO_WIN_PREFIX is the folder with the cross-built Qt, SQLite
# and libxlsxwriter; tools/windows/build.sh passes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to try_compile() projects, which do not see -D options.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIVO_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
if(MIVO_WIN_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${MIVO_WIN_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${MIVO_WIN_PREFIX})
endif()
# Programs (moc, rcc, uic) come from the build machine; headers, libraries
# and CMake packages only from the Windows folders.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
