# Configuration file, local server stack, settings dialog.
list(APPEND SHELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../appconfig.h
    ${CMAKE_CURRENT_LIST_DIR}/../appconfig.cpp
)
