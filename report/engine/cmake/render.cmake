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

# The report object creates every kind of output. Kinds that other parts of
# the library add are compiled in once their source is listed in an output
# fragment; until then their run operation fails with "No report output
# defined.".
get_filename_component(_render_output_dir ${CMAKE_CURRENT_LIST_DIR}/../../output ABSOLUTE)
file(GLOB _render_output_fragments ${_render_output_dir}/cmake/*.cmake)
set(_render_output_listing "")
foreach(_f IN LISTS _render_output_fragments)
    file(READ ${_f} _c)
    string(APPEND _render_output_listing "${_c}")
endforeach()
# The fragments themselves are read by the build already; a new fragment
# changes the folder.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_render_output_dir}/cmake)

set(_render_kinds)
foreach(_kind IN ITEMS
        "xreportpreviewoutput;XREPORT_HAVE_PREVIEW_OUTPUT"
        "xreportimageoutput;XREPORT_HAVE_IMAGE_OUTPUT"
        "xreporthtmloutput;XREPORT_HAVE_HTML_OUTPUT"
        "xreportexcelhtmloutput;XREPORT_HAVE_EXCEL_HTML_OUTPUT")
    list(GET _kind 0 _file)
    list(GET _kind 1 _define)
    string(FIND "${_render_output_listing}" "/${_file}.cpp" _pos)
    if(NOT _pos EQUAL -1 AND EXISTS ${_render_output_dir}/${_file}.h)
        list(APPEND _render_kinds ${_define})
    endif()
endforeach()
if(_render_kinds)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../xreport.cpp APPEND PROPERTY COMPILE_DEFINITIONS ${_render_kinds})
endif()

# Text-document reports write rich-text and image items once those kinds
# are part of the library.
get_filename_component(_render_items_dir ${CMAKE_CURRENT_LIST_DIR}/../../items ABSOLUTE)
file(GLOB _render_item_fragments ${_render_items_dir}/cmake/*.cmake)
set(_render_item_listing "")
foreach(_f IN LISTS _render_item_fragments)
    file(READ ${_f} _c)
    string(APPEND _render_item_listing "${_c}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_render_items_dir}/cmake)

set(_render_textdoc_kinds)
foreach(_kind IN ITEMS
        "xreporttextitem;XREPORT_TEXTDOC_HAVE_TEXT_ITEM;sizeFix|isPlain|plainToHtml|contentText"
        "xreportimageitem;XREPORT_TEXTDOC_HAVE_IMAGE_ITEM;toHtml")
    list(GET _kind 0 _file)
    list(GET _kind 1 _define)
    list(GET _kind 2 _names)
    string(FIND "${_render_item_listing}" "/${_file}.cpp" _pos)
    if(_pos EQUAL -1 OR NOT EXISTS ${_render_items_dir}/${_file}.h)
        continue()
    endif()
    file(READ ${_render_items_dir}/${_file}.h _header)
    string(REPLACE "|" ";" _names "${_names}")
    set(_complete ON)
    foreach(_name IN LISTS _names)
        string(FIND "${_header}" "${_name}" _at)
        if(_at EQUAL -1)
            set(_complete OFF)
        endif()
    endforeach()
    if(_complete)
        list(APPEND _render_textdoc_kinds ${_define})
    endif()
endforeach()
if(_render_textdoc_kinds)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../xreportdirectortextdoc.cpp
                 APPEND PROPERTY COMPILE_DEFINITIONS ${_render_textdoc_kinds})
endif()
