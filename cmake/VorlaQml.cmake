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

# vorla_find_xvfb_run()
#
# Sets XVFB_RUN to xvfb-run, which the render tests draw under. Without it they are not made,
# which under CI=true fails the configure step: there the render tests must never be skipped.
function(vorla_find_xvfb_run)
  find_program(XVFB_RUN xvfb-run)
  if(NOT XVFB_RUN AND "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "xvfb-run is missing (Debian package xvfb): the render tests cannot run")
  endif()
endfunction()

# vorla_render_test(<name> RENDERER <target> QML <file> OUT <png> LABELS <labels> [SHOWS <objectName>...])
#
# A test that renders a gallery through <target> under xvfb-run (XVFB_RUN) and checks the
# picture (cmake/CheckRender.cmake: something drawn, the dark scheme darker than the light one,
# each item SHOWS names inside the picture), with the UI programs' LeakSanitizer suppressions.
# A program that draws one QML file of an app group (scripts/render-qml with VORLA_RENDERER),
# linked with the given QML plugins and the app's fonts, icons and the kit's bundle.
function(vorla_render_program name)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/platform/qt/testing/render_qml_main.cpp)
  target_link_libraries(${name} PRIVATE platform_qt_testing ${ARGN})
  lumar_ui_use_bundle(${name})
  vorla_app_use_resources(${name})
endfunction()

function(vorla_render_test name)
  cmake_parse_arguments(A "" "RENDERER;QML;OUT" "LABELS;SHOWS" ${ARGN})
  list(JOIN A_SHOWS " " shows)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DRENDERER=$<TARGET_FILE:${A_RENDERER}> -DXVFB_RUN=${XVFB_RUN}
      -DQML=${A_QML} -DOUT=${A_OUT} "-DSHOWS=${shows}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckRender.cmake)
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}"
    ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:")
endfunction()

# vorla_render_galleries(<prefix> RENDERER <target> GALLERIES <Name>... [ENVIRONMENT <var=value>...])
#
# Under a virtual display (when xvfb-run is found), one render test per gallery of the current
# folder: <prefix>_<name in lower case>_gallery_renders draws gallery/<Name>Gallery.qml into
# <name>-gallery.png of the build folder, labelled ui and app. ENVIRONMENT replaces the tests'
# environment (the disabled session bus by default).
function(vorla_render_galleries prefix)
  cmake_parse_arguments(A "" "RENDERER" "GALLERIES;ENVIRONMENT" ${ARGN})
  vorla_find_xvfb_run()
  if(NOT XVFB_RUN)
    return()
  endif()
  foreach(gallery IN LISTS A_GALLERIES)
    string(TOLOWER ${gallery} lower)
    vorla_render_test(${prefix}_${lower}_gallery_renders RENDERER ${A_RENDERER}
      QML ${CMAKE_CURRENT_SOURCE_DIR}/gallery/${gallery}Gallery.qml
      OUT ${CMAKE_CURRENT_BINARY_DIR}/${lower}-gallery.png LABELS "ui;app")
    if(A_ENVIRONMENT)
      set_tests_properties(${prefix}_${lower}_gallery_renders PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()
