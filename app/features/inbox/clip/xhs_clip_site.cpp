/*
 * Recognises Xiaohongshu links, reads a note out of the loaded page and turns it into a Markdown
 * article. xhsClipSite ties the parts together: isXhsUrl picks the links, the probe script answers
 * with a status and the note's fields, and assembleXhsNote receives those fields once the status
 * is ready. Missing fields fall back to empty values, and a missing title to the text's first line
 * or a fixed one.
 */
#include "app/features/inbox/clip/xhs_clip_site.h"

#include "app/features/inbox/clip/clip_site_config.h"
#include "app/features/library/site_hosts.h"

#include <QUrl>

using namespace Qt::StringLiterals;

// Looks for the note in the page's initial state. Without a note map, the page's text and title
// tell a removed note from one still loading. The note is the one named by firstNoteId, or else
// the map's first entry; an empty one counts as unavailable only when the address contains "/404".
// An exception answers loading, so a half-built page is simply probed again.
const QString kXhsProbeScript = uR"js((function () {
  function answer(o) { return JSON.stringify(o); }
  try {
    if (location.pathname.indexOf('/login') === 0) return answer({status: 'login_wall'});
    var state = window.__INITIAL_STATE__;
    var map = state && state.note && state.note.noteDetailMap;
    if (!map) {
      var text = String((document.body && document.body.innerText) || '').slice(0, 300);
      var title = String(document.title || '');
      if (text.indexOf('暂时无法浏览') >= 0 || title.indexOf('不见了') >= 0 || title.indexOf('404') >= 0)
        return answer({status: 'unavailable', hint: title});
      return answer({status: 'loading'});
    }
    var id = state.note.firstNoteId;
    if (!id || !Object.prototype.hasOwnProperty.call(map, id)) {
      var keys = Object.keys(map);
      if (!keys.length) return answer({status: 'loading'});
      id = keys[0];
    }
    var note = map[id] && map[id].note;
    if (!note || !Object.keys(note).length)
      return answer(String(location.href).indexOf('/404') >= 0 ? {status: 'unavailable', hint: '404'}
                                                               : {status: 'loading'});
    var images = (note.imageList || []).map(function (image) {
      image = image || {};
      return {
        traceId: image.traceId || '',
        urlDefault: image.urlDefault || image.url_default || '',
        url: image.url || '',
        infoList: (image.infoList || []).map(function (info) { return (info && info.url) || ''; })
                                        .filter(function (u) { return !!u; })
      };
    });
    return answer({
      status: 'ready',
      title: note.title || '',
      desc: note.desc || '',
      type: note.type || 'normal',
      time: typeof note.time === 'number' ? note.time : 0,
      nickname: (note.user && note.user.nickname) || '',
      images: images
    });
  } catch (e) {
    return answer({status: 'loading', err: String(e).slice(0, 120)});
  }
})())js"_s;

namespace {

// A missing key or a value of another type gives an empty string.
QString xhsText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// The first line that is not blank, without its leading "#" marks; none without one.
std::optional<QString> xhsTitleFromText(const QString& text)
{
    for (const QString& line : text.split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QString title = line;
        qsizetype cut = 0;
        // Marks go first, then the spaces behind them: "## Trip notes" becomes "Trip notes".
        while (cut < title.size() && title[cut] == u'#')
            ++cut;
        while (cut < title.size() && title[cut].isSpace())
            ++cut;
        return clipTitleCut(title.mid(cut));
    }
    return std::nullopt;
}

} // namespace

bool isXhsUrl(const QString& url)
{
    const QUrl parsed(url.trimmed());
    const QString host = parsed.host().toLower();
    // A link without a scheme, such as "example.com/a", parses with an empty host and is refused
    // here.
    if (!parsed.isValid() || host.isEmpty())
        return false;
    for (QStringView known : site_hosts::kXiaohongshuHosts) {
        if (host == known)
            return true;
    }
    for (QStringView domain : site_hosts::kXiaohongshuDomains) {
        // The added dot accepts subdomains but not a longer name that merely ends in the domain.
        if (host.endsWith(u'.' + domain.toString()))
            return true;
    }
    return false;
}

