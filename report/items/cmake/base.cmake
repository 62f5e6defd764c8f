# Item base: value record, data part and the item interface.
list(APPEND XREPORT_ITEM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreportfieldvalue.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportfieldvalue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportitem.cpp
)
