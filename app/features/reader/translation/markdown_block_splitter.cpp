/*
 * Cuts Markdown into blocks in one pass over its lines and marks which of them are to be
 * translated. Lines gather in a buffer that a blank line, a closing fence or the end of the text
 * turns into a block; inside a fence blank lines are kept. The buffered lines are views into the
 * caller's text until a block copies them.
 */
#include "app/features/reader/translation/markdown_block_splitter.h"

#include "app/features/reader/translation/markdown_text.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kFence = u"```"_s;

bool isFenceLine(QStringView line)
{
    return trimLeadingMarkdownWhiteSpace(line).startsWith(kFence);
}

bool isBlank(QStringView line)
{
    return trimMarkdownWhiteSpace(line).isEmpty();
}

QString joinLines(const QList<QStringView>& lines)
{
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += lines[i];
    }
    return text;
}

} // namespace

QList<MarkdownBlock> MarkdownBlockSplitter::split(QStringView markdown)
{
    QList<MarkdownBlock> blocks;
    QList<QStringView> buffer;
    bool inFence = false;

    // Trailing blank lines can be in the buffer only when a fence is never closed, since blank
    // lines outside a fence are not buffered.
    const auto flush = [&] {
        while (!buffer.isEmpty() && isBlank(buffer.last()))
            buffer.removeLast();
        if (buffer.isEmpty())
            return;
        blocks.append(MarkdownBlock{joinLines(buffer), isTranslatable(buffer)});
        buffer.clear();
    };

    for (const QStringView line : markdown.tokenize(u'\n')) {
        // For "a", "```", "", "b", "```", "c" the first five lines form one block and "c" the
        // next.
        if (isFenceLine(line)) {
            buffer.append(line);
            if (inFence)
                flush();
            inFence = !inFence;
        } else if (inFence) {
            buffer.append(line);
        } else if (isBlank(line)) {
            flush();
        } else {
            buffer.append(line);
        }
    }
    flush();
    return blocks;
}

bool MarkdownBlockSplitter::isTranslatable(const QList<QStringView>& lines)
{
    static const QRegularExpression thematicBreak(uR"(\A(?:-{3,}|\*{3,}|_{3,})\z)"_s);
    static const QRegularExpression image(uR"(!\[[^\]]*\]\([^)]*\))"_s);

    if (lines.isEmpty() || isFenceLine(lines.first()))
        return false;
    const QString joined = joinLines(lines);
    const QStringView trimmed = trimMarkdownWhiteSpace(joined);
    if (trimmed.isEmpty())
        return false;
    if (thematicBreak.match(trimmed).hasMatch())
        return false;
    if (trimmed.startsWith(u'<'))
        return false;
    // Images are removed only for this test: a block with an image and some words is still
    // translatable, one with images alone is not.
    QString withoutImages = trimmed.toString();
    withoutImages.remove(image);
    return !trimMarkdownWhiteSpace(withoutImages).isEmpty();
}
