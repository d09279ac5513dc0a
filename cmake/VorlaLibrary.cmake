# vorla_library(<name> LABEL <label> [DEPS <targets>...] [TEST_DEPS <targets>...]
#               [BENCH_DEPS <targets>...] [AFTER <sub-folders>...] [NO_RECURSE] [THREADS])
#
# One library per folder: every .cpp below the folder (tests/, bench/ and fuzz/ excluded)
# is compiled into <name>; tests/*.cpp become <name>_tests, registered with CTest under
# LABEL; bench/*.cpp become <name>_bench (Google Benchmark), which also links BENCH_DEPS
# (a test server, say). Adding a source file needs no change here: the globs are re-read at
# build time.
#
# A sub-folder with a CMakeLists.txt of its own is a library of its own (a small library a
# lower group needs): none of its sources go into <name>, and it is added here, before
# <name>, unless an order file (vorla_add_folders) added it earlier. Its tests/ and bench/
# belong to it. A sub-library that the order file lists is added where the order file puts it,
# even after its group (account/status, which needs a group built after account). A
# sub-library named in AFTER is built on top of <name> instead (it may link
# it) and is added right after it.
#
# Tests that race threads carry the CTest label `threads` beside LABEL (see
# vorla_label_thread_tests); THREADS gives it to every test of the library.
#
# DEPS on the project's own libraries (platform_*, vorla_*, runner_client*) must already be
# defined: a library links only what comes before it in the build order, so an upward link
# fails here rather than forming a cycle.
function(vorla_library name)
  cmake_parse_arguments(A "NO_RECURSE;THREADS" "LABEL" "DEPS;TEST_DEPS;BENCH_DEPS;AFTER" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})

  _vorla_sublibraries(${dir} sublibraries)
  get_property(ordered GLOBAL PROPERTY VORLA_ORDERED_FOLDERS)
  foreach(sub IN LISTS sublibraries)
    # A sub-library the order file places (above or below its group) is added at that place.
    if(NOT sub IN_LIST A_AFTER AND NOT ${dir}/${sub} IN_LIST ordered)
      _vorla_add_folder(${dir}/${sub})
    endif()
  endforeach()

  foreach(dep IN LISTS A_DEPS)
    if(dep MATCHES "^(platform_|vorla_|runner_client)" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name} (${dir}) links ${dep}, which is not defined before it: "
                          "a library links only libraries earlier in the build order (see the group's layers.txt)")
    endif()
  endforeach()

  if(A_NO_RECURSE)
    file(GLOB srcs CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp)
    list(FILTER srcs EXCLUDE REGEX "(^|/)(tests|bench|fuzz)/")
    set(own)
    foreach(src IN LISTS srcs)
      set(inSub FALSE)
      foreach(sub IN LISTS sublibraries)
        string(FIND "${src}" "${sub}/" at)
        if(at EQUAL 0)
          set(inSub TRUE)
        endif()
      endforeach()
      if(NOT inSub)
        list(APPEND own ${src})
      endif()
    endforeach()
    set(srcs ${own})
  endif()
  list(TRANSFORM srcs PREPEND ${dir}/)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${A_TEST_DEPS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${A_LABEL}" TIMEOUT 300)
    set(all)
    if(A_THREADS)
      set(all ALL)
    endif()
    vorla_label_thread_tests(${name}_tests "${A_LABEL}" ${all} SOURCES ${tests})
  endif()

  file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
  if(benches AND VORLA_BENCHMARKS)
    add_executable(${name}_bench ${benches})
    target_link_libraries(${name}_bench PRIVATE ${name} ${A_BENCH_DEPS} benchmark::benchmark benchmark::benchmark_main)
  endif()

  foreach(sub IN LISTS A_AFTER)
    if(NOT sub IN_LIST sublibraries)
      message(FATAL_ERROR "${name} (${dir}): AFTER names ${sub}, which is no sub-library of it")
    endif()
    _vorla_add_folder(${dir}/${sub})
  endforeach()
endfunction()

# vorla_add_folders(<order file> [ONLY <folder>...])
#
# Adds every sub-folder of the current folder that has a CMakeLists.txt. The order file
# (beside the calling CMakeLists.txt) states the build order once: one folder per line,
# lowest layer first, "#" starts a comment. A listed folder that does not exist yet is
# skipped; a line may name a nested sub-library ("account/versions") to place it below the
# group that needs it. Folders the file does not list come last, in name order, so a new
# folder builds without editing anything; list it once its place matters. ONLY restricts
# the build to the named folders (the concurrency-only build).
function(vorla_add_folders order_file)
  cmake_parse_arguments(A "" "" "ONLY" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/${order_file})
  file(STRINGS ${dir}/${order_file} lines)
  set(listed)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND listed ${line})
    endif()
  endforeach()

  file(GLOB found CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*/CMakeLists.txt)
  set(unlisted)
  foreach(file IN LISTS found)
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT folder IN_LIST listed)
      list(APPEND unlisted ${folder})
    endif()
  endforeach()
  list(SORT unlisted)

  foreach(folder IN LISTS listed)
    set_property(GLOBAL APPEND PROPERTY VORLA_ORDERED_FOLDERS ${dir}/${folder})
  endforeach()
  foreach(folder IN LISTS listed unlisted)
    if(A_ONLY)
      string(REGEX REPLACE "/.*" "" top ${folder})
      if(NOT top IN_LIST A_ONLY)
        continue()
      endif()
    endif()
    if(EXISTS ${dir}/${folder}/CMakeLists.txt)
      _vorla_add_folder(${dir}/${folder})
    endif()
  endforeach()
