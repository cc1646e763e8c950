# The recorded main theme: composed in tools/maintheme.cpp, rendered offline by our own audio engine and
# encoded with LAME to 48 kHz stereo VBR MPEG-1 Layer III; packed as /music/maintheme.mp3.
find_program(ZK_LAME lame REQUIRED)
file(GLOB ZK_AUDIOGRAPH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/audiograph/*.cpp)
set(ZK_THEME_MP3 ${CMAKE_BINARY_DIR}/gen/public/music/maintheme.mp3)
# The theme comes out the same whatever the flags: a sanitizer or fuzz build copies the everyday build's.
set(ZK_PREBUILT_THEME "" CACHE FILEPATH "An already rendered maintheme.mp3 to use instead of rendering it")
if(ZK_PREBUILT_THEME)
  add_custom_command(OUTPUT ${ZK_THEME_MP3}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZK_PREBUILT_THEME} ${ZK_THEME_MP3}
    DEPENDS ${ZK_PREBUILT_THEME}
    COMMENT "Copying the rendered main theme")
else()
# Its own copy of the engine: the game library depends on the asset table this feeds.
add_executable(maintheme ${CMAKE_SOURCE_DIR}/tools/maintheme.cpp ${ZK_AUDIOGRAPH_SOURCES})
target_include_directories(maintheme PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(maintheme PRIVATE PkgConfig::SDL2 PkgConfig::MPG123 PkgConfig::SAMPLERATE Threads::Threads)

set(ZK_THEME_WAV ${CMAKE_BINARY_DIR}/gen/maintheme.wav)
add_custom_command(OUTPUT ${ZK_THEME_MP3}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gen/public/music
  COMMAND maintheme ${ZK_THEME_WAV}
  COMMAND ${ZK_LAME} --quiet --noreplaygain -m j -V 2 --resample 48 ${ZK_THEME_WAV} ${ZK_THEME_MP3}
  COMMAND ${CMAKE_COMMAND} -E remove ${ZK_THEME_WAV}
  DEPENDS maintheme
  COMMENT "Rendering and encoding the main theme")
endif()
set_property(GLOBAL APPEND PROPERTY ZK_GENERATED_ASSETS ${ZK_THEME_MP3})
