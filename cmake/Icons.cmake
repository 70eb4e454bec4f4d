# Icons from the pinned Fluent UI System Icons package (scripts/npm-pins):
# - the SVGs the program embeds, with the set's licence and notice texts
#   (KESTRIVON_FLUENT_ICON_SOURCE, compiled into the GUI library, made by the
#   target kestrivon_fluent_icon_source);
# - the PNG pictures of resource.bin, rendered from the same SVGs
#   (KESTRIVON_ICON_PNGS, under KESTRIVON_ICON_PNG_DIR; the path of each below
#   that folder is its name inside the archive; made by the target
#   kestrivon_icon_pngs).
# Nothing of it is kept in git.

set(_default_icons_dir "")
if(DEFINED ENV{KESTRIVON_CACHE})
  set(_default_icons_dir "$ENV{KESTRIVON_CACHE}/@fluentui/svg-icons-1.1.343")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_default_icons_dir "$ENV{XDG_CACHE_HOME}/kestrivon/@fluentui/svg-icons-1.1.343")
elseif(DEFINED ENV{HOME})
  set(_default_icons_dir "$ENV{HOME}/.cache/kestrivon/@fluentui/svg-icons-1.1.343")
endif()
set(KESTRIVON_FLUENT_ICONS_DIR "${_default_icons_dir}" CACHE PATH
    "Folder of the extracted @fluentui/svg-icons files (scripts/bootstrap)")
if(NOT EXISTS "${KESTRIVON_FLUENT_ICONS_DIR}/package.json")
  message(FATAL_ERROR "Fluent icons not found in '${KESTRIVON_FLUENT_ICONS_DIR}'; run scripts/bootstrap")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(_gen ${PROJECT_SOURCE_DIR}/scripts/gen_fluent_icons.py)
set(_list ${PROJECT_SOURCE_DIR}/scripts/fluent-icons.txt)
file(STRINGS ${_list} _icon_lines REGEX "^icons/")
set(_icon_files)
foreach(_line ${_icon_lines})
  get_filename_component(_base ${_line} NAME)
  list(APPEND _icon_files ${KESTRIVON_FLUENT_ICONS_DIR}/${_base})
endforeach()

set(KESTRIVON_FLUENT_ICON_SOURCE ${CMAKE_BINARY_DIR}/generated/FluentIconData.cpp)
add_custom_command(OUTPUT ${KESTRIVON_FLUENT_ICON_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${_gen} embed --src ${KESTRIVON_FLUENT_ICONS_DIR} --list ${_list}
          --count 85 --out ${KESTRIVON_FLUENT_ICON_SOURCE}
  DEPENDS ${_gen} ${_list} ${_icon_files} ${KESTRIVON_FLUENT_ICONS_DIR}/package.json
  COMMENT "Embedding the Fluent SVG icons"
  VERBATIM)
# Custom-command outputs are built only for targets of this directory: other
# directories depend on these targets.
add_custom_target(kestrivon_fluent_icon_source DEPENDS ${KESTRIVON_FLUENT_ICON_SOURCE})

# Pictures of resource.bin: archive path | SVG of the set | size | colour.
# The toolbar pictures are drawn in the light theme's text colour at the
# large toolbar size; the clip-type pictures in the light theme's role colours.
set(_pictures
  "icons/paste_clipboard.png|clipboard_paste_32_regular|32|#1B1B1B"
  "icons/copy_clipboard.png|copy_32_regular|32|#1B1B1B"
  "icons/typein.png|keyboard_24_regular|32|#1B1B1B"
  "icons/up.png|arrow_up_32_regular|32|#1B1B1B"
  "icons/down.png|arrow_down_32_regular|32|#1B1B1B"
  "icons/delete.png|delete_32_regular|32|#1B1B1B"
  "icons/rename.png|edit_32_regular|32|#1B1B1B"
  "icons/new.png|add_32_regular|32|#1B1B1B"
  "icons/power-off_red.png|power_24_regular|32|#C42B1C"
  "icons/actions.png|more_horizontal_32_regular|32|#1B1B1B"
  "icons/options.png|settings_32_regular|32|#1B1B1B"
  "icons/lock.png|lock_closed_32_regular|32|#1B1B1B"
  "icons/folder.png|folder_16_regular|32|#1B1B1B"
  "icons/help.png|question_circle_16_regular|32|#1B1B1B"
  "icons/information.png|info_16_regular|32|#1B1B1B"
  "icons/updates.png|arrow_sync_16_regular|32|#1B1B1B"
  "icons/home.png|home_16_regular|32|#1B1B1B"
  "icons/mail.png|mail_16_regular|32|#1B1B1B"
  "icons/facebook.png|globe_16_regular|32|#1B1B1B"
  "icons/save.png|save_16_regular|32|#1B1B1B"
  "icons/hide.png|arrow_minimize_16_regular|32|#1B1B1B"
  "icons/starred.png|star_16_filled|32|#A86400"
  "icons/unstarred.png|star_16_regular|32|#1B1B1B"
  "icons/cliptype/text.png|text_align_left_16_regular|16|#5A5A5A"
  "icons/cliptype/rtf.png|document_text_16_regular|16|#4A2F9A"
  "icons/cliptype/html.png|code_16_regular|16|#4A2F9A"
  "icons/cliptype/file.png|folder_16_regular|16|#7A4B00"
  "icons/cliptype/bitmap.png|image_16_regular|16|#6A1F8A"
  "icons/cliptype/clip.png|clipboard_16_regular|16|#5A5A5A"
  "icons/cliptype/unknown.png|document_question_mark_16_regular|16|#5A5A5A")

set(KESTRIVON_ICON_PNG_DIR ${CMAKE_BINARY_DIR}/resources)
set(KESTRIVON_ICON_PNGS)
foreach(_row ${_pictures})
  string(REPLACE "|" ";" _fields "${_row}")
  list(GET _fields 0 _path)
  list(GET _fields 1 _stem)
  list(GET _fields 2 _size)
  list(GET _fields 3 _colour)
  set(_svg ${KESTRIVON_FLUENT_ICONS_DIR}/${_stem}.svg)
  list(FIND _icon_files ${_svg} _found)
  if(_found EQUAL -1)
    message(FATAL_ERROR "Icons.cmake: ${_stem} is not among the icons of scripts/fluent-icons.txt")
  endif()
  set(_out ${KESTRIVON_ICON_PNG_DIR}/${_path})
  add_custom_command(OUTPUT ${_out}
    COMMAND Python3::Interpreter ${_gen} png --svg ${_svg} --colour ${_colour} --size ${_size}
            --rsvg ${RSVG_CONVERT} --out ${_out}
    DEPENDS ${_gen} ${_svg}
    VERBATIM)
  list(APPEND KESTRIVON_ICON_PNGS ${_out})
endforeach()
# Whoever packs the PNGs in another directory depends on this target.
add_custom_target(kestrivon_icon_pngs ALL DEPENDS ${KESTRIVON_ICON_PNGS})
