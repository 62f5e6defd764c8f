set(SHELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shellversion.h
    ${CMAKE_CURRENT_LIST_DIR}/shellversion.cpp
)
