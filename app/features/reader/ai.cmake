# Sources of the reader's AI assistant and outline sheets: the two conversations and what they
# share, their sheets and shared pieces, the answer view (with the inert rich text it shares with
# the notes screen), the reader's assistant controller (threads on highlights, the kept outline)
# and the slots the root fills.
target_sources(lumora_app PRIVATE
  ai/ai_answer_view.cpp ai/ai_answer_view.h
  inert_text_document.cpp inert_text_document.h
  ai/ai_thread_persist_queue.cpp ai/ai_thread_persist_queue.h
  ai/ai_sheet_conversation.cpp ai/ai_sheet_conversation.h
  ai/reader_ai_conversation.cpp ai/reader_ai_conversation.h
  ai/article_outline_conversation.cpp ai/article_outline_conversation.h
  ai/ai_sheet_frame.cpp ai/ai_sheet_frame.h
  ai/ai_chat_sheet.cpp ai/ai_chat_sheet.h
  ai/ai_sheet_parts.cpp ai/ai_sheet_parts.h
  ai/reader_ai_sheet.cpp ai/reader_ai_sheet.h
  ai/article_outline_sheet.cpp ai/article_outline_sheet.h
  ai/reader_assistant.cpp ai/reader_assistant.h
  ai/reader_ai.cpp ai/reader_ai.h)
