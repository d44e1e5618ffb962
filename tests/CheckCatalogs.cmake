# Fails when a shipped catalog is not whole and current: lupdate, run over a copy of each one
# with the program's sources, must find no text left untranslated and none the sources no
# longer hold. The catalogs themselves are left alone.
#   cmake -DLUPDATE=<lupdate> -DSOURCE_LIST=<file, one source a line> -DWORK=<folder>
#         -DCATALOGS=<a;b> -P CheckCatalogs.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(faults "")
foreach(catalog IN LISTS CATALOGS)
  get_filename_component(name ${catalog} NAME)
  set(copy ${WORK}/${name})
  file(COPY_FILE ${catalog} ${copy})
  execute_process(COMMAND ${LUPDATE} -locations none -silent @${SOURCE_LIST} -ts ${copy}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}: ${errors}")
  endif()
  file(READ ${copy} text)
  string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<comment>[^<]*</comment>[^<]*)?<translation type=\"(unfinished|vanished|obsolete)\"" entries "${text}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "<source>([^<]*)</source>.*type=\"([a-z]+)\"" "\\2: \\1" entry "${entry}")
    string(APPEND faults "  ${name} ${entry}\n")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Catalogs to bring up to date (cmake --build build --target update_translations, "
    "then translate what is unfinished):\n${faults}")
endif()
