# Icons from the pinned Fluent UI System Icons package (scripts/npm-pins):
# - the SVGs the program embeds, with the set's licence and notice texts
#   (KESTRIVON_FLUENT_ICON_SOURCE, compiled into the GUI library, made by the
#   target kestrivon_fluent_icon_source);
# - the PNG pictures of resource.bin, rendered from SVGs of the same set,
#   some listed for the pictures only (KESTRIVON_ICON_PNGS, under
#   KESTRIVON_ICON_PNG_DIR; the path of each below that folder is its name
#   inside the archive; made by the target kestrivon_icon_pngs).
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

# Pictures of resource.bin: archive path | size | layers, the first drawn
# first. A layer is an SVG of the set: a monochrome one with :#RRGGBB, a
# colour asset as it is. The toolbar pictures are coloured: a colour asset,
# or an outline in a middle tone (3:1 against the light and the dark panel
# background) over its filled shape in a light tint, so that they read on
# either theme. The clip-type pictures are drawn in the light theme's role
# colours, which the program swaps for the current theme's.
set(_pictures
  "icons/paste_clipboard.png|32|clipboard_paste_32_filled:#FCE3A8|clipboard_paste_32_regular:#B87800"
  "icons/copy_clipboard.png|32|copy_32_filled:#CFE4FA|copy_32_regular:#2B88D8"
  "icons/typein.png|32|keyboard_24_filled:#CDEBEB|keyboard_24_regular:#038387"
  "icons/up.png|32|arrow_up_32_filled:#13A10E"
  "icons/down.png|32|arrow_down_32_filled:#13A10E"
  "icons/delete.png|32|delete_32_filled:#FBD9DB|delete_32_regular:#D13438"
  "icons/rename.png|32|edit_32_color"
  "icons/new.png|32|add_32_filled:#13A10E"
  "icons/power-off_red.png|32|power_24_filled:#E0393E"
  "icons/actions.png|32|more_horizontal_32_filled:#6B7FA3"
  "icons/options.png|32|settings_32_color"
  "icons/lock.png|32|lock_closed_32_color"
  "icons/folder.png|32|folder_32_filled:#FFD877|folder_32_regular:#A67C00"
  "icons/help.png|32|question_circle_32_color"
  "icons/information.png|32|info_32_filled:#CFE4FA|info_32_regular:#2B88D8"
  "icons/updates.png|32|arrow_sync_24_color"
  "icons/home.png|32|home_32_color"
  "icons/mail.png|32|mail_32_color"
  "icons/community.png|32|globe_24_color"
  "icons/save.png|32|save_32_filled:#E3D7F4|save_32_regular:#8764B8"
  "icons/hide.png|32|arrow_minimize_24_filled:#7A7A7A"
  "icons/starred.png|32|star_32_color"
  "icons/unstarred.png|32|star_32_regular:#A67C00"
  "icons/cliptype/text.png|16|text_align_left_16_regular:#5A5A5A"
  "icons/cliptype/rtf.png|16|document_text_16_regular:#4A2F9A"
  "icons/cliptype/html.png|16|code_16_regular:#4A2F9A"
  "icons/cliptype/file.png|16|folder_16_regular:#7A4B00"
  "icons/cliptype/bitmap.png|16|image_16_regular:#6A1F8A"
  "icons/cliptype/clip.png|16|clipboard_16_regular:#5A5A5A"
  "icons/cliptype/unknown.png|16|document_question_mark_16_regular:#5A5A5A")

file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/picture-icons.txt _picture_lines REGEX "^icons/")
set(_picture_files ${_icon_files})
foreach(_line ${_picture_lines})
  get_filename_component(_base ${_line} NAME)
  list(APPEND _picture_files ${KESTRIVON_FLUENT_ICONS_DIR}/${_base})
endforeach()

set(KESTRIVON_ICON_PNG_DIR ${CMAKE_BINARY_DIR}/resources)
set(KESTRIVON_ICON_PNGS)
foreach(_row ${_pictures})
  string(REPLACE "|" ";" _fields "${_row}")
  list(POP_FRONT _fields _path _size)
  set(_layer_args)
  set(_layer_svgs)
  foreach(_layer ${_fields})
    string(REPLACE ":" ";" _parts "${_layer}")
    list(GET _parts 0 _stem)
    set(_svg ${KESTRIVON_FLUENT_ICONS_DIR}/${_stem}.svg)
    list(FIND _picture_files ${_svg} _found)
    if(_found EQUAL -1)
      message(FATAL_ERROR "Icons.cmake: ${_stem} is in neither scripts/fluent-icons.txt nor scripts/picture-icons.txt")
    endif()
    string(REPLACE "${_stem}" "${_svg}" _spec "${_layer}")
    list(APPEND _layer_args --layer ${_spec})
    list(APPEND _layer_svgs ${_svg})
  endforeach()
  set(_out ${KESTRIVON_ICON_PNG_DIR}/${_path})
  add_custom_command(OUTPUT ${_out}
    COMMAND Python3::Interpreter ${_gen} png ${_layer_args} --size ${_size}
            --rsvg ${RSVG_CONVERT} --out ${_out}
    DEPENDS ${_gen} ${_layer_svgs}
    VERBATIM)
  list(APPEND KESTRIVON_ICON_PNGS ${_out})
endforeach()
# Whoever packs the PNGs in another directory depends on this target.
add_custom_target(kestrivon_icon_pngs ALL DEPENDS ${KESTRIVON_ICON_PNGS})
