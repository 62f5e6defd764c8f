# File transfers: object-storage upload, directory zip, server data transfer,
# file version reader.
list(APPEND SHELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../dirzip.h
    ${CMAKE_CURRENT_LIST_DIR}/../dirzip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../fileversion.h
    ${CMAKE_CURRENT_LIST_DIR}/../fileversion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ossclient.h
    ${CMAKE_CURRENT_LIST_DIR}/../ossclient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ossupload.h
    ${CMAKE_CURRENT_LIST_DIR}/../ossupload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../serverdata.h
    ${CMAKE_CURRENT_LIST_DIR}/../serverdata.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../vqjavascript_files.cpp
)
