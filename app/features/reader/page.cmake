# The page's messages and their dispatcher.
target_sources(lumora_app PRIVATE
  reader_message_routing.cpp reader_message_routing.h
  reader_page_messages.cpp reader_page_messages.h)
