# The vq page bridge, the run-time parameter store, the registry reader and
# the barcode scanner.
list(APPEND SHELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../vqjavascript.h
    ${CMAKE_CURRENT_LIST_DIR}/../vqjavascript.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../vqjavascript_programs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../vqjavascript_photo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../runstatus.h
    ${CMAKE_CURRENT_LIST_DIR}/../runstatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../registry.h
    ${CMAKE_CURRENT_LIST_DIR}/../registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../scannerkeysource.h
    ${CMAKE_CURRENT_LIST_DIR}/../evdevkeysource.h
    ${CMAKE_CURRENT_LIST_DIR}/../evdevkeysource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../barcodethread.h
    ${CMAKE_CURRENT_LIST_DIR}/../barcodethread.cpp
)
