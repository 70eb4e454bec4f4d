# Precompiled headers for a cold build (CI starts without a compiler cache).
# A developer's build leaves them off: the shared ccache already skips
# unchanged files, and it cannot reuse a compilation that reads a .gch.
option(KESTRIVON_PCH "Precompile the toolkit, GoogleTest and standard headers" OFF)
if(NOT KESTRIVON_PCH)
  return()
endif()

set(_std_headers <algorithm> <chrono> <cstdint> <cstring> <functional> <map> <memory> <optional>
    <set> <string> <string_view> <vector>)
set(_wx_base_headers <wx/string.h> <wx/intl.h> <wx/log.h> <wx/config.h> <wx/filename.h> <wx/datetime.h>)
set(_wx_gui_headers ${_wx_base_headers} <wx/app.h> <wx/frame.h> <wx/dialog.h> <wx/panel.h> <wx/sizer.h>
    <wx/button.h> <wx/checkbox.h> <wx/stattext.h> <wx/textctrl.h> <wx/menu.h> <wx/msgdlg.h> <wx/timer.h>
    <wx/toolbar.h> <wx/image.h> <wx/settings.h>)

# Each library its own: they differ in wxUSE_GUI and flags. The platform
# layer is left out: X11 macros must not meet the toolkit's headers first.
target_precompile_headers(kestrivon_core PRIVATE ${_std_headers} ${_wx_base_headers})
target_precompile_headers(kestrivon_gui PRIVATE ${_std_headers} ${_wx_gui_headers})

# Test programs share two headers, made once each: GUI-free ones get only
# GoogleTest and the standard library (a test may set wxUSE_GUI itself).
function(kestrivon_test_pch name)
  cmake_parse_arguments(ARG "" "" "LIBS;HEADERS;USERS" ${ARGN})
  set(_src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${_src} CONTENT "// Host of a shared precompiled header.\n")
  add_library(${name} OBJECT ${_src})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${KESTRIVON_TEST_CXX_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${_std_headers} ${ARG_HEADERS})
  foreach(_t ${ARG_USERS})
    target_precompile_headers(${_t} REUSE_FROM ${name})
  endforeach()
endfunction()

if(NOT BUILD_TESTING)
  return()
endif()
get_property(_tests DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
set(_base_users)
set(_gui_users)
foreach(_t ${_tests})
  if(_t MATCHES "^test_(core|db)_")
    list(APPEND _base_users ${_t})
  elseif(_t MATCHES "^test_(platform|gui)$")
    list(APPEND _gui_users ${_t})
  endif()
endforeach()
kestrivon_test_pch(test_pch_base LIBS kestrivon_core test_support USERS ${_base_users})
if(NOT KESTRIVON_SANITIZE)
  kestrivon_test_pch(test_pch_gui LIBS kestrivon_gui test_support_gui HEADERS ${_wx_gui_headers}
                     USERS ${_gui_users})
endif()
