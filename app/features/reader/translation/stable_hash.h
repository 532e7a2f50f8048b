#pragma once

#include <QStringView>
#include <QtGlobal>

// A 64-bit number for a text that is the same on every run and every machine; its decimal text
// (QString::number) keys cached block translations and fingerprints the source Markdown.
//
// FNV-1a over both bytes of every UTF-16 code unit, low byte first, with the offset basis
// 0xCBF29CE484222325 but the 32-bit prime 0x01000193, read as a signed integer. Stored keys
// depend on exactly this arithmetic: never change it.
qint64 stableHash(QStringView text);
