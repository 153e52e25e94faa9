include_guard(GLOBAL)

# fw_embed_assets(<target> <dist_dir> <namespace> <symbol>)
#
# Compiles every file under <dist_dir> into <target>, Brotli-compressed, as
#   namespace <namespace> { extern const fw::EmbeddedAssetTable <symbol>; }
# with the digest of each inline script of its HTML pages. The source is generated at build
# time and again whenever a file of the directory changes; adding or removing a file re-runs
# the configuration. Call it in the directory that defines <target>; link fw_assets to read the
# table. The generator is the target fw_embed_assets_tool (framework/tools/), which may be defined before
# or after this call.
function(fw_embed_assets target dist_dir namespace symbol)
  get_filename_component(dist_dir "${dist_dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${dist_dir}")
    message(FATAL_ERROR "fw_embed_assets: ${dist_dir} is not a directory")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dist_dir}/*")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/fw_embedded/${target}_${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND fw_embed_assets_tool "${dist_dir}" "${namespace}" "${symbol}" "${output}"
    DEPENDS fw_embed_assets_tool ${files}
    COMMENT "Embedding ${dist_dir} as ${namespace}::${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
