find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(jsoncpp REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(CAPSTONE REQUIRED IMPORTED_TARGET capstone)

# libclang (the C interface) for the host's C type parser.
find_path(LIBCLANG_INCLUDE_DIR clang-c/Index.h PATHS /usr/lib/llvm-14/include NO_DEFAULT_PATH)
find_library(LIBCLANG_LIBRARY NAMES clang clang-14 PATHS /usr/lib/llvm-14/lib NO_DEFAULT_PATH)
if(NOT LIBCLANG_INCLUDE_DIR OR NOT LIBCLANG_LIBRARY)
  message(FATAL_ERROR "libclang (libclang-14-dev) not found")
endif()
add_library(libclang_c INTERFACE)
target_include_directories(libclang_c SYSTEM INTERFACE ${LIBCLANG_INCLUDE_DIR})
target_link_libraries(libclang_c INTERFACE ${LIBCLANG_LIBRARY})
# Clang's own resource headers (stddef.h, stdarg.h ...) for parsing foreign targets.
set(LIBCLANG_RESOURCE_DIR /usr/lib/llvm-14/lib/clang/14.0.6 CACHE PATH "clang resource directory")

if(TARGET jsoncpp_lib)
  set(ZB_JSONCPP jsoncpp_lib)
else()
  set(ZB_JSONCPP jsoncpp_static)
endif()

# Toolchains and oracles used by the tests.
find_program(CLANG_EXE NAMES clang clang-14 REQUIRED)
find_program(LLD_EXE NAMES ld.lld ld.lld-14 REQUIRED)
find_program(LLVM_READOBJ_EXE NAMES llvm-readobj llvm-readobj-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LLVM_LIPO_EXE NAMES llvm-lipo llvm-lipo-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LLVM_DWARFDUMP_EXE NAMES llvm-dwarfdump llvm-dwarfdump-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LLVM_OBJDUMP_EXE NAMES llvm-objdump llvm-objdump-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
