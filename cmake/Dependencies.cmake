# Third-party libraries: Debian packages, plus the SQLite3 Multiple Ciphers
# amalgamation that scripts/bootstrap unpacks from a pinned npm tarball.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)

# wx-config is the authority on flags for the Debian build; FindwxWidgets
# cannot hand out two component sets in one configure run.
find_program(WX_CONFIG wx-config REQUIRED)
function(kestrivon_wx_target name components)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${components}
                  OUTPUT_VARIABLE _cxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${components}
                  OUTPUT_VARIABLE _libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(_cxx UNIX_COMMAND "${_cxx}")
  separate_arguments(_libs UNIX_COMMAND "${_libs}")
  # wxUSE_GUI=0 must not leak from GUI-free libraries into GUI code that links
  # them; the GUI-free targets set it themselves.
  list(REMOVE_ITEM _cxx "-DwxUSE_GUI=0")
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_compile_options(${name} INTERFACE ${_cxx})
  target_link_libraries(${name} INTERFACE ${_libs})
endfunction()
kestrivon_wx_target(wx::base "base")
# Only the libraries the code calls: aui (tabs), richtext (the editors), qa
# (the crash report), core and base.
kestrivon_wx_target(wx::gui "richtext,aui,qa,core,base")

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xext xtst xi xfixes xrandr xres xkbfile)
# Event sounds (the capture sound) through the desktop's sound service.
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)

find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# SQLite3 Multiple Ciphers: a separate target so the 50 s amalgamation
# compile is cached and never repeated for our own changes.
set(KESTRIVON_SQLITE3MC_DIR "" CACHE PATH "Folder holding sqlite3.c and sqlite3.h of SQLite3 Multiple Ciphers")
if(NOT EXISTS "${KESTRIVON_SQLITE3MC_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLite3 Multiple Ciphers not found in '${KESTRIVON_SQLITE3MC_DIR}'; run scripts/bootstrap")
endif()
add_library(sqlite3mc STATIC "${KESTRIVON_SQLITE3MC_DIR}/sqlite3.c")
target_include_directories(sqlite3mc SYSTEM PUBLIC "${KESTRIVON_SQLITE3MC_DIR}")
target_compile_definitions(sqlite3mc
  PUBLIC  SQLITE_THREADSAFE=1
  PRIVATE CODEC_TYPE=CODEC_TYPE_AES256
          SQLITE_TEMP_STORE=3
          SQLITE_DQS=0
          SQLITE_DEFAULT_FOREIGN_KEYS=0
          # Databases hold clipboard history: any file SQLite creates by
          # itself (a backup target, a database nobody created beforehand)
          # is the user's alone. Journals take their database file's mode.
          SQLITE_DEFAULT_FILE_PERMISSIONS=0600
          HAVE_USLEEP=1)
target_compile_options(sqlite3mc PRIVATE -O2 -w)
target_link_libraries(sqlite3mc PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
