#pragma once

#include "app/features/library/library_store.h"

// A listener of the library's change announcement for as long as this lives: a screen holds one
// and goes without removing it by hand.
class LibraryChangeSubscription {
public:
    LibraryChangeSubscription(LibraryStore& store, LibraryStore::ChangeListener listener);
    ~LibraryChangeSubscription();
    LibraryChangeSubscription(const LibraryChangeSubscription&) = delete;
    LibraryChangeSubscription& operator=(const LibraryChangeSubscription&) = delete;

private:
    LibraryStore& store_;
    LibraryStore::ListenerId id_;
};
