#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>

// Paints one band of rows: `strip` is transparent, `stripRows` high (less for the last band) and
// as wide as the image; `firstRow` is the band's first row in the whole image.
using PngStripPainter = std::function<void(QImage& strip, int firstRow)>;

// Encodes an image of `size` pixels as PNG, one band of rows at a time, so that a very tall image
// is never held whole in memory. Empty when it cannot be encoded.
QByteArray encodePngInStrips(QSize size, int stripRows, const PngStripPainter& paintStrip);
