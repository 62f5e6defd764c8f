# Expression evaluator, value formatter and engine utilities.
list(APPEND XREPORT_ENGINE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreportutils.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportutils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportvalueformatter.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportvalueformatter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportevaluator.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportevaluator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportevaluatoritems.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportevaluatorkinds.cpp
)
