# Text data source, the engine's HTTP client, printer, PDF and print-preview
# outputs, text output.
list(APPEND XREPORT_OUTPUT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreporthttpclient.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreporthttpclient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreporttextdatasource.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreporttextdatasource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportprinteroutput.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportprinteroutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreporttextoutput.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreporttextoutput.cpp
)
