# What lies beside the program: resource.bin (a zip of pictures read through
# the toolkit's archive file system) and the message catalogs in
# Languages/<code>/messages.mo, compiled from resources/languages/<code>.po.
# Generated files go to the build tree only.

# The folder of the executable; resource.bin and Languages/ sit in it.
set(KESTRIVON_PROGRAM_DIR ${PROJECT_BINARY_DIR}/src)
set(KESTRIVON_RESOURCE_STAGING ${PROJECT_BINARY_DIR}/resource-staging)

find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

# kestrivon_add_resource(<file> <name-in-archive> [DEPENDS <target>...])
# Puts <file> into resource.bin as <name-in-archive> ('/' between folders,
# e.g. "icons/copy_24.png"). A file made by a custom command in another
# folder names the target that makes it under DEPENDS. May be called from
# any CMakeLists.txt; the archive rule is made once every folder is read.
function(kestrivon_add_resource file name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "\\" "/" name "${name}")
  set_property(GLOBAL APPEND PROPERTY KESTRIVON_RESOURCE_FILES "${file}")
  set_property(GLOBAL APPEND PROPERTY KESTRIVON_RESOURCE_NAMES "${name}")
  set_property(GLOBAL APPEND PROPERTY KESTRIVON_RESOURCE_DEPENDS ${ARG_DEPENDS})
endfunction()

function(_kestrivon_make_resource_bin)
  get_property(files GLOBAL PROPERTY KESTRIVON_RESOURCE_FILES)
  get_property(names GLOBAL PROPERTY KESTRIVON_RESOURCE_NAMES)
  get_property(deps GLOBAL PROPERTY KESTRIVON_RESOURCE_DEPENDS)
  set(staged)
  foreach(file name IN ZIP_LISTS files names)
    set(dest ${KESTRIVON_RESOURCE_STAGING}/${name})
    add_custom_command(OUTPUT ${dest}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${dest}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND staged ${dest})
  endforeach()
  set(out ${KESTRIVON_PROGRAM_DIR}/resource.bin)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRIVON_PROGRAM_DIR}
    COMMAND ${CMAKE_COMMAND} -E chdir ${KESTRIVON_RESOURCE_STAGING}
            ${CMAKE_COMMAND} -E tar cf ${out}.tmp --format=zip "--mtime=2000-01-01 00:00:00 UTC" -- ${names}
    COMMAND ${CMAKE_COMMAND} -E rename ${out}.tmp ${out}
    DEPENDS ${staged}
    COMMENT "Packing resource.bin"
    VERBATIM)
  add_custom_target(kestrivon_resources ALL DEPENDS ${out})
  if(deps)
    add_dependencies(kestrivon_resources ${deps})
  endif()
  add_dependencies(kestrivon kestrivon_resources)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _kestrivon_make_resource_bin)

# kestrivon_compile_catalog(<po> <mo>): <mo> is made from <po> by msgfmt,
# which also checks the format strings of the translations.
function(kestrivon_compile_catalog po mo)
  get_filename_component(po "${po}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(dir "${mo}" DIRECTORY)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${po}
    DEPENDS ${po}
    VERBATIM)
endfunction()

# The shipped catalogs of the program's own texts.
file(GLOB _kestrivon_po CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/languages/*.po)
set(_kestrivon_mo)
foreach(po ${_kestrivon_po})
  get_filename_component(lang ${po} NAME_WE)
  set(mo ${KESTRIVON_PROGRAM_DIR}/Languages/${lang}/messages.mo)
  kestrivon_compile_catalog(${po} ${mo})
  list(APPEND _kestrivon_mo ${mo})
endforeach()
add_custom_target(kestrivon_languages ALL DEPENDS ${_kestrivon_mo})

# The version, so that the archive is never empty and a reader can tell
# which build packed it.
configure_file(${PROJECT_SOURCE_DIR}/resources/version.txt.in ${PROJECT_BINARY_DIR}/version.txt @ONLY)
kestrivon_add_resource(${PROJECT_BINARY_DIR}/version.txt version.txt)
