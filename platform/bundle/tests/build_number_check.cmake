# cmake -DGIT_EXECUTABLE=git -DWORK=<dir> -P build_number_check.cmake
# Makes a three-commit repository, a shallow clone of it and the same repository read as
# another user's (git's own test switch for its ownership check), and asks
# VorlaBuildNumber.cmake for each one's build number: 3, none because shallow, none because
# of the owner. Prints "build numbers as expected" when all three hold.
set(module ${CMAKE_CURRENT_LIST_DIR}/../../../cmake/VorlaBuildNumber.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/history)
# No configuration of the person running it (a global safe.directory would hide the refusal).
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home)
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
unset(ENV{GIT_TEST_ASSUME_DIFFERENT_OWNER})

function(git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -c user.name=Builder -c user.email=builder@example.invalid ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${error}")
  endif()
endfunction()

git(-C ${WORK}/history init -q)
foreach(n 1 2 3)
  file(WRITE ${WORK}/history/file.txt "${n}\n")
  git(-C ${WORK}/history add file.txt)
  git(-C ${WORK}/history commit -q -m "Commit ${n}")
endforeach()
git(clone -q --depth 1 file://${WORK}/history ${WORK}/shallow)

function(expect source pattern)
  execute_process(COMMAND ${CMAKE_COMMAND} -DGIT_EXECUTABLE=${GIT_EXECUTABLE} -DSOURCE=${source} -P ${module}
                  OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT said MATCHES "${pattern}")
    message(FATAL_ERROR "${source}: expected \"${pattern}\", got: ${said}")
  endif()
endfunction()

expect(${WORK}/history "Build number: 3")
expect(${WORK}/shallow "No build number: [^\n]*shallow clone")
set(ENV{GIT_TEST_ASSUME_DIFFERENT_OWNER} 1)
expect(${WORK}/history "No build number: git refuses to read [^\n]*another user owns[^\n]*safe.directory")
unset(ENV{GIT_TEST_ASSUME_DIFFERENT_OWNER})
message(STATUS "build numbers as expected")
