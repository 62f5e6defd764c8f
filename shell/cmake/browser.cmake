# Start-up, main window, tabbed browser, web page and bridge attachment,
# pop-up windows and the upgrade dialog.
list(APPEND SHELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../application.h
    ${CMAKE_CURRENT_LIST_DIR}/../application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../makersites.h
    ${CMAKE_CURRENT_LIST_DIR}/../makersites.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tiplabel.h
    ${CMAKE_CURRENT_LIST_DIR}/../tiplabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tiplabel.ui
    ${CMAKE_CURRENT_LIST_DIR}/../webview.h
    ${CMAKE_CURRENT_LIST_DIR}/../webview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../webpage.h
    ${CMAKE_CURRENT_LIST_DIR}/../webpage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../bridgechannel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tabbar.h
    ${CMAKE_CURRENT_LIST_DIR}/../tabbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../toolbarwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/../toolbarwidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../toolbarwidget.ui
    ${CMAKE_CURRENT_LIST_DIR}/../tabwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/../tabwidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../inputurldlg.h
    ${CMAKE_CURRENT_LIST_DIR}/../inputurldlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../inputurldlg.ui
    ${CMAKE_CURRENT_LIST_DIR}/../newview.h
    ${CMAKE_CURRENT_LIST_DIR}/../newview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../newwindow.h
    ${CMAKE_CURRENT_LIST_DIR}/../newwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../upgradedlg.h
    ${CMAKE_CURRENT_LIST_DIR}/../upgradedlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../upgradedlg.ui
    ${CMAKE_CURRENT_LIST_DIR}/../mainwindow.h
    ${CMAKE_CURRENT_LIST_DIR}/../mainwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../mainwindow.ui
)

# The program folder holds the web channel client script, which every page
# runs after it loads. It is taken from Qt WebChannel's own resources.
if(NOT TARGET casora_webchannel_script)
    add_executable(casora_extract_webchannel ${CMAKE_SOURCE_DIR}/resources/webchannel/extract.cpp)
    target_link_libraries(casora_extract_webchannel PRIVATE Qt5::Core Qt5::WebChannel)
    set_target_properties(casora_extract_webchannel PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/qwebchannel.js
        COMMAND casora_extract_webchannel ${CMAKE_BINARY_DIR}/bin/qwebchannel.js
        DEPENDS casora_extract_webchannel
        COMMENT "Writing qwebchannel.js into the program folder")
    add_custom_target(casora_webchannel_script ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/qwebchannel.js)
endif()
