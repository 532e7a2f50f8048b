// Runs after the content extractor and the Markdown converter, in the same isolated script world:
// the page's own scripts cannot see or replace anything defined here.
function __captureExtract() {
  var asText = function (value) {
    return value === undefined || value === null ? '' : String(value);
  };
  try {
    var parsed = new Defuddle(document, { url: location.href }).parse();
    var converter = new TurndownService({
      headingStyle: 'atx',
      codeBlockStyle: 'fenced',
      bulletListMarker: '-',
      emDelimiter: '*'
    });
    var markdown = converter.turndown(asText(parsed.content));
    var title = asText(parsed.title).trim() || asText(document.title).trim();
    return JSON.stringify({
      ok: true,
      title: title,
      author: asText(parsed.author).trim(),
      published: asText(parsed.published).trim(),
      markdown: markdown.trim()
    });
  } catch (error) {
    return JSON.stringify({ ok: false, error: asText(error && error.message ? error.message : error) });
  }
}
