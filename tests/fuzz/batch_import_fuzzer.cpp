// The batch import's parser and plan on any bytes, since they read files from outside: no crash,
// no undefined behaviour (the sanitizers), no input that keeps them busy for long (libFuzzer's
// -timeout), every image reference inside the body with its text equal to its span, and on short
// texts exactly the references the patterns themselves find.

#include "app/features/export/batch_import/import_date.h"
#include "app/features/export/batch_import/import_plan.h"
#include "tests/app/features/export/image_refs_oracle.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void require(bool holds, const char* what, const QString& text)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken: %s\n%s\n", what, text.left(2000).toUtf8().constData());
    std::abort();
}

// A small folder for the plan to resolve against.
const ImageLookup& fuzzImages()
{
    // Built on the first call and shared by all later inputs, so it has to stay constant.
    static const ImageLookup images = [] {
        ImageIndex index;
        for (const auto& [relPath, name] :
             {std::pair(u"assets/a.png"_s, u"a.png"_s), std::pair(u"notes/b.jpg"_s, u"b.jpg"_s),
              std::pair(u"x/A.PNG"_s, u"A.PNG"_s)}) {
            const ImportTreeNode node{relPath, name, false, 10, 1};
            const ImportFileItem image{name, {}, relPath, QString(), node.size, node.modifiedMs, node};
            index.insert(u"rel:"_s + relPath.toLower(), image);
            // The first image keeps a shared name. "a.png" and "A.PNG" both give "name:a.png",
            // which stays with assets/a.png, while their "rel:" keys differ and both are stored.
            if (!index.contains(u"name:"_s + name.toLower()))
                index.insert(u"name:"_s + name.toLower(), image);
        }
        return ImageLookup(index);
    }();
    return images;
}

void checkRefs(const QString& body, const QList<ImportImageRef>& refs)
{
    qsizetype previousEnd = 0;
    for (const ImportImageRef& ref : refs) {
        // Touching spans are fine: after [0,5) a start of 5 passes and a start of 4 fails.
        // Starting from 0 also rules out a negative first start.
        require(ref.start >= previousEnd, "references out of order or overlapping", body);
        require(ref.start < ref.end && ref.end <= body.size(), "a reference outside the body", body);
        // sliced needs a range inside the string, so the two checks above must come first.
        require(ref.raw == body.sliced(ref.start, ref.end - ref.start), "raw differs from its span", body);
        require(!ref.target.isEmpty() && ref.target == ref.target.trimmed(), "a blank or untrimmed target",
                body);
        previousEnd = ref.end;
    }
    // Longer bodies get only the structural checks above, without the comparison against the
    // patterns.
    if (body.size() <= 4096)
        require(refs == imageRefsByPatterns(body), "references differ from the patterns'", body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Invalid UTF-8 turns into replacement characters, so any input yields text. scanImportFile
    // below takes the raw bytes instead.
    const QString text = QString::fromUtf8(bytes);
    const ParsedMarkdownFile parsed = parseMarkdownFile(text, u"fuzz.md"_s);
    // These offsets count from parsed.body, those of the next call from the whole text, so each
    // list is checked against its own string.
    checkRefs(parsed.body, parsed.imageRefs);
    checkRefs(text, extractImageRefs(text));
    (void)parseImportDate(text.left(text.indexOf(u'\n')));

    for (const ImportFileMode mode : {ImportFileMode::folder, ImportFileMode::files}) {
        const ScannedImportFile scanned = scanImportFile(bytes, u"fuzz.md"_s, u"notes"_s, fuzzImages(), mode);
        // A refused file has no plan to check.
        if (scanned.invalidReason)
            continue;
        require(scanned.images.size() == scanned.parsed.imageRefs.size(), "an image plan per reference",
                text);
        for (const PlannedImage& image : scanned.images) {
            if (image.action == PlannedImageAction::keep) {
                // A kept image carries neither value, so the loop must move on before the name is
                // dereferenced below.
                require(!image.name && !image.node, "a kept image with a name", text);
                continue;
            }
            require(image.name && !image.name->isEmpty(), "a copied or downloaded image without a name",
                    text);
            require(!image.name->contains(u'/') && !image.name->contains(u'\\'), "a name with a folder",
                    text);
            // Neither of these holds a slash, so the check above lets them through, yet as a path
            // they mean a folder.
            require(*image.name != u"."_s && *image.name != u".."_s, "a name of dots", text);
            // The equality works both ways: a copy must have a source node, and any other action
            // reaching this line must have none.
            require((image.action == PlannedImageAction::copy) == image.node.has_value(),
                    "a copy without node", text);
        }
    }
    return 0;
}
