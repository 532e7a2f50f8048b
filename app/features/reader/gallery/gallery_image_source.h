#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTransform>

// What the page's image tap opens: the list to page through and the position in it. An empty
// list, or a `src` not in it, gives `src` alone; the message's index wins when it points at an
// element equal to `src`, else the first occurrence does.
struct ImageTapTarget {
    QStringList images;
    int index = 0;

    bool operator==(const ImageTapTarget&) const = default;
};
ImageTapTarget resolveImageTapTarget(const QStringList& images, int index, const QString& src);

// True when both read the same once percent-decoded (a text that fails to decode compares as it
// is): the page hands its sources encoded, the leading gallery holds them as written.
bool sameImageReference(const QString& a, const QString& b);

// One image of the viewer: a remote URL, a local file inside the article's folder, or nothing
// (a file that does not exist, or a reference that leads out of the folder).
struct GalleryImageSource {
    enum class Kind { remote, local, missing };
    Kind kind = Kind::missing;
    QString url;  // remote
    QString path; // local: canonical, inside the base folder

    bool isRemote() const { return kind == Kind::remote; }
};

// Resolves a page reference ("http(s)://…", "file://…", an absolute path, a path relative to
// `baseFolder`, any of them percent-encoded). A local one counts only when the file exists and
// resolves (links followed) inside `baseFolder`: the page's references come from content.
GalleryImageSource resolveGalleryImage(const QString& reference, const QString& baseFolder);

// A double-click: back to fit when the view is zoomed beyond 1.01, else 2.5 times about `point`.
QTransform doubleTapTransform(const QTransform& current, QPointF point);
// The largest scale factor of `transform`.
double transformScale(const QTransform& transform);
