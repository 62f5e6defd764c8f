# Configuration file, local server stack, settings dialog.
list(APPEND SHELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../appconfig.h
    ${CMAKE_CURRENT_LIST_DIR}/../appconfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../processlist.h
    ${CMAKE_CURRENT_LIST_DIR}/../processlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../server.h
    ${CMAKE_CURRENT_LIST_DIR}/../server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../configdialog.h
    ${CMAKE_CURRENT_LIST_DIR}/../configdialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../configdialog.ui
)

# The local server stack's templates and launchers go into the program folder
# ("server"), with the folders that the configuration files are written to.
set(_casora_server_src ${CMAKE_CURRENT_LIST_DIR}/../../resources/server)
set(_casora_server_dst ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/server)
file(GLOB_RECURSE _casora_server_files CONFIGURE_DEPENDS ${_casora_server_src}/*)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/casora_server_files.stamp
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${_casora_server_src} ${_casora_server_dst}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_casora_server_dst}/Apache/conf
        ${_casora_server_dst}/php ${_casora_server_dst}/www/src/config
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/casora_server_files.stamp
    DEPENDS ${_casora_server_files}
    COMMENT "Copying the local server stack's templates and launchers")
add_custom_target(casora_server_files ALL
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/casora_server_files.stamp)
