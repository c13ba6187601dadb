# CPack post-build script: writes each zip again so that the same files
# always give the same bytes. Every entry gets the time SOURCE_DATE_EPOCH
# (1980-01-01, the earliest a zip can hold, without it), entries are in byte
# order of their names, and no extra fields are kept (owner, access and
# change times), in UTC whatever the build machine's time zone.
find_program(TIGER160_ZIP zip REQUIRED)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  set(epoch 315532800)
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  if(NOT zip MATCHES "\\.zip$")
    continue()
  endif()
  set(tree "${zip}.files")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE names RELATIVE "${tree}" "${tree}/*")
  list(SORT names)
  file(REMOVE "${zip}")
  execute_process(COMMAND env TZ=UTC touch -d @${epoch} ${names} WORKING_DIRECTORY "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND env TZ=UTC ${TIGER160_ZIP} -q -X -D -9 "${zip}" ${names}
                  WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
