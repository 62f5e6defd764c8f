# Preview output and preview widgets, markup outputs (HTML, Excel-HTML) and
# the image output.
list(APPEND XREPORT_OUTPUT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewoutput.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewoutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewpage.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewpage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewpagecontainer.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewpagecontainer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewscrollarea.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewscrollarea.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewwindow.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpreviewwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportmarkupoutput.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportmarkupoutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreporthtmloutput.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreporthtmloutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportexcelhtmloutput.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportexcelhtmloutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportimageoutput.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportimageoutput.cpp
)

