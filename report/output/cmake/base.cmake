# Data source base with its factory, output base with the null output.
list(APPEND XREPORT_OUTPUT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdatasource.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdatasource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportoutput.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportoutput.cpp
)
