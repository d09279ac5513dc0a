# vorla_qml_files(<out-var>)
#
# The QML files of the current folder's qml/ sub-folder, relative to the folder, each served
# under its bare file name in the module's resources (qrc:/<module path>/<File>.qml).
function(vorla_qml_files out)
  file(GLOB files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml)
  foreach(file IN LISTS files)
    get_filename_component(alias ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${alias})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# vorla_render_test(<name> RENDERER <target> QML <file> OUT <png> LABELS <labels>)
#
# A test that renders a gallery through <target> under xvfb-run (XVFB_RUN) and checks the
# picture (cmake/CheckRender.cmake), with the UI programs' LeakSanitizer suppressions.
function(vorla_render_test name)
  cmake_parse_arguments(A "" "RENDERER;QML;OUT" "LABELS" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DRENDERER=$<TARGET_FILE:${A_RENDERER}> -DXVFB_RUN=${XVFB_RUN}
      -DQML=${A_QML} -DOUT=${A_OUT} -P ${PROJECT_SOURCE_DIR}/cmake/CheckRender.cmake)
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}"
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan-ui.supp:print_suppressions=0;DBUS_SESSION_BUS_ADDRESS=disabled:")
endfunction()
