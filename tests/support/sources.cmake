set(TESTSUPPORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/testdb.h
    ${CMAKE_CURRENT_LIST_DIR}/testdb.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fakebackend.h
    ${CMAKE_CURRENT_LIST_DIR}/fakebackend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tempprogramdir.h
    ${CMAKE_CURRENT_LIST_DIR}/tempprogramdir.cpp
    ${CMAKE_CURRENT_LIST_DIR}/programstub.h
    ${CMAKE_CURRENT_LIST_DIR}/programstub.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pebuilder.h
    ${CMAKE_CURRENT_LIST_DIR}/pebuilder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialoganswerer.h
    ${CMAKE_CURRENT_LIST_DIR}/dialoganswerer.cpp
)
list(APPEND TESTSUPPORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fakeobjectstorage.h
    ${CMAKE_CURRENT_LIST_DIR}/fakeobjectstorage.cpp
)
list(APPEND TESTSUPPORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/smtptestserver.h
    ${CMAKE_CURRENT_LIST_DIR}/smtptestserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menuanswerer.h
    ${CMAKE_CURRENT_LIST_DIR}/menuanswerer.cpp
)
list(APPEND TESTSUPPORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pdffiles.h
    ${CMAKE_CURRENT_LIST_DIR}/pdffiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/casoraprocess.h
    ${CMAKE_CURRENT_LIST_DIR}/casoraprocess.cpp
)
