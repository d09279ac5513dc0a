# vorla_build_number(<variable> <source dir>): sets <variable> in the caller to the count of
# commits in the git history of <source dir>, or leaves it unset and says at configure why:
# no git, no history, a shallow clone (its count is of the commits fetched, not of the
# history, and would read as an older build), or a checkout git refuses to read (another
# user's, under git's ownership check: the way out is named, not taken). Usable from a script
# (cmake -P) too.
function(vorla_build_number variable source)
  if(NOT GIT_EXECUTABLE)
    find_package(Git QUIET)
  endif()
  if(NOT GIT_EXECUTABLE)
    message(STATUS "No build number: git is not installed (set -DVORLA_BUILD_NUMBER)")
    return()
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --is-shallow-repository WORKING_DIRECTORY ${source}
                  OUTPUT_VARIABLE shallow ERROR_VARIABLE refusal RESULT_VARIABLE checked
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT checked EQUAL 0)
    if(refusal MATCHES "dubious ownership")
      message(STATUS "No build number: git refuses to read ${source}, which another user owns "
                     "(git config --global --add safe.directory ${source} allows it; or set -DVORLA_BUILD_NUMBER)")
    else()
      string(REGEX REPLACE "\n.*" "" refusal "${refusal}")
      message(STATUS "No build number: no git history at ${source} (${refusal}) (set -DVORLA_BUILD_NUMBER)")
    endif()
    return()
  endif()
  if(shallow STREQUAL "true")
    message(STATUS "No build number: ${source} is a shallow clone, whose commits don't count the history "
                   "(git fetch --unshallow gives it; or set -DVORLA_BUILD_NUMBER)")
    return()
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${source}
                  OUTPUT_VARIABLE commits ERROR_VARIABLE refusal RESULT_VARIABLE counted
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT counted EQUAL 0 OR NOT commits MATCHES "^[1-9][0-9]*$")
    string(REGEX REPLACE "\n.*" "" refusal "${refusal}")
    message(STATUS "No build number: the history at ${source} has no commit to count (${refusal}) "
                   "(set -DVORLA_BUILD_NUMBER)")
    return()
  endif()
  set(${variable} "${commits}" PARENT_SCOPE)
endfunction()

# As a script: cmake -DSOURCE=<dir> -P VorlaBuildNumber.cmake prints "Build number: N" or why none.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vorla_build_number(number "${SOURCE}")
  if(DEFINED number)
    message(STATUS "Build number: ${number}")
  endif()
endif()
