# Data sources: SQL, string list, item model and XML, and the master-detail
# relation tree.
list(APPEND XREPORT_OUTPUT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsqldatasource.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsqldatasource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportstringlistdatasource.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportstringlistdatasource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportitemmodeldatasource.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportitemmodeldatasource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportxmldatasource.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportxmldatasource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdatasourcenode.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdatasourcenode.cpp
)

