# The embedded asset table: generated Earth textures, fetched typefaces and everything under public/,
# packed by assetpack into a blob that an .incbin links into the executable.
set(ZK_GEN ${CMAKE_BINARY_DIR}/gen)

set(ZK_EARTH ${ZK_GEN}/earth/day.jpg ${ZK_GEN}/earth/night.jpg ${ZK_GEN}/earth/clouds.jpg)
add_custom_command(OUTPUT ${ZK_EARTH}
  COMMAND earthgen ${ZK_DATA_DIR}/earth/bluemarble.jpg ${ZK_DATA_DIR}/earth/citylights.jpg ${ZK_GEN}/earth
  DEPENDS earthgen ${ZK_DATA_DIR}/earth/bluemarble.jpg ${ZK_DATA_DIR}/earth/citylights.jpg
  COMMENT "Generating Earth textures")

file(GLOB_RECURSE ZK_PUBLIC_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/public/*)
file(GLOB ZK_FONT_FILES CONFIGURE_DEPENDS ${ZK_DATA_DIR}/fonts/*)  # the whole folder is packed
# Other generated assets (rendered music, built animation files) add themselves to this list.
set_property(GLOBAL APPEND PROPERTY ZK_GENERATED_ASSETS ${ZK_EARTH})
get_property(ZK_GENERATED GLOBAL PROPERTY ZK_GENERATED_ASSETS)

set(ZK_PACK ${ZK_GEN}/pack)
set(ZK_ASSET_MANIFEST ${ZK_PACK}/assets_manifest.tsv)
# assetpack rewrites only outputs whose content changed, and the stamp marks the run, so an input that
# was merely touched costs one quick pass and no recompiling or relinking.
add_custom_command(
  OUTPUT ${ZK_PACK}/assets.stamp
  BYPRODUCTS ${ZK_PACK}/assets.bin ${ZK_PACK}/assets_index.cpp ${ZK_PACK}/assets_blob.S ${ZK_ASSET_MANIFEST}
  COMMAND assetpack ${ZK_PACK} ${CMAKE_SOURCE_DIR}/public=/ ${ZK_DATA_DIR}/fonts=/fonts
          ${ZK_GEN}/earth=/earth ${ZK_GEN}/public=/
  COMMAND ${CMAKE_COMMAND} -E touch ${ZK_PACK}/assets.stamp
  DEPENDS assetpack ${ZK_PUBLIC_FILES} ${ZK_FONT_FILES} ${ZK_GENERATED}
  COMMENT "Packing the embedded asset table")
add_custom_target(zenthrak_pack DEPENDS ${ZK_PACK}/assets.stamp)
set_source_files_properties(${ZK_PACK}/assets_blob.S PROPERTIES OBJECT_DEPENDS ${ZK_PACK}/assets.bin)

add_library(zenthrak_assets STATIC src/assets/assets.cpp ${ZK_PACK}/assets_index.cpp ${ZK_PACK}/assets_blob.S)
add_dependencies(zenthrak_assets zenthrak_pack)
target_include_directories(zenthrak_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(zenthrak_assets PUBLIC PkgConfig::BROTLI)
