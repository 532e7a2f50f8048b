# Sources of the reader's image gallery: resolving the page's image references, the viewer over
# the window, and remote images fetched into files.
target_sources(lumora_app PRIVATE
  gallery_image_source.cpp gallery_image_source.h
  gallery_image_viewer.cpp gallery_image_viewer.h
  gallery_remote_image.cpp gallery_remote_image.h
  reader_screen_gallery.cpp)
