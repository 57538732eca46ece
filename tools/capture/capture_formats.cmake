# dodeca-capture's picture outputs: PNG through libpng, animated GIF through
# giflib.
find_package(PNG REQUIRED)
find_package(GIF 5 REQUIRED)

target_sources(dodeca-capture PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gif_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_timing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette_rgb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_shape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_output.cpp
)
target_link_libraries(dodeca-capture PRIVATE PNG::PNG GIF::GIF)
