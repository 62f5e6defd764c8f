# Label and field items.
list(APPEND XREPORT_ITEM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreportlabelitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportlabelitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportfielditem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportfielditem.cpp
)
