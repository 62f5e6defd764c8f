# Each area lists its files in a fragment of its own under cmake/.
set(XREPORT_ITEM_SOURCES )
file(GLOB _fragments ${CMAKE_CURRENT_LIST_DIR}/cmake/*.cmake)
foreach(_f IN LISTS _fragments)
    include(${_f})
endforeach()
