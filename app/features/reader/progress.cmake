# Sources of this part of the reader: reading progress, engagement and reading sessions; the
# desktop workspace's embed controller and the reader dialogs.
target_sources(lumora_app PRIVATE
  reading_engagement.cpp reading_engagement.h
  reading_session_recorder.cpp reading_session_recorder.h
  reader_progress_tracker.cpp reader_progress_tracker.h
  reader_embed_controller.cpp reader_embed_controller.h
  reader_dialog.cpp reader_dialog.h)
