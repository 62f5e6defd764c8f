# Writes the sample's copies of the server stack's templates: the web server
# and the database server listen on this machine's loopback address only.
#   cmake -DSRC=<resources/server> -DDST=<sample server folder> -P loopback.cmake
function(write_patched name pattern replacement what)
    file(READ "${SRC}/${name}" text)
    string(REGEX REPLACE "${pattern}" "${replacement}" patched "${text}")
    if(patched STREQUAL text)
        message(FATAL_ERROR "${name}: no ${what} to bind to 127.0.0.1")
    endif()
    file(WRITE "${DST}/${name}" "${patched}")
endfunction()

write_patched(htconf.dll "\nListen \\$webport\n" "\nListen 127.0.0.1:$webport\n" "\"Listen $webport\" line")
# The sample site answers only the loopback names it is laid out for, with
# its port: a page that rebinds a name of its own to this address gets
# nothing (the rules stand after the modules are loaded).
file(READ "${DST}/htconf.dll" text)
string(REPLACE "\nDocumentRoot " "\nRewriteEngine On
RewriteCond %{HTTP_HOST} !^(127\\.0\\.0\\.1|localhost|\\[::1\\]):$webport$ [NC]
RewriteRule ^ - [F]

DocumentRoot " patched "${text}")
if(patched STREQUAL text)
    message(FATAL_ERROR "htconf.dll: no DocumentRoot line to put the host rules before")
endif()
file(WRITE "${DST}/htconf.dll" "${patched}")
write_patched(myconf.dll "\n\\[mysqld\\]\n" "\n[mysqld]\nbind-address=127.0.0.1\n" "[mysqld] section")