endfunction()

# Adds a library folder once, whoever asks first (the order file or the enclosing library).
function(_vorla_add_folder path)
  get_property(added GLOBAL PROPERTY VORLA_ADDED_FOLDERS)
  if(path IN_LIST added)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY VORLA_ADDED_FOLDERS ${path})
  add_subdirectory(${path})
endfunction()

# The outermost sub-folders of <dir> (relative paths) with a CMakeLists.txt of their own;
# tests/, bench/ and fuzz/ are the library's own, not sub-libraries.
function(_vorla_sublibraries dir out)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*/CMakeLists.txt)
  set(folders)
  foreach(file IN LISTS lists)
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT folder MATCHES "(^|/)(tests|bench|fuzz)(/|$)")
      list(APPEND folders ${folder})
    endif()
  endforeach()
  list(SORT folders)
  set(outermost)
  foreach(folder IN LISTS folders)
    set(nested FALSE)
    foreach(outer IN LISTS outermost)
      string(FIND "${folder}/" "${outer}/" at)
      if(at EQUAL 0)
        set(nested TRUE)
      endif()
    endforeach()
    if(NOT nested)
      list(APPEND outermost ${folder})
    endif()
  endforeach()
  set(${out} ${outermost} PARENT_SCOPE)
endfunction()

# vorla_label_thread_tests(<test program> <labels> [ALL] SOURCES <test sources>...)
#
# A test that races threads is written in a test suite whose name ends in "Threads"
# (TEST(CacheThreads, ...), or TEST_F over `using CacheThreads = CacheTest;`). Such tests get
# the label `threads` beside <labels> (ALL: every test of the program), and the program joins
# the target `threads_tests`, which builds exactly the programs the ThreadSanitizer pass of
# scripts/test runs with `ctest -L threads`. Labels are set by a script that runs after the
# discovered tests are defined (discovery flattens list-valued properties).
set(VORLA_THREAD_SUITE_REGEX "TEST(_F|_P)?\\([ \t]*[A-Za-z0-9_]*Threads[ \t]*,")
function(vorla_label_thread_tests program labels)
  cmake_parse_arguments(A "ALL" "" "SOURCES" ${ARGN})
  set(found ${A_ALL})
  if(NOT found)
    foreach(source IN LISTS A_SOURCES)
      if(source MATCHES "\\.(cpp|cc)$")
        file(STRINGS ${source} hits REGEX "${VORLA_THREAD_SUITE_REGEX}" LIMIT_COUNT 1)
        if(hits)
          set(found TRUE)
          break()
        endif()
      endif()
    endforeach()
  endif()
  if(NOT found)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY VORLA_THREAD_TEST_PROGRAMS ${program})
  set(match "[A-Za-z0-9_]*Threads[.]")
  if(A_ALL)
    set(match ".")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${program}_thread_labels.cmake)
  file(WRITE ${script} "foreach(test IN LISTS ${program}_TESTS)
  if(test MATCHES \"(^|/)${match}\")
    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels};threads\")
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  get_property(deferred GLOBAL PROPERTY VORLA_THREAD_TESTS_TARGET_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY VORLA_THREAD_TESTS_TARGET_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vorla_thread_tests_target)
  endif()
endfunction()

function(_vorla_thread_tests_target)
  get_property(programs GLOBAL PROPERTY VORLA_THREAD_TEST_PROGRAMS)
  add_custom_target(threads_tests DEPENDS ${programs})
endfunction()

# A library's freed-memory tests (tests/freed_memory/*.cpp beside it): the probe replaces the
# global operator new and delete to read what a freed block held, so they run in a program of
# their own, <library>_freed_memory_tests, linked with the library and DEPS.
function(vorla_freed_memory_tests library)
  cmake_parse_arguments(A "" "LABEL" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/freed_memory/*.cpp)
  set(program ${library}_freed_memory_tests)
  add_executable(${program} ${sources} ${PROJECT_SOURCE_DIR}/platform/bytes/tests/freed_memory/freed_memory_probe.cpp)
  target_link_libraries(${program} PRIVATE ${library} ${A_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${program}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${A_LABEL} TIMEOUT 300)
endfunction()
