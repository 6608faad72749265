# Third-party pieces of the Windows build.
#
# - nlohmann-json: header-only; Debian's headers, seen through a folder of their own so that
#   the cross compiler never gets /usr/include on its search path.
# - GoogleTest: Debian's sources (/usr/src/googletest), cross-built here.
# - The WebView2 SDK: NuGet's Microsoft.Web.WebView2 (version pinned in webview2-sdk.csproj),
#   restored by `dotnet restore` into the build tree; gives WebView2.h and the x64
#   WebView2Loader.dll, which every program that loads it gets beside it.
set(_kalmora_json_include ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${_kalmora_json_include})
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann-json headers missing: run scripts/setup")
endif()
file(CREATE_LINK /usr/include/nlohmann ${_kalmora_json_include}/nlohmann SYMBOLIC)
add_library(kalmora_nlohmann_json INTERFACE)
target_include_directories(kalmora_nlohmann_json SYSTEM INTERFACE ${_kalmora_json_include})
add_library(nlohmann_json::nlohmann_json ALIAS kalmora_nlohmann_json)

if(KALMORA_TESTS)
  set(KALMORA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(NOT EXISTS ${KALMORA_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources missing in ${KALMORA_GOOGLETEST_SOURCE}: run scripts/setup")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${KALMORA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # Test discovery runs the test programs under Wine, whose first start in a new prefix takes
  # far longer than CTest's build-time limit: discover when the tests run instead.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# The WebView2 SDK.
set(_kalmora_sdk_project ${CMAKE_CURRENT_LIST_DIR}/webview2-sdk.csproj)
file(READ ${_kalmora_sdk_project} _kalmora_sdk_text)
string(REGEX MATCH "Include=\"Microsoft.Web.WebView2\" Version=\"([0-9.]+)\"" _ "${_kalmora_sdk_text}")
set(KALMORA_WEBVIEW2_VERSION ${CMAKE_MATCH_1})
set(KALMORA_NUGET_PACKAGES ${CMAKE_BINARY_DIR}/nuget/packages CACHE PATH
    "Folder into which the NuGet packages of the Windows build are restored")
set(_kalmora_sdk_root ${KALMORA_NUGET_PACKAGES}/microsoft.web.webview2/${KALMORA_WEBVIEW2_VERSION})
if(NOT EXISTS ${_kalmora_sdk_root}/build/native/include/WebView2.h)
  find_program(KALMORA_DOTNET dotnet)
  if(NOT KALMORA_DOTNET)
    message(FATAL_ERROR
      "The Windows build needs the WebView2 SDK, restored by `dotnet restore`, and this machine "
      "has no dotnet. Install the .NET SDK and configure again.")
  endif()
  set(_kalmora_restore_dir ${CMAKE_BINARY_DIR}/nuget/restore)
  file(MAKE_DIRECTORY ${_kalmora_restore_dir})
  configure_file(${_kalmora_sdk_project} ${_kalmora_restore_dir}/webview2-sdk.csproj COPYONLY)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${KALMORA_WEBVIEW2_VERSION} with dotnet")
  execute_process(
    COMMAND ${KALMORA_DOTNET} restore ${_kalmora_restore_dir}/webview2-sdk.csproj
            --packages ${KALMORA_NUGET_PACKAGES} --nologo
    WORKING_DIRECTORY ${_kalmora_restore_dir}
    RESULT_VARIABLE _kalmora_restore_result
    OUTPUT_VARIABLE _kalmora_restore_output
    ERROR_VARIABLE _kalmora_restore_output)
  if(NOT _kalmora_restore_result EQUAL 0
     OR NOT EXISTS ${_kalmora_sdk_root}/build/native/include/WebView2.h)
    message(FATAL_ERROR "dotnet restore of the WebView2 SDK failed:\n${_kalmora_restore_output}")
  endif()
endif()
set(KALMORA_WEBVIEW2_LOADER_DLL ${_kalmora_sdk_root}/build/native/x64/WebView2Loader.dll)
if(NOT EXISTS ${KALMORA_WEBVIEW2_LOADER_DLL})
  message(FATAL_ERROR "WebView2 SDK without the x64 loader: ${KALMORA_WEBVIEW2_LOADER_DLL}")
endif()
# Headers only: WebView2Loader.dll is loaded at run time from beside the program. WebView2.h
# names the Windows SDK's "EventToken.h", which MinGW-w64 spells in lower case.
set(_kalmora_sdk_shims ${CMAKE_BINARY_DIR}/third_party/webview2-shims)
file(WRITE ${_kalmora_sdk_shims}/EventToken.h "#include <eventtoken.h>\n")
add_library(kalmora_webview2_sdk INTERFACE)
target_include_directories(kalmora_webview2_sdk SYSTEM INTERFACE
                           ${_kalmora_sdk_root}/build/native/include ${_kalmora_sdk_shims})

# kalmora_ship_webview2_loader(<target>): WebView2Loader.dll beside the target's executable.
function(kalmora_ship_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KALMORA_WEBVIEW2_LOADER_DLL}
            $<TARGET_FILE_DIR:${target}>/WebView2Loader.dll
    VERBATIM)
endfunction()
