set(TOOLKIT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/programdir.h
    ${CMAKE_CURRENT_LIST_DIR}/programdir.cpp
    ${CMAKE_CURRENT_LIST_DIR}/toolkitflavour.h
    ${CMAKE_CURRENT_LIST_DIR}/toolkitflavour.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xsetting.h
    ${CMAKE_CURRENT_LIST_DIR}/xsetting.cpp
)
