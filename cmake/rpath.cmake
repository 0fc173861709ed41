# quendral_install_rpath(TARGET DESTINATION RPATH): TARGET, installed into DESTINATION (a
# path under the prefix), finds libquendral through RPATH, relative to $ORIGIN, so that an
# installed tree works under any prefix and after a move. An install into /usr, where the
# dynamic loader looks anyway, drops it: files in the system's own tree carry no RPATH.
# Call it after the target's install().
function(quendral_install_rpath target destination rpath)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(RPATH_REMOVE FILE
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
    endif()")
endfunction()
