# Compiles the grant files of the command access policy into a target.
#
#   include(${CMAKE_SOURCE_DIR}/config/grants/embed_grants.cmake)
#   kalmora_embed_grants(<target> <namespace>)
#
# adds generated sources to <target> that define, in <namespace>,
#   std::span<const host::policy::GrantFile> grant_files();
# (declared in the generated header "grant_files_data.hpp", on <target>'s include path),
# one entry per *.json file of this directory, ordered by file name. Build the policy with
#   host::policy::AccessPolicy::from_json(<namespace>::grant_files(), "<hosted host>")
# <target> must link kalmora_core; embed_files() (cmake/embed.cmake) must be loaded,
# as the top-level CMakeLists.txt does. KALMORA_GRANT_FILES lists the files.

set(KALMORA_GRANTS_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB KALMORA_GRANT_FILES CONFIGURE_DEPENDS ${KALMORA_GRANTS_DIR}/*.json)
list(SORT KALMORA_GRANT_FILES)

function(kalmora_embed_grants target namespace)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_grants)
  set(pairs)
  set(decls "")
  set(entries "")
  set(count 0)
  foreach(path IN LISTS KALMORA_GRANT_FILES)
    get_filename_component(name ${path} NAME)
    get_filename_component(stem ${path} NAME_WE)
    string(MAKE_C_IDENTIFIER "grant_${stem}" symbol)
    list(APPEND pairs "${symbol}=${path}")
    string(APPEND decls "extern const std::string_view ${symbol}_text;\n")
    string(APPEND entries "        host::policy::GrantFile{\"${name}\", ${symbol}_text},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  embed_files(${out_dir}/grant_files_embedded.cpp ${namespace} ${pairs})
  file(CONFIGURE OUTPUT ${out_dir}/grant_files_data.hpp @ONLY CONTENT
"// Generated at configure time: the compiled-in grant files. Do not edit.
#pragma once

#include <span>

#include \"core/policy/access_policy.hpp\"

namespace @namespace@ {
std::span<const host::policy::GrantFile> grant_files();
}
")
  file(CONFIGURE OUTPUT ${out_dir}/grant_files_table.cpp @ONLY CONTENT
"// Generated at configure time: the table of compiled-in grant files. Do not edit.
#include <array>
#include <string_view>

#include \"grant_files_data.hpp\"

namespace @namespace@ {
@decls@
std::span<const host::policy::GrantFile> grant_files() {
    // Built on first use, after the embedded texts are initialised.
    static const std::array<host::policy::GrantFile, @count@> files{{
@entries@    }};
    return files;
}
}  // namespace @namespace@
")
  target_sources(${target} PRIVATE ${out_dir}/grant_files_embedded.cpp
                                   ${out_dir}/grant_files_table.cpp)
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
