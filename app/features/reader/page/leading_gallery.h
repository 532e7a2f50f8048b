#pragma once

#include <QString>
#include <QStringList>

// The images that open a gallery-style note (a run of image-only lines at the very top), shown as
// a swipeable gallery above the text instead of one under the other.
struct LeadingGallery {
    QStringList images; // the image sources, in order
    QString rest;       // the Markdown after them

    bool operator==(const LeadingGallery&) const = default;
};

// Walks the lines from the top, skipping blank ones, while each is an image alone on its line
// ("![alt](src)" and nothing else); the first other line ends the walk. Without such images the
// Markdown comes back unchanged as `rest`; with them, `rest` is the lines after the last image,
// trimmed.
LeadingGallery extractLeadingGalleryImages(const QString& markdown);

// The gallery element for the page: one slide per image (sources attribute-escaped), a
// "gallery-multi" track with a "1/N" badge for several images, a "gallery-single" track for one;
// the empty text for none.
QString buildGalleryHtml(const QStringList& images);
