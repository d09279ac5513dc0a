# Renders one QML file under a virtual display and fails unless the picture shows something a
# person would see: not one flat colour, the parts drawn in the dark scheme darker than those in
# the light one, and each item SHOWS names (objectNames separated by spaces) inside the picture.
# The renderer checks the picture it drew (platform/qt/testing/render_check.hpp).
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env VORLA_RENDER_CHECK=1 "VORLA_RENDER_SHOWS=${SHOWS}"
  ${XVFB_RUN} -a ${RENDERER} ${QML} ${OUT} RESULT_VARIABLE status)
if(status EQUAL 3)
  message(FATAL_ERROR "the picture ${OUT} shows faults (above)")
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "the renderer failed: ${status}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "no picture was written")
endif()
file(SIZE ${OUT} size)
if(size EQUAL 0)
  message(FATAL_ERROR "the picture is empty")
endif()
