# The Windows backend's engine: the WebView2 SDK, NuGet's Microsoft.Web.WebView2 (version pinned
# in webview2-sdk.csproj beside this file), restored by `dotnet restore` into the build tree;
# gives WebView2.h (the target kalmora_webview2_sdk) and the x64 WebView2Loader.dll, which every
# program that loads it gets beside it (kalmora_ship_webview2_loader).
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
set(_kalmora_loader_dll ${_kalmora_sdk_root}/build/native/x64/WebView2Loader.dll)
if(NOT EXISTS ${_kalmora_loader_dll})
  message(FATAL_ERROR "WebView2 SDK without the x64 loader: ${_kalmora_loader_dll}")
endif()
# Headers only: WebView2Loader.dll is loaded at run time from beside the program. WebView2.h
# names the Windows SDK's "EventToken.h", which MinGW-w64 spells in lower case.
set(_kalmora_sdk_shims ${CMAKE_BINARY_DIR}/third_party/webview2-shims)
file(WRITE ${_kalmora_sdk_shims}/EventToken.h "#include <eventtoken.h>\n")
add_library(kalmora_webview2_sdk INTERFACE)
target_include_directories(kalmora_webview2_sdk SYSTEM INTERFACE
                           ${_kalmora_sdk_root}/build/native/include ${_kalmora_sdk_shims})
set_property(TARGET kalmora_webview2_sdk PROPERTY KALMORA_LOADER_DLL ${_kalmora_loader_dll})

# kalmora_ship_webview2_loader(<target>): WebView2Loader.dll beside the target's executable.
function(kalmora_ship_webview2_loader target)
  get_target_property(loader_dll kalmora_webview2_sdk KALMORA_LOADER_DLL)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${loader_dll}
            $<TARGET_FILE_DIR:${target}>/WebView2Loader.dll
    VERBATIM)
endfunction()
