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
