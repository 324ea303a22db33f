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
# A RelWithDebInfo build carries line tables: a crash's stack names every
# function, file and line, and the build costs a fifth less compiling and far
# less linking (what a two-core machine feels). Full debug information, for a
# debugger's variables, with CORVEL_FULL_DEBUG_INFO=ON or a Debug build.
option(CORVEL_FULL_DEBUG_INFO "Full debug information in RelWithDebInfo builds, not line tables only" OFF)
if(NOT CORVEL_FULL_DEBUG_INFO)
  # After the configuration's -g, so it is the level that counts.
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()
# Every program links most of the libraries statically: compressed debug
# sections keep a build tree a third of its size (gdb reads them as they are).
add_link_options(-Wl,--compress-debug-sections=zlib)
# The tests and benchmarks are a hundred large links: LLVM's linker does each
# in a third of the time of the default one.
find_program(CORVEL_LLD NAMES ld.lld ld.lld-14)
option(CORVEL_USE_LLD "Link with LLVM's linker when it is installed" ON)
if(CORVEL_USE_LLD AND CORVEL_LLD)
  add_link_options(-fuse-ld=lld)
endif()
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

# One precompiled header for every library and program, compiled once by
# CorvelPrecompiledHeader (Qt Core only, so any target may use it). A target
# compiled with other options than the project's (its own visibility, its
# own compile options) gets a precompiled header of its own, as a compiler
# refuses one made with other settings.
function(corvel_precompiled_header target)
  if(NOT TARGET CorvelPrecompiledHeader)
    set(source ${CMAKE_BINARY_DIR}/CorvelPrecompiledHeader.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiled only for its precompiled header.\n")
    add_library(CorvelPrecompiledHeader OBJECT ${source})
    target_link_libraries(CorvelPrecompiledHeader PRIVATE Qt6::Core tl::expected)
    target_precompile_headers(CorvelPrecompiledHeader PRIVATE ${CORVEL_PCH_HEADER})
    set_target_properties(CorvelPrecompiledHeader PROPERTIES AUTOMOC OFF)
  endif()
  # Deferred, so the folder's own settings for the target are seen.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _corvel_choose_pch [[${target}]])")
  corvel_light_moc_unit(${target})
endfunction()

# Each .cpp includes its own header's moc file, which leaves AUTOMOC's
# mocs_compilation.cpp empty: it is compiled without the precompiled header,
# whose loading would be all its cost.
function(corvel_light_moc_unit target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(_corvel_choose_pch target)
  set(own FALSE)
  foreach(property CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN COMPILE_OPTIONS POSITION_INDEPENDENT_CODE)
    get_target_property(mine ${target} ${property})
    get_target_property(shared CorvelPrecompiledHeader ${property})
    if(NOT mine)
      set(mine "")
    endif()
    if(NOT shared)
      set(shared "")
    endif()
    if(NOT "${mine}" STREQUAL "${shared}")
      set(own TRUE)
    endif()
  endforeach()
  if(own)
    target_precompile_headers(${target} PRIVATE ${CORVEL_PCH_HEADER})
  else()
    target_precompile_headers(${target} REUSE_FROM CorvelPrecompiledHeader)
  endif()
endfunction()

# Unity builds: every library and test executable compiles its .cpp files in
# batches of CORVEL_UNITY_BATCH_SIZE, one translation unit per batch, so the
# headers and templates they share are compiled once per batch. The batches
# are made at the end of the folder's CMakeLists.txt, in source order; a file
# whose file-local names clash with another's is kept apart there (see
# docs/architecture.md, "Unity builds"):
#   set_property(SOURCE A.cpp B.cpp APPEND PROPERTY CORVEL_UNITY_APART <name>)
#     files that share a name never share a batch;
#   set_source_files_properties(C.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
#     the file is compiled on its own.
# Turn it off to rebuild single files faster while editing.
option(CORVEL_UNITY_BUILD "Compile each target's sources in unity batches" ON)
set(CORVEL_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
if(CORVEL_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch every .cpp is an included file to g++, which then takes a
  # class with a field of a file-local type for a header's (a coroutine's
  # frame, a test class's fake). Building with CORVEL_UNITY_BUILD=OFF still
  # shows the real cases in headers.
  add_compile_options(-Wno-subobject-linkage)
endif()

function(corvel_unity_build target)
  if(NOT CORVEL_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # Deferred, so the folder's own properties (set after the helper's call)
  # are seen; the target's name is fixed now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _corvel_unity_batches [[${target}]])")
endfunction()

function(_corvel_unity_batches target)
  # The files to batch, and how many files carry each apart-name.
  get_target_property(sources ${target} SOURCES)
  set(files "")
  set(names "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cxx|cc)$")
      continue()
    endif()
    # CMake compiles a file with its own options or definitions on its own.
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(group ${src} UNITY_GROUP)
    get_source_file_property(options ${src} COMPILE_OPTIONS)
    get_source_file_property(definitions ${src} COMPILE_DEFINITIONS)
    get_source_file_property(flags ${src} COMPILE_FLAGS)
    get_source_file_property(includes ${src} INCLUDE_DIRECTORIES)
    if(skip OR group OR options OR definitions OR flags OR includes)
      continue()
    endif()
    list(APPEND files ${src})
    get_source_file_property(apart ${src} CORVEL_UNITY_APART)
    if(apart)
      list(APPEND names ${apart})
    endif()
  endforeach()
  list(LENGTH files count)
  if(count EQUAL 0)
    return()
  endif()

  # As few batches as the size and the apart-names allow, filled evenly.
  if(CORVEL_UNITY_BATCH_SIZE GREATER 0)
    math(EXPR batches "(${count} + ${CORVEL_UNITY_BATCH_SIZE} - 1) / ${CORVEL_UNITY_BATCH_SIZE}")
  else()
    set(batches 1)
  endif()
  list(REMOVE_DUPLICATES names)
  foreach(name IN LISTS names)
    set(holders 0)
    foreach(src IN LISTS files)
      get_source_file_property(apart ${src} CORVEL_UNITY_APART)
      if(apart AND name IN_LIST apart)
        math(EXPR holders "${holders} + 1")
      endif()
    endforeach()
    if(holders GREATER batches)
      set(batches ${holders})
    endif()
  endforeach()
  math(EXPR capacity "(${count} + ${batches} - 1) / ${batches}")

  # Each file goes to the first batch with room that holds none of its names;
  # the files that carry names are placed first, so they find room.
  set(placed_first "")
  set(placed_last "")
  foreach(src IN LISTS files)
    get_source_file_property(apart ${src} CORVEL_UNITY_APART)
    if(apart)
      list(APPEND placed_first ${src})
    else()
      list(APPEND placed_last ${src})
    endif()
  endforeach()
  set(opened 0)
  foreach(src IN LISTS placed_first placed_last)
    get_source_file_property(apart ${src} CORVEL_UNITY_APART)
    if(NOT apart)
      set(apart "")
    endif()
    set(i 0)
    while(TRUE)
      if(i EQUAL opened)
        math(EXPR opened "${opened} + 1")
        set(size_${i} 0)
        set(names_${i} "")
      endif()
      set(fits TRUE)
      if(size_${i} GREATER_EQUAL capacity)
        set(fits FALSE)
      endif()
      foreach(name IN LISTS apart)
        if(name IN_LIST names_${i})
          set(fits FALSE)
        endif()
      endforeach()
      if(fits)
        break()
      endif()
      math(EXPR i "${i} + 1")
    endwhile()
    math(EXPR size_${i} "${size_${i}} + 1")
    list(APPEND names_${i} ${apart})
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${target}_${i})
  endforeach()
endfunction()

# corvel_library(<name> [OBJECT] SOURCES ... [LINKS ...] [PRIVATE_LINKS ...])
# A static library for one folder of src/ (OBJECT: its object files, for a
# module that takes them without what they link). Its headers are included
# by folder-relative path, so the include root is the folder itself. LINKS
# are passed on to whatever links the library (its headers include theirs);
# PRIVATE_LINKS only to its own files, so that a library above it compiles
# against what it links itself.
function(corvel_library name)
  cmake_parse_arguments(ARG "OBJECT" "" "SOURCES;LINKS;PRIVATE_LINKS;PUBLIC_INCLUDES" ${ARGN})
  set(type STATIC)
  if(ARG_OBJECT)
    set(type OBJECT)
  endif()
  add_library(${name} ${type} ${ARG_SOURCES})
  if(ARG_OBJECT)
    set_target_properties(${name} PROPERTIES CORVEL_LAYERED_OBJECTS ON)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_PUBLIC_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  corvel_precompiled_header(${name})
  corvel_unity_build(${name})
endfunction()

# The tests' one time scale (tests/common/CorvelTestTime.h), from the
# environment when first configured: CTest's limit for each executable
# stretches with it, and the tests CTest runs get it.
set(CORVEL_TEST_TIME_SCALE "$ENV{CORVEL_TEST_TIME_SCALE}" CACHE STRING
    "Scale of every test time bound (a positive number; empty: 1, or the environment's at run time; 3 under CORVEL_SANITIZE)")
# The sanitizers make every program about three times slower: a sanitized
# tree configured without a scale (scripts/build, or scripts/test with none
# in the environment) takes 3, so that CTest's limits and the tests' own
# bounds stretch together, rather than CTest ending a test whose bounds the
# environment stretched at run time.
set(CORVEL_TEST_TIME_SCALE_IN_USE "${CORVEL_TEST_TIME_SCALE}")
if(CORVEL_TEST_TIME_SCALE_IN_USE STREQUAL "" AND CORVEL_SANITIZE)
  set(CORVEL_TEST_TIME_SCALE_IN_USE 3)
endif()

# `seconds` times the scale in use, rounded up, in `out`. CMake's
# arithmetic has integers only: the scale is read to three decimals.
function(corvel_scaled_seconds out seconds)
  set(scale "${CORVEL_TEST_TIME_SCALE_IN_USE}")
  if(scale STREQUAL "")
    set(${out} ${seconds} PARENT_SCOPE)
    return()
  endif()
  if(scale MATCHES "^\\.?$" OR NOT scale MATCHES "^([0-9]*)(\\.([0-9]*))?$")
    message(FATAL_ERROR "CORVEL_TEST_TIME_SCALE=${scale} is not a positive number")
  endif()
  set(whole "${CMAKE_MATCH_1}")
  string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 thousandths)
  if(whole STREQUAL "")
    set(whole 0)
  endif()
  math(EXPR milli "${whole} * 1000 + 1${thousandths} - 1000")
  if(milli LESS_EQUAL 0)
    message(FATAL_ERROR "CORVEL_TEST_TIME_SCALE=${scale} is not a positive number")
  endif()
  math(EXPR scaled "(${seconds} * ${milli} + 999) / 1000")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

set(CORVEL_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen" "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
    "QT_QUICK_BACKEND=software" ${CORVEL_SANITIZER_ENVIRONMENT})
if(NOT CORVEL_TEST_TIME_SCALE_IN_USE STREQUAL "")
  list(APPEND CORVEL_TEST_ENVIRONMENT "CORVEL_TEST_TIME_SCALE=${CORVEL_TEST_TIME_SCALE_IN_USE}")
endif()

# corvel_test(<name> SOURCES ... LINKS ...)
# One Qt Test executable per subsystem folder; every test class in it runs
# under one CTest entry, headless, with the user folders in a temporary place.
function(corvel_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE CorvelTestSupport ${ARG_LINKS})
  target_precompile_headers(${name} REUSE_FROM CorvelTestSupport)
  corvel_light_moc_unit(${name})
  corvel_unity_build(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  corvel_scaled_seconds(timeout ${ARG_TIMEOUT})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${CORVEL_TEST_ENVIRONMENT}")
  if(CORVEL_TEST_COST_${name})
    set_tests_properties(${name} PROPERTIES COST ${CORVEL_TEST_COST_${name}})
  endif()
endfunction()
