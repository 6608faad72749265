# kalmora-admin.exe: the Windows entry and its start-up pieces, the program (kalmora_program),
# the host on the Windows backend, and the resources (version block, icon group 32512,
# application manifest), with WebView2Loader.dll copied beside it. Included by
# src/CMakeLists.txt with the win32 backend.
set(config_dir ${CMAKE_SOURCE_DIR}/config)
file(READ ${config_dir}/app.json app_json)
file(READ ${config_dir}/package.json package_json)
string(JSON KALMORA_PRODUCT GET "${app_json}" productName)
string(JSON KALMORA_VERSION GET "${app_json}" version)
string(JSON KALMORA_COMPANY GET "${package_json}" authors 0)
string(JSON KALMORA_IDENTIFIER GET "${app_json}" identifier)
# An AppUserModelID: dotted parts of letters, digits and hyphens, at most 128 characters.
string(LENGTH "${KALMORA_IDENTIFIER}" identifier_length)
if(NOT KALMORA_IDENTIFIER MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"
   OR identifier_length GREATER 128)
  message(FATAL_ERROR "config/app.json: identifier ${KALMORA_IDENTIFIER} is no AppUserModelID")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/app_identity.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/app_identity.hpp @ONLY)
if(NOT KALMORA_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "config/app.json: version ${KALMORA_VERSION} is not MAJOR.MINOR.PATCH")
endif()
set(KALMORA_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
# The rights notice: the copyright line of the licence.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE.txt KALMORA_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set(KALMORA_ICON ${config_dir}/icons/icon.ico)
set(KALMORA_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/windows/kalmora-admin.manifest)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/kalmora-admin.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/kalmora-admin.rc @ONLY)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/kalmora-admin.rc APPEND PROPERTY
             OBJECT_DEPENDS ${KALMORA_ICON} ${KALMORA_MANIFEST})

# The program's start-up pieces (windows/): the end after a fatal failure, the UTF-16
# environment, DPI awareness, the registration of the application identifier.
add_library(kalmora_windows_start STATIC
            windows/fatal.cpp
            windows/environment.cpp
            windows/dpi_awareness.cpp
            windows/app_user_model.cpp)
target_include_directories(kalmora_windows_start PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kalmora_windows_start PUBLIC kalmora_win32 PRIVATE advapi32 shell32 user32)

add_executable(kalmora-admin WIN32
               windows_entry.cpp
               ${CMAKE_CURRENT_BINARY_DIR}/kalmora-admin.rc)
target_include_directories(kalmora-admin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(kalmora-admin PRIVATE kalmora_program kalmora_host kalmora_windows_start)
target_link_options(kalmora-admin PRIVATE
  -municode
  # PE fields: GUI subsystem 6.0, ASLR with high-entropy addresses, DEP, terminal-server
  # aware, a 1 MiB main-thread stack.
  LINKER:--major-subsystem-version,6,--minor-subsystem-version,0
  LINKER:--dynamicbase,--high-entropy-va,--nxcompat,--tsaware
  LINKER:--stack,0x100000)
kalmora_ship_webview2_loader(kalmora-admin)

# kalmora-shortcut-id.exe: the installer's tool that gives its Start-menu shortcut the program's
# AppUserModelID (the same app_identity.hpp). A GUI program, so that no console shows.
add_executable(kalmora-shortcut-id WIN32 windows/shortcut_id_entry.cpp)
target_include_directories(kalmora-shortcut-id PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(kalmora-shortcut-id PRIVATE kalmora_win32 shell32)
target_link_options(kalmora-shortcut-id PRIVATE -municode
  LINKER:--dynamicbase,--high-entropy-va,--nxcompat,--tsaware)
