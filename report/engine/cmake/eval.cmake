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
    ${CMAKE_CURRENT_LIST_DIR}/../xreportevaluatordirector_p.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportevaluatordirector.cpp
)

# The evaluator reads the rendering director and drives the rich-text, image,
# graph and barcode items. Each of these is compiled in once its source is
# part of the library (listed in a fragment) and its header declares what the
# evaluator calls; otherwise the evaluator's operation for it stays a no-op
# (and a warning says why when only the names are missing).
function(_xreport_eval_probe result header)
    set(${result} OFF PARENT_SCOPE)
    if(NOT EXISTS ${header})
        return()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
    get_filename_component(_dir ${header} DIRECTORY)
    get_filename_component(_base ${header} NAME_WE)
    file(GLOB _fragments ${_dir}/cmake/*.cmake)
    set(_listed OFF)
    foreach(_fragment IN LISTS _fragments)
        file(READ ${_fragment} _text)
        string(FIND "${_text}" "${_base}.cpp" _pos)
        if(NOT _pos EQUAL -1)
            set(_listed ON)
        endif()
    endforeach()
    if(NOT _listed)
        return()
    endif()
    file(READ ${header} _content)
    foreach(_name IN LISTS ARGN)
        string(FIND "${_content}" "${_name}" _pos)
        if(_pos EQUAL -1)
            message(WARNING "xreport: ${header} does not declare ${_name}; the evaluator leaves that item kind alone.")
            return()
        endif()
    endforeach()
    set(${result} ON PARENT_SCOPE)
endfunction()

set(_eval_engine ${CMAKE_CURRENT_LIST_DIR}/..)
set(_eval_items ${CMAKE_CURRENT_LIST_DIR}/../../items)

_xreport_eval_probe(_have_director ${_eval_engine}/xreportdirector.h
    pageNo globalPageNo pageCount reportNo reportCount forceCopies currentCopy currentRow
    flag currentDataSource currentDetail stepDataSource stop)
if(_have_director)
    set_property(SOURCE ${_eval_engine}/xreportevaluatordirector.cpp APPEND PROPERTY COMPILE_DEFINITIONS XREPORT_HAVE_DIRECTOR)
endif()

set(_eval_kinds)
_xreport_eval_probe(_have_text ${_eval_items}/xreporttextitem.h setHtmlWithColor contentText setContentText)
if(_have_text)
    list(APPEND _eval_kinds XREPORT_HAVE_TEXT_ITEM)
endif()
_xreport_eval_probe(_have_image ${_eval_items}/xreportimageitem.h loadImage)
if(_have_image)
    list(APPEND _eval_kinds XREPORT_HAVE_IMAGE_ITEM)
endif()
_xreport_eval_probe(_have_graph ${_eval_items}/xreportgraphitem.h setGraphText)
if(_have_graph)
    list(APPEND _eval_kinds XREPORT_HAVE_GRAPH_ITEM)
endif()
_xreport_eval_probe(_have_barcode ${_eval_items}/xreportbarcodeitem.h generateSvg)
if(_have_barcode)
    list(APPEND _eval_kinds XREPORT_HAVE_BARCODE_ITEM)
endif()
if(_eval_kinds)
    set_property(SOURCE ${_eval_engine}/xreportevaluatorkinds.cpp APPEND PROPERTY COMPILE_DEFINITIONS ${_eval_kinds})
endif()
