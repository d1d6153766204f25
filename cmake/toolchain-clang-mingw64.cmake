# Cross-build for Windows x64 with Debian's clang, a second compiler beside
# MinGW-w64's GCC (cmake/toolchain-mingw64.cmake). Clang compiles, lld links,
# and the C++ library is GCC's posix libstdc++ with MinGW-w64's headers and
# runtime, the same as the GCC build's (so Crypto++, built with GCC, links).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(llvm_bin /usr/lib/llvm-14/bin)
set(mingw_root /usr/${triple})

# GCC's posix thread model (std::thread on winpthreads), as the GCC build uses.
file(GLOB gcc_posix_dirs LIST_DIRECTORIES true /usr/lib/gcc/${triple}/*-posix)
list(SORT gcc_posix_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET gcc_posix_dirs 0 gcc_posix_dir)
if(NOT gcc_posix_dir OR NOT EXISTS ${gcc_posix_dir}/include/c++/${triple})
    message(FATAL_ERROR "MinGW-w64's posix libstdc++ (/usr/lib/gcc/${triple}/<version>-posix) is missing")
endif()

set(CMAKE_C_COMPILER   ${llvm_bin}/clang)
set(CMAKE_CXX_COMPILER ${llvm_bin}/clang++)
set(CMAKE_C_COMPILER_TARGET   ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# Resources go through binutils' windres, as in the GCC build: every .rc file
# and the skin check's resource comparison see the same tool.
set(CMAKE_RC_COMPILER  ${triple}-windres)
set(CMAKE_AR           ${llvm_bin}/llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${llvm_bin}/llvm-ranlib CACHE FILEPATH "")
set(DLLTOOL            /usr/bin/${triple}-dlltool CACHE FILEPATH "")

# MinGW-w64's headers and libraries only: without a sysroot clang would also
# search the build machine's /usr/include and /usr/lib. The sysroot holds no
# C++ library, so clang takes GCC's from these folders, searched before the
# C headers as libstdc++'s wrappers (<cstdlib> and the like) need.
set(CMAKE_SYSROOT ${mingw_root})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${gcc_posix_dir}/include/c++
    ${gcc_posix_dir}/include/c++/${triple}
    ${gcc_posix_dir}/include/c++/backward)
# GCC's MinGW libstdc++ keeps its thread-local variables (those of
# std::call_once, for one) in emulated TLS; clang's own default, native TLS,
# would not find them.
set(CMAKE_C_FLAGS_INIT   "-femulated-tls")
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls")
# -pthread links winpthreads, which the posix libstdc++ calls.
set(link_flags "-fuse-ld=lld -L${gcc_posix_dir} -pthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags}")
# lld's MinGW front end has no --push-state; CMake would ask the ELF one,
# which has, and wrap whole archives in it.
set(_CMAKE_LINKER_PUSHPOP_STATE_SUPPORTED FALSE CACHE INTERNAL "")

set(CMAKE_FIND_ROOT_PATH ${mingw_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every program and test runs under Wine, in the project's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
