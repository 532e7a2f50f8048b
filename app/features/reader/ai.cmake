# Sources of the reader's AI assistant and outline sheets: the two conversations, their sheets and
# shared pieces, the answer view, and the reader's side (threads on highlights, the kept outline).
target_sources(lumora_app PRIVATE
  ai_answer_view.cpp ai_answer_view.h
  ai_thread_persist_queue.cpp ai_thread_persist_queue.h
  reader_ai_conversation.cpp reader_ai_conversation.h
  article_outline_conversation.cpp article_outline_conversation.h
  ai_sheet_frame.cpp ai_sheet_frame.h
  ai_chat_sheet.cpp ai_chat_sheet.h
  ai_sheet_parts.cpp ai_sheet_parts.h
  reader_ai_sheet.cpp reader_ai_sheet.h
  article_outline_sheet.cpp article_outline_sheet.h
  reader_screen_ai.cpp reader_ai.cpp reader_ai.h)
