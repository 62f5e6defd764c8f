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

# The markup outputs write pictures, barcodes and rich text once those item
# kinds are part of the library.
get_filename_component(_markup_items_dir ${CMAKE_CURRENT_LIST_DIR}/../../items ABSOLUTE)
file(GLOB _markup_item_fragments ${_markup_items_dir}/cmake/*.cmake)
set(_markup_item_listing "")
foreach(_f IN LISTS _markup_item_fragments)
    file(READ ${_f} _c)
    string(APPEND _markup_item_listing "${_c}")
endforeach()
set(_markup_kinds)
foreach(_kind IN ITEMS
        "xreportimageitem;XREPORT_MARKUP_HAVE_IMAGE_ITEM"
        "xreportbarcodeitem;XREPORT_MARKUP_HAVE_BARCODE_ITEM"
        "xreporttextitem;XREPORT_MARKUP_HAVE_TEXT_ITEM")
    list(GET _kind 0 _file)
    list(GET _kind 1 _define)
    string(FIND "${_markup_item_listing}" "/${_file}.cpp" _pos)
    if(NOT _pos EQUAL -1 AND EXISTS ${_markup_items_dir}/${_file}.h)
        list(APPEND _markup_kinds ${_define})
    endif()
endforeach()
if(_markup_kinds)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../xreporthtmloutput.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/../xreportexcelhtmloutput.cpp
                 APPEND PROPERTY COMPILE_DEFINITIONS ${_markup_kinds})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_markup_items_dir}/cmake)
