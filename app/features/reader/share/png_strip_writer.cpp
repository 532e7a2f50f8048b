/*
 * Encodes a picture as PNG while holding the pixels of just one band at a time. A callback paints
 * each band, which is then converted and handed to libpng row by row, and libpng's output is
 * appended to a byte array. On a libpng error control jumps back to the setjmp point, which frees
 * the structs and returns an empty array.
 */
#include "app/features/reader/share/png_strip_writer.h"

#include <csetjmp>
#include <png.h>

namespace {

void appendPngBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

void flushPngBytes(png_structp) {}

} // namespace

QByteArray encodePngInStrips(QSize size, int stripRows, const PngStripPainter& paintStrip)
{
    if (size.isEmpty() || stripRows <= 0)
        return {};
    QByteArray out;
    // Everything with a destructor lives outside the part libpng may jump out of.
    QImage strip;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null png leaves info null too, so this one check covers both failures.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPngBytes, flushPngBytes);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int first = 0; first < size.height(); first += stripRows) {
        // With a height of 2500 and stripRows of 1024, bands start at 0, 1024 and 2048, and the
        // last has 452 rows.
        const int rows = qMin(stripRows, size.height() - first);
        strip = QImage(size.width(), rows, QImage::Format_ARGB32_Premultiplied);
        // png_error does not return, so a null strip is never painted.
        if (strip.isNull())
            png_error(png, "out of memory");
        strip.fill(Qt::transparent);
        paintStrip(strip, first);
        // PNG keeps colours unmultiplied, red first.
        strip = std::move(strip).convertToFormat(QImage::Format_RGBA8888);
        for (int row = 0; row < rows; ++row)
            png_write_row(png, strip.constScanLine(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
