set(TOOLKIT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/programdir.h
    ${CMAKE_CURRENT_LIST_DIR}/programdir.cpp
)
