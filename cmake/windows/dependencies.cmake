# Third-party pieces of the Windows build that are not the backend's (the WebView2 SDK is:
# host/platform/win32/webview2_sdk.cmake).
#
# - nlohmann-json: header-only; Debian's headers, seen through a folder of their own so that
#   the cross compiler never gets /usr/include on its search path.
# - GoogleTest: Debian's sources (/usr/src/googletest), cross-built here.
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
