# Report definition model, its XML reader and the report source.
list(APPEND XREPORT_ENGINE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreporterror.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreporterror.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpageoption.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpageoption.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportunitscale.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportunitscale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportitemstyle.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportitemstyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsection.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportgroup.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportgroup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportvariable.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportvariable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdef.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdef.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportxmlreader.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportxmlreader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportxmldefreader.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportxmldefreader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsource.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsource.cpp
)
