# Sources of the reader's image gallery: resolving the page's image references, the viewer over
# the window, remote images fetched into files, and the reader's gallery controller.
target_sources(lumora_app PRIVATE
  gallery/gallery_image_source.cpp gallery/gallery_image_source.h
  gallery/gallery_image_viewer.cpp gallery/gallery_image_viewer.h
  gallery/gallery_remote_image.cpp gallery/gallery_remote_image.h
  gallery/reader_gallery.cpp gallery/reader_gallery.h)
