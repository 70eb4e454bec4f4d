# The update client's GUI-free side: HTTPS through libcurl, the feed through
# nlohmann-json, package signatures through libcrypto, and the public key
# that package signatures must verify against, taken from a file.
set(KESTRIVON_UPDATE_KEY_FILE "${PROJECT_SOURCE_DIR}/resources/updates/update-signing-key.pem"
    CACHE FILEPATH "Ed25519 public key (PEM) that update packages must be signed for")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRIVON_UPDATE_KEY_FILE}")
file(READ "${KESTRIVON_UPDATE_KEY_FILE}" KESTRIVON_UPDATE_KEY_PEM)
configure_file(${CMAKE_CURRENT_LIST_DIR}/UpdatePublicKey.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/UpdatePublicKey.cpp @ONLY)
target_sources(kestrivon_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/UpdatePublicKey.cpp)
# libcurl and libcrypto are opened at their first use (LazyLibrary.h), not
# linked: only their headers are needed here.
target_include_directories(kestrivon_core SYSTEM PRIVATE
  $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:OpenSSL::Crypto,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(kestrivon_core PUBLIC nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})

# The update script travels inside the program and is written out beside a
# package when an update is applied.
set(KESTRIVON_UPDATE_SCRIPT_FILE ${CMAKE_CURRENT_LIST_DIR}/portable-update.sh)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRIVON_UPDATE_SCRIPT_FILE}")
file(READ "${KESTRIVON_UPDATE_SCRIPT_FILE}" KESTRIVON_UPDATE_SCRIPT_TEXT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/PortableUpdateScript.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/PortableUpdateScript.cpp @ONLY)
target_sources(kestrivon_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/PortableUpdateScript.cpp)