// Takes one address per image, in page order: urlDefault, then url, then the first filled infoList
// entry, then one built from the trace id. Blank values fall through to the next source, and a
// repeated address keeps its first place only.
QStringList pickXhsImageUrls(const QJsonArray& images)
{
    QStringList urls;
    for (const QJsonValue& entry : images) {
        if (!entry.isObject())
            continue;
        const QJsonObject image = entry.toObject();
        QString url = xhsText(image, u"urlDefault"_s).trimmed();
        if (url.isEmpty())
            url = xhsText(image, u"url"_s).trimmed();
        if (url.isEmpty()) {
            for (const QJsonValue& info : image.value(u"infoList"_s).toArray()) {
                const QString candidate = info.toString().trimmed();
                if (!candidate.isEmpty()) {
                    url = candidate;
                    break;
                }
            }
        }
        // The last resort: trace id "abc" gives the image host's address followed by "/abc".
        if (url.isEmpty()) {
            const QString traceId = xhsText(image, u"traceId"_s).trimmed();
            if (!traceId.isEmpty())
                url = u"https://"_s + site_hosts::kXiaohongshuImageCdnHost.toString() + u'/' + traceId;
        }
        if (!url.isEmpty() && !urls.contains(url))
            urls.append(url);
    }
    return urls;
}

ParseResult assembleXhsNote(const QJsonObject& data)
{
    // The description serves twice: as the first paragraph, and as the source of a title when the
    // note has none. A title taken from it also stays in the text.
    const QString text = xhsText(data, u"desc"_s).trimmed();
    QString title = xhsText(data, u"title"_s).trimmed();
    if (title.isEmpty())
        title = xhsTitleFromText(text).value_or(u"小红书笔记"_s);

    const QStringList images = pickXhsImageUrls(data.value(u"images"_s).toArray());
    QStringList paragraphs;
    // Empty parts are left out so that the join leaves no blank gaps: a text and two images give
    // the text, then each image on its own line, with a blank line between them.
    if (!text.isEmpty())
        paragraphs.append(text);
    QStringList imageLines;
    for (const QString& url : images)
        imageLines.append(u"![]("_s + url + u')');
    if (!imageLines.isEmpty())
        paragraphs.append(imageLines.join(u"\n\n"_s));
    // Added only when there is an image, since the line says that the cover was saved.
    if (xhsText(data, u"type"_s) == u"video" && !images.isEmpty())
        paragraphs.append(u"▶ [视频笔记，仅存封面]"_s);

    // The script sends 0 when the page has no numeric time; that, like a missing value here,
    // leaves publishTime empty.
    const QJsonValue time = data.value(u"time"_s);
    ParseResult result;
    result.title = title;
    // Going through a variant also keeps a nickname that arrives as a number, which xhsText would
    // drop.
    result.author = data.value(u"nickname"_s).toVariant().toString();
    result.publishTime = formatXhsTime(time.isDouble() ? static_cast<qint64>(time.toDouble()) : 0);
    result.content = paragraphs.join(u"\n\n"_s).trimmed();
    result.source = u"xiaohongshu"_s;
    return result;
}

QString formatXhsTime(qint64 ms)
{
    return formatClipTime(ms);
}

ClipSiteConfig xhsClipSite()
{
    // sameSiteDomains stays unset, so after a sign-in only the article's exact host counts as
    // being back on the site. The timeout keeps its default of 25 s.
    ClipSiteConfig site;
    site.id = u"xiaohongshu"_s;
    site.matches = isXhsUrl;
    site.probeScript = kXhsProbeScript;
    site.assemble = assembleXhsNote;
    site.userAgent = kClipUserAgent;
    site.homeUrl = site_hosts::kXiaohongshuHomeUrl.toString();
    site.loginPanel = {u"登录小红书（仅需一次）"_s, kClipLoginHint};
    return site;
}
