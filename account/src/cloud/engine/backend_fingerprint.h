#pragma once

#include <QString>

// A storage's fingerprint as the sync engines keep it in the preferences: "type|address|rest…",
// the address without user info.

// Whether the stored fingerprint names the storage that `current` names: the same text, or the
// same written by an earlier version that kept user info (a password typed into the server
// address) in it. Such a text is no change of storage: treating it as one would mark every
// record pending and let this device's copies win over newer ones of the other devices.
bool isSameStorage(const QString& stored, const QString& current);

// The storage of a fingerprint as it may be logged: its type and host only ("webdav · nas.local");
// the type alone when the text cannot be read safely.
QString storageLabelOfFingerprint(const QString& fingerprint);
