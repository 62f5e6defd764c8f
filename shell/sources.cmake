# Each area of the shell lists its files in a fragment of its own under cmake/.
set(SHELL_SOURCES)
file(GLOB _shell_fragments ${CMAKE_CURRENT_LIST_DIR}/cmake/*.cmake)
foreach(_f IN LISTS _shell_fragments)
    include(${_f})
endforeach()
