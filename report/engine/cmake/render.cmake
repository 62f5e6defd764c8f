# Rendering director, section renderer, the report object XReport and
# text-document reports.
list(APPEND XREPORT_ENGINE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdirector.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdirector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportdirectortextdoc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsectionrenderer.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsectionrenderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreport.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreport.cpp
)

