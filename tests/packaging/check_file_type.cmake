cmake_minimum_required(VERSION 3.25)
# The project file type as the desktop sees it: the MIME database built from
# the package's file alone maps *.velmora to application/x-velmora-project,
# the desktop entry opens that type, and the metainfo announces it.
set(type application/x-velmora-project)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/packages)
configure_file(${PACKAGING}/com.velmora.lumivex-lab.mime.xml ${WORK}/packages/com.velmora.lumivex-lab.xml COPYONLY)
# With the folder on the search path, its only complaints are about the file.
get_filename_component(data_dir ${WORK} DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${data_dir} update-mime-database ${WORK}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT "${err}" STREQUAL "")
  message(FATAL_ERROR "update-mime-database refuses the file type (${code}): ${out}${err}")
endif()
file(STRINGS ${WORK}/globs globs REGEX "^[^#]")
if(NOT globs STREQUAL "${type}:*.velmora")
  message(FATAL_ERROR "*.velmora is not ${type}: ${globs}")
endif()
file(STRINGS ${WORK}/subclasses parents)
if(NOT "${type} application/json" IN_LIST parents)
  message(FATAL_ERROR "${type} is not known as JSON: ${parents}")
endif()

file(READ ${PACKAGING}/com.velmora.lumivex-lab.desktop entry)
string(FIND "${entry}" "\nMimeType=${type};\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the desktop entry does not open ${type}")
endif()
file(READ ${PACKAGING}/com.velmora.lumivex-lab.metainfo.xml metainfo)
string(FIND "${metainfo}" "<mediatype>${type}</mediatype>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the metainfo does not announce ${type}")
endif()
