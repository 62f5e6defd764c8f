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

# The XML source fetches http locations with the engine's HTTP client once
# that client is part of the library.
file(GLOB _data_fragments ${CMAKE_CURRENT_LIST_DIR}/*.cmake)
set(_data_listing "")
foreach(_f IN LISTS _data_fragments)
    file(READ ${_f} _c)
    string(APPEND _data_listing "${_c}")
endforeach()
string(FIND "${_data_listing}" "/xreporthttpclient.cpp" _data_http_pos)
if(NOT _data_http_pos EQUAL -1 AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../xreporthttpclient.h)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../xreportxmldatasource.cpp
        APPEND PROPERTY COMPILE_DEFINITIONS XREPORT_DATA_HAVE_HTTP_CLIENT)
endif()

# The relation tree opens sources through the run's director once the
# director is part of the library; before that it opens them itself.
file(GLOB _data_engine_fragments ${CMAKE_CURRENT_LIST_DIR}/../../engine/cmake/*.cmake)
set(_data_engine_listing "")
foreach(_f IN LISTS _data_engine_fragments)
    file(READ ${_f} _c)
    string(APPEND _data_engine_listing "${_c}")
endforeach()
string(FIND "${_data_engine_listing}" "/xreportdirector.cpp" _data_director_pos)
if(NOT _data_director_pos EQUAL -1 AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../engine/xreportdirector.h)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../xreportdatasourcenode.cpp
        APPEND PROPERTY COMPILE_DEFINITIONS XREPORT_DATA_HAVE_DIRECTOR)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../../engine/cmake)
