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
# Beside each, the toolkit's own catalog of that language as the "lib"
# domain: Debian's (package wx3.2-i18n), copied at build time, not kept in git.
set(KESTRIVON_TOOLKIT_CATALOG_DIR /usr/share/locale CACHE PATH "Where the toolkit's catalogs are installed")
execute_process(COMMAND ${WX_CONFIG} --release OUTPUT_VARIABLE _wx_release OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(po ${_kestrivon_po})
  get_filename_component(lang ${po} NAME_WE)
  set(toolkit ${KESTRIVON_TOOLKIT_CATALOG_DIR}/${lang}/LC_MESSAGES/wxstd-${_wx_release}.mo)
  if(NOT EXISTS ${toolkit})
    message(WARNING "No toolkit catalog ${toolkit}: the toolkit's own texts stay English in ${lang} (install wx3.2-i18n).")
    continue()
  endif()
  set(mo ${KESTRIVON_PROGRAM_DIR}/Languages/${lang}/lib.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${toolkit} ${mo}
    DEPENDS ${toolkit}
    VERBATIM)
  list(APPEND _kestrivon_mo ${mo})
endforeach()
add_custom_target(kestrivon_languages ALL DEPENDS ${_kestrivon_mo})

# The program's translatable texts, as xgettext finds them; the catalog test
# checks every one has a translation. The keywords are those the code uses.
find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)
set(KESTRIVON_TEXTS_POT ${PROJECT_BINARY_DIR}/kestrivon.pot)
file(GLOB_RECURSE _kestrivon_text_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h)
add_custom_command(OUTPUT ${KESTRIVON_TEXTS_POT}
  COMMAND ${XGETTEXT_EXECUTABLE} --from-code=UTF-8 --language=C++ --no-wrap --omit-header --force-po
          --keyword=_ --keyword=wxTRANSLATE --keyword=wxPLURAL:1,2 --keyword=wxGetTranslation
          --keyword=wxGETTEXT_IN_CONTEXT:1c,2 --keyword=wxTRANSLATE_IN_CONTEXT:1c,2
          --directory=${PROJECT_SOURCE_DIR} -o ${KESTRIVON_TEXTS_POT} ${_kestrivon_text_sources}
  DEPENDS ${_kestrivon_text_sources}
  VERBATIM)
add_custom_target(kestrivon_texts_pot DEPENDS ${KESTRIVON_TEXTS_POT})

# The capture sound, made by a small generator (no recording to license).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_sound ${KESTRIVON_PROGRAM_DIR}/sounds/sound1.wav)
add_custom_command(OUTPUT ${_sound}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/gen_capture_sound.py ${_sound}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gen_capture_sound.py
  VERBATIM)
add_custom_target(kestrivon_sounds ALL DEPENDS ${_sound})

# The version, so that the archive is never empty and a reader can tell
# which build packed it.
configure_file(${PROJECT_SOURCE_DIR}/resources/version.txt.in ${PROJECT_BINARY_DIR}/version.txt @ONLY)
kestrivon_add_resource(${PROJECT_BINARY_DIR}/version.txt version.txt)
