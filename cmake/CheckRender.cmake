# Renders one QML file under a virtual display and fails unless the picture shows something a
# person would see: not one flat colour, the parts drawn in the dark scheme darker than those in
# the light one, and each item SHOWS names (objectNames separated by spaces) inside the picture.
# The renderer checks the picture it drew (platform/qt/testing/render_check.hpp).
# Each run draws on a display of its own, which Xvfb (of xvfb-run's package) picks itself
# (own-display.sh): render tests started side by side never meet on one.
get_filename_component(xvfb_folder ${XVFB_RUN} DIRECTORY)
find_program(XVFB Xvfb HINTS ${xvfb_folder} NO_CACHE REQUIRED)
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env VORLA_RENDER_CHECK=1 "VORLA_RENDER_SHOWS=${SHOWS}"
  ${CMAKE_CURRENT_LIST_DIR}/own-display.sh ${XVFB} ${RENDERER} ${QML} ${OUT} RESULT_VARIABLE status)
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
