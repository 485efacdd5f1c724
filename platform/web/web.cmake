# The engine for a web page (make web): the engine's own code and the platform layer with the web back end
# in place of SDL, FreeType, fontconfig and libpng, none of which this toolchain has. Text comes from the
# glyph files the desktop's font code draws and the code page's table (TAVRO_WEB_GLYPHS), the demo from the desktop build's game
# folder (TAVRO_WEB_GAME); both are packed into the page's file system.
set(TAVRO_WEB_GAME "" CACHE PATH "The demo game's folder (the desktop build's games/demo)")
set(TAVRO_WEB_GLYPHS "" CACHE PATH "The folder of glyph files drawn by tavro-glyphs")
set(TAVRO_WEB_OUT ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page's folder is made")

add_compile_options(-fexceptions)

# The host layer with the code page read from a table (platform/web/host/), as this C library has no
# converter for it, and without the disc images (libiso9660, libsndfile), which only the desktop's command
# line opens.
file(GLOB host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/*.cpp ${CMAKE_SOURCE_DIR}/platform/web/host/*.cpp)
list(FILTER host_sources EXCLUDE REGEX "/platform/host/(cp932|disc_image)\\.cpp$")
add_library(tavro_host STATIC ${host_sources})
target_include_directories(tavro_host PUBLIC ${CMAKE_SOURCE_DIR})
file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/sound/*.cpp)
# The page's own picture writer, CD-track reader and font copies (platform/web/) stand for what libpng,
# libsndfile and zlib do on the desktop.
list(FILTER platform_sources EXCLUDE REGEX "/(picture_png|track_reader)\\.cpp$")
add_library(tavro_platform STATIC ${platform_sources} ${CMAKE_SOURCE_DIR}/platform/fonts/glyph_file.cpp
  ${CMAKE_SOURCE_DIR}/platform/web/track_reader.cpp ${CMAKE_SOURCE_DIR}/platform/web/unpacked_font.cpp)
target_include_directories(tavro_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavro_platform PUBLIC tavro_host)
tavro_library(tavro_headless DIRS platform/headless LIBS tavro_platform)
tavro_library(tavro_web DIRS platform/web LIBS tavro_headless)
# Two of the page's files stand in for libraries of the layers below it, and go with them.
get_target_property(web_sources tavro_web SOURCES)
list(FILTER web_sources EXCLUDE REGEX "/platform/web/(track_reader|unpacked_font|zstd_moment)\\.cpp$")
set_target_properties(tavro_web PROPERTIES SOURCES "${web_sources}")
# The engine with the player's layer; its moments are kept as they are, without libzstd
# (platform/web/zstd_moment.cpp says there is none).
tavro_library(tavro_engine
  DIRS engine engine/shell engine/script engine/archive engine/graphics engine/text engine/sound engine/state
    engine/player
  LIBS tavro_platform)
get_target_property(engine_sources tavro_engine SOURCES)
list(FILTER engine_sources EXCLUDE REGEX "/engine/player/zstd_moment\\.cpp$")
set_target_properties(tavro_engine PROPERTIES SOURCES "${engine_sources}")
target_sources(tavro_engine PRIVATE ${CMAKE_SOURCE_DIR}/platform/web/zstd_moment.cpp)

add_executable(tavro app/web_main.cpp)
set_target_properties(tavro PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${TAVRO_WEB_OUT})
target_link_libraries(tavro PRIVATE tavro_engine tavro_web)
set(web_link_options
  -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144 -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864 -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1 "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS']" -lidbfs.js
  -sINVOKE_RUN=1)
if(TAVRO_WEB_GAME)
  # The game's files and the editions' configurations, not the pictures a headless demo run left there.
  foreach(item LIB0.LST LIB0.DAT theme.mid se00001.wav se00002.wav se00003.wav se00004.wav track02.wav
      win-VELE win-VELJ win-KWOE win-KWOJ)
    list(APPEND web_link_options "--preload-file=${TAVRO_WEB_GAME}/${item}@/game/${item}")
  endforeach()
endif()
if(TAVRO_WEB_GLYPHS)
  list(APPEND web_link_options "--preload-file=${TAVRO_WEB_GLYPHS}@/fonts")
endif()
target_link_options(tavro PRIVATE ${web_link_options})
# The packed files are made again when what they pack changes.
file(GLOB packed_files CONFIGURE_DEPENDS ${TAVRO_WEB_GAME}/LIB0.* ${TAVRO_WEB_GAME}/*.wav ${TAVRO_WEB_GAME}/*.mid
  ${TAVRO_WEB_GAME}/win-*/VELE.INI ${TAVRO_WEB_GLYPHS}/*.tgf ${TAVRO_WEB_GLYPHS}/*.tbl)
set_property(TARGET tavro APPEND PROPERTY LINK_DEPENDS ${packed_files})

# The page itself, with the SoundFont synthesizer from npm (TAVRO_WEB_NPM, its licence beside it) and the
# SoundFont, which the page fetches when it first plays a MIDI piece.
set(TAVRO_WEB_NPM "" CACHE PATH "The folder where npm installed the page's packages (platform/web/npm)")
set(TAVRO_WEB_SOUND_FONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH "The SoundFont for MIDI music")
foreach(page index.html web_page.js)
  configure_file(${CMAKE_SOURCE_DIR}/platform/web/${page} ${TAVRO_WEB_OUT}/${page} COPYONLY)
endforeach()
if(TAVRO_WEB_NPM)
  set(synth ${TAVRO_WEB_NPM}/node_modules/js-synthesizer)
  configure_file(${synth}/dist/js-synthesizer.min.js ${TAVRO_WEB_OUT}/js-synthesizer.min.js COPYONLY)
  configure_file(${synth}/dist/js-synthesizer.worklet.min.js ${TAVRO_WEB_OUT}/js-synthesizer.worklet.min.js COPYONLY)
  configure_file(${synth}/externals/libfluidsynth-2.4.6.js ${TAVRO_WEB_OUT}/libfluidsynth.js COPYONLY)
  configure_file(${synth}/externals/LICENSE.fluidsynth.txt ${TAVRO_WEB_OUT}/LICENSE.fluidsynth.txt COPYONLY)
  configure_file(${synth}/LICENSE ${TAVRO_WEB_OUT}/LICENSE.js-synthesizer.txt COPYONLY)
endif()
if(EXISTS ${TAVRO_WEB_SOUND_FONT})
  configure_file(${TAVRO_WEB_SOUND_FONT} ${TAVRO_WEB_OUT}/soundfont.sf2 COPYONLY)
endif()
