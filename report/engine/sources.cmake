set(XREPORT_ENGINE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/xreport_global.h
    ${CMAKE_CURRENT_LIST_DIR}/xreportversion.cpp
)
