# Compiler settings and the packaged libraries.

option(KORVANE_WERROR "Treat warnings as errors" OFF)
option(KORVANE_FUZZ "Build the fuzz targets in place of the tests (needs clang)" OFF)
set(KORVANE_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
# Stack dumps take function names from the dynamic symbol table.
set(CMAKE_ENABLE_EXPORTS ON)

include_directories(${PROJECT_SOURCE_DIR})
add_compile_options(
  -Wall -Wextra -Wconversion -Wno-sign-conversion -Wimplicit-fallthrough
  # Options records are meant to be given in part, with designated initializers.
  -Wno-missing-field-initializers
  -fno-omit-frame-pointer -fstack-protector-strong
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  # GCC 12 raises these inside the standard library's own string and optional code.
  add_compile_options(-Wno-restrict -Wno-maybe-uninitialized)
endif()
if(KORVANE_WERROR)
  add_compile_options(-Werror)
endif()

if(KORVANE_SANITIZE)
  add_compile_options(-fsanitize=${KORVANE_SANITIZE} -fno-sanitize-recover=all -O1 -g1)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${KORVANE_SANITIZE})
endif()
if(KORVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(isal REQUIRED IMPORTED_TARGET libisal)
pkg_check_modules(profiler REQUIRED IMPORTED_TARGET libprofiler)

# A sanitizer brings an allocator of its own, so those builds go without tcmalloc and heap profiles.
add_library(allocator INTERFACE)
if(NOT KORVANE_SANITIZE)
  pkg_check_modules(tcmalloc REQUIRED IMPORTED_TARGET libtcmalloc)
  target_link_libraries(allocator INTERFACE PkgConfig::tcmalloc)
  target_compile_definitions(allocator INTERFACE KORVANE_TCMALLOC)
endif()
