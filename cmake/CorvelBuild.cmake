# Project-wide build settings and the two helpers every folder uses:
# corvel_library() for a subsystem's static library, corvel_test() for its
# Qt Test executable.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# ccache makes rebuilds cheap; PCH needs the sloppiness settings to be cacheable.
# Paths are hashed relative to the checkout, so two clones share their hits.
find_program(CORVEL_CCACHE ccache)
if(CORVEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
      ${CORVEL_CCACHE})
endif()

add_compile_definitions(QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc's PCH would otherwise be rebuilt per ccache miss.
  add_compile_options(-fpch-preprocess)
endif()

set(CORVEL_SANITIZER_ENVIRONMENT "")
if(CORVEL_SANITIZE)
  # Ahead of CMAKE_CXX_FLAGS (not add_compile_options, which come after it),
  # so that a configure line can still turn one check off again, as in
  # -DCMAKE_CXX_FLAGS=-fno-sanitize=vptr.
  string(PREPEND CMAKE_CXX_FLAGS "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined ")
  add_link_options(-fsanitize=address,undefined)
  # What the tests (and the helper and programs they start) run with:
  # - new_delete_type_mismatch=0: QtWebEngine's Chromium frees objects with a
  #   sized delete of another size; ASan cannot leave out one library.
  # - use_sigaltstack=0: pytest's faulthandler replaces the signal stack of
  #   the interpreter's thread, and ASan then fails to unmap its own at exit.
  # - leaks of the never-finalized interpreter and its modules are
  #   suppressed by name in cmake/sanitizer-leaks.supp.
  set(CORVEL_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=new_delete_type_mismatch=0:use_sigaltstack=0"
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/sanitizer-leaks.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1")
endif()

if(CORVEL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "CORVEL_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
if(CORVEL_FUZZ)
  # Every library is instrumented so the fuzzers see coverage in the parsers.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  # clang 14 cannot emit -fsanitize=function's prologue data together with the
  # coverage counters in a coroutine ("Cannot represent a difference across sections").
  add_compile_options(-fno-sanitize=function)
  add_link_options(-fsanitize=address,undefined)
endif()

set(CORVEL_PCH_HEADER ${CMAKE_SOURCE_DIR}/cmake/corvel_pch.h)

# corvel_library(<name> SOURCES ... [LINKS ...] [QT ...])
# A static library for one folder of src/. Its headers are included by
# folder-relative path, so the include root is the folder itself.
function(corvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PUBLIC_INCLUDES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_PUBLIC_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  target_precompile_headers(${name} PRIVATE ${CORVEL_PCH_HEADER})
endfunction()

# corvel_test(<name> SOURCES ... LINKS ...)
# One Qt Test executable per subsystem folder; every test class in it runs
# under one CTest entry, headless, with the user folders in a temporary place.
function(corvel_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE CorvelTestSupport ${ARG_LINKS})
  target_precompile_headers(${name} REUSE_FROM CorvelTestSupport)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(environment "QT_QPA_PLATFORM=offscreen" "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
      "QT_QUICK_BACKEND=software" ${CORVEL_SANITIZER_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
