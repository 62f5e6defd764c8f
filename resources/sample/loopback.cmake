# Writes the sample's copies of the server stack's templates: the web server
# and the database server listen on this machine's loopback address only.
#   cmake -DSRC=<resources/server> -DDST=<sample server folder> -P loopback.cmake
file(READ "${SRC}/htconf.dll" web)
string(REGEX REPLACE "\nListen \\$webport\n" "\nListen 127.0.0.1:$webport\n" patched "${web}")
if(patched STREQUAL web)
    message(FATAL_ERROR "htconf.dll: no \"Listen $webport\" line to bind to 127.0.0.1")
endif()
file(WRITE "${DST}/htconf.dll" "${patched}")

file(READ "${SRC}/myconf.dll" db)
string(REGEX REPLACE "\n\\[mysqld\\]\n" "\n[mysqld]\nbind-address=127.0.0.1\n" patched "${db}")
if(patched STREQUAL db)
    message(FATAL_ERROR "myconf.dll: no [mysqld] section to bind to 127.0.0.1")
endif()
file(WRITE "${DST}/myconf.dll" "${patched}")
