// Runs after the content extractor and the Markdown converter, in the same isolated script world:
// the page's own scripts cannot see or replace anything defined here. The source page's capture
// and the hidden page that reads a link being saved both call __captureExtract().

var __capture = (function () {
  var asText = function (value) {
    return value === undefined || value === null ? '' : String(value);
  };
  var squash = function (text) {
    return asText(text).replace(/\s+/g, ' ').trim();
  };
  // Letters and digits only, so that "标题 | 站名" and "标题" compare by their words.
  var bare = function (text) {
    return asText(text).replace(/[\s\p{P}\p{S}]+/gu, '').toLowerCase();
  };

  // The web engine's Chromium predates the selector :has(), which the extractor uses in a few
  // places; without it the extractor gives up and hands back the whole page. Where the engine
  // refuses such a selector, it is answered here: the selector without its :has() and :not(:has())
  // parts, filtered by whether the element holds a match of their inner selectors. Only this
  // script world's prototypes change, never the page's.
  var splitTopLevel = function (text, separator) {
    var parts = [];
    var depth = 0;
    var start = 0;
    for (var i = 0; i < text.length; i++) {
      var c = text[i];
      if (c === '(' || c === '[')
        depth++;
      else if (c === ')' || c === ']')
        depth--;
      else if (c === separator && depth === 0) {
        parts.push(text.slice(start, i));
        start = i + 1;
      }
    }
    parts.push(text.slice(start));
    return parts;
  };
  // ":has(" or ":not(:has(" at `at`: the inner selector, whether negated, and where it ends.
  var hasClauseAt = function (text, at) {
    var negated = text.startsWith(':not(:has(', at);
    var open = at + (negated ? ':not(:has('.length : ':has('.length);
    var depth = 1;
    for (var i = open; i < text.length; i++) {
      if (text[i] === '(')
        depth++;
      else if (text[i] === ')' && --depth === 0)
        return { inner: text.slice(open, i), negated: negated, end: i + (negated ? 2 : 1) };
    }
    return null;
  };
  var parseHasSelector = function (part) {
    var base = '';
    var conditions = [];
    for (var i = 0; i < part.length;) {
      if (part.startsWith(':has(', i) || part.startsWith(':not(:has(', i)) {
        var clause = hasClauseAt(part, i);
        if (!clause)
          throw new SyntaxError('unbalanced :has() in ' + part);
        conditions.push(clause);
        i = clause.end;
      } else {
        base += part[i++];
      }
    }
    base = base.trim();
    return { base: base && !/[\s>+~]$/.test(base) ? base : (base + '*').trim(), conditions: conditions };
  };
  var native = {
    elementAll: Element.prototype.querySelectorAll,
    elementOne: Element.prototype.querySelector,
    documentAll: Document.prototype.querySelectorAll,
    documentOne: Document.prototype.querySelector,
    fragmentAll: DocumentFragment.prototype.querySelectorAll,
    fragmentOne: DocumentFragment.prototype.querySelector,
    matches: Element.prototype.matches
  };
  var holds = function (element, condition) {
    return !!native.elementAll.call(element, condition.inner).length !== condition.negated;
  };
  var matchesWithHas = function (element, selector) {
    return splitTopLevel(selector, ',').some(function (part) {
      var parsed = parseHasSelector(part.trim());
      return native.matches.call(element, parsed.base) && parsed.conditions.every(function (c) {
        return holds(element, c);
      });
    });
  };
  var allWithHas = function (root, all, selector) {
    var found = [];
    splitTopLevel(selector, ',').forEach(function (part) {
      var parsed = parseHasSelector(part.trim());
      Array.prototype.forEach.call(all.call(root, parsed.base), function (element) {
        if (found.indexOf(element) < 0 && parsed.conditions.every(function (c) {
          return holds(element, c);
        }))
          found.push(element);
      });
    });
    return found.sort(function (a, b) {
      return a === b ? 0 : a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
    });
  };
  var supportsHas = function () {
    try {
      document.querySelector(':has(*)');
      return true;
    } catch (error) {
      return false;
    }
  };
  var answerHasSelectors = function () {
    if (Element.prototype.__captureHas || supportsHas())
      return;
    var wrap = function (prototype, all, one) {
      prototype.querySelectorAll = function (selector) {
        try {
          return all.call(this, selector);
        } catch (error) {
          if (String(selector).indexOf(':has(') < 0)
            throw error;
          return allWithHas(this, all, String(selector));
        }
      };
      prototype.querySelector = function (selector) {
        try {
          return one.call(this, selector);
        } catch (error) {
          if (String(selector).indexOf(':has(') < 0)
            throw error;
          return allWithHas(this, all, String(selector))[0] || null;
        }
      };
    };
    wrap(Element.prototype, native.elementAll, native.elementOne);
    wrap(Document.prototype, native.documentAll, native.documentOne);
    wrap(DocumentFragment.prototype, native.fragmentAll, native.fragmentOne);
    Element.prototype.matches = function (selector) {
      try {
        return native.matches.call(this, selector);
      } catch (error) {
        if (String(selector).indexOf(':has(') < 0)
          throw error;
        return matchesWithHas(this, String(selector));
      }
    };
    Element.prototype.closest = function (selector) {
      for (var element = this; element; element = element.parentElement) {
        if (element.matches(selector))
          return element;
      }
      return null;
    };
    Element.prototype.__captureHas = true;
  };

  var PLACEHOLDER = /(^data:)|((placeholder|blank|spacer|loading|lazy|grey|transparent|pixel)[\w-]*\.(gif|png|svg|jpe?g|webp))/i;
  var LAZY_SOURCES = ['data-lazy-src', 'data-src', 'data-original', 'data-actualsrc', 'data-url'];
  var LAZY_SRCSETS = ['data-lazy-srcset', 'data-srcset'];

  var isPlaceholder = function (address) {
    return !address || PLACEHOLDER.test(address.trim());
  };
  // The widest candidate of a srcset ("a.jpg 480w, b.jpg 1200w" or "a.jpg 1x, b.jpg 2x"); a
  // placeholder among them never wins.
  var largestOf = function (srcset) {
    var best = '';
    var bestSize = -1;
    asText(srcset).split(/,\s+/).forEach(function (entry) {
      var parts = entry.trim().split(/\s+/);
      if (isPlaceholder(parts[0]))
        return;
      var size = parts[1] ? parseFloat(parts[1]) : 1;
      if (size > bestSize) {
        bestSize = size;
        best = parts[0];
      }
    });
    return best;
  };
  var firstAttribute = function (element, names, read) {
    for (var k = 0; k < names.length; k++) {
      var found = read(asText(element.getAttribute(names[k])).trim());
      if (found)
        return found;
    }
    return '';
  };
  var plainAddress = function (value) {
    return isPlaceholder(value) ? '' : value;
  };
  // The srcset a <source> of a <picture> holds or will hold once its lazy loader runs.
  var sourceSrcset = function (source) {
    return firstAttribute(source, ['srcset'].concat(LAZY_SRCSETS), largestOf);
  };
  var pictureSource = function (img) {
    var picture = img.parentElement;
    if (!picture || picture.tagName !== 'PICTURE')
      return '';
    var sources = picture.querySelectorAll('source');
    for (var i = 0; i < sources.length; i++) {
      var found = sourceSrcset(sources[i]);
      if (found)
        return found;
    }
    return '';
  };
  // The image a <noscript> beside a lazy image holds (its content is text while scripts run).
  var noscriptImage = function (img) {
    var candidates = [img.nextElementSibling, img.parentElement && img.parentElement.nextElementSibling];
    for (var i = 0; i < candidates.length; i++) {
      var node = candidates[i];
      if (!node || node.tagName !== 'NOSCRIPT')
        continue;
      var holder = document.createElement('template');
      holder.innerHTML = node.textContent || node.innerHTML;
      var inner = holder.content.querySelector('img[src]');
      if (inner)
        return inner.getAttribute('src');
    }
    return '';
  };
  // The real address of an image whose src is missing or a placeholder, the widest candidate
  // first: its lazy srcset, its <picture>'s sources, its lazy src, its own srcset, then a
  // <noscript> copy.
  var lazyAddressOf = function (img) {
    return firstAttribute(img, LAZY_SRCSETS, largestOf) ||
      pictureSource(img) ||
      firstAttribute(img, LAZY_SOURCES, plainAddress) ||
      largestOf(img.getAttribute('srcset')) ||
      plainAddress(noscriptImage(img));
  };

  // Gives lazy images their real address, at its widest, so the extractor keeps them. Only images
  // without a usable address change, so the page a reader is looking at loses nothing: such an
  // image just loads now. Until it has, it measures as its placeholder (a pixel), which the
  // extractor would drop as an icon: it gets a provisional size for the extraction, which the
  // returned function takes back.
  var resolveLazyImages = function () {
    var sized = [];
    var sources = document.querySelectorAll('picture source');
    for (var s = 0; s < sources.length; s++) {
      var lazySet = firstAttribute(sources[s], LAZY_SRCSETS, function (value) { return value; });
      if (lazySet && !largestOf(sources[s].getAttribute('srcset')))
        sources[s].setAttribute('srcset', lazySet);
    }
    var images = document.querySelectorAll('img');
    for (var i = 0; i < images.length; i++) {
      var img = images[i];
      if (!isPlaceholder(img.getAttribute('src')))
        continue;
      var src = lazyAddressOf(img);
      if (!src)
        continue;
      img.setAttribute('src', new URL(src, location.href).href);
      // Its loader has nothing left to do, and the extractor would take a narrower lazy candidate.
      ['srcset'].concat(LAZY_SRCSETS, LAZY_SOURCES).forEach(function (name) {
        img.removeAttribute(name);
      });
      if (!img.hasAttribute('width') && !img.hasAttribute('height')) {
        img.setAttribute('width', '640');
        img.setAttribute('height', '400');
        sized.push(img);
      }
    }
    return function () {
      sized.forEach(function (img) {
        img.removeAttribute('width');
        img.removeAttribute('height');
      });
    };
  };

  var BOILERPLATE = [
    /©|\(c\)\s*\d{4}|版[权權]所有|all rights reserved|icp[备備]|icp[证證]|未[经經]授[权權]禁止[转轉][载載]/i,
    /^(分享到|分享给|分享：|share( this)?:)/i,
    /^(标签|关键词|tags?)\s*[:：]/i,
    /^(相关阅读|相关文章|延伸阅读|猜你喜欢|热门推荐|推荐阅读|related( posts| articles)?)\s*$/i,
    /^(上一篇|下一篇)/
  ];
  var linkShare = function (element) {
    var total = squash(element.textContent).length;
    if (!total)
      return 0;
    var linked = 0;
    var links = element.querySelectorAll('a');
    for (var i = 0; i < links.length; i++)
      linked += squash(links[i].textContent).length;
    return linked / total;
  };
  // A list whose every item is one link: a menu or a list of other articles.
  var isLinkList = function (list) {
    var items = list.children;
    if (items.length < 2)
      return false;
    for (var i = 0; i < items.length; i++) {
      var text = squash(items[i].textContent);
      if (!text || linkShare(items[i]) < 0.95)
        return false;
    }
    return true;
  };

  var CONSENT = '[id*="cookie" i], [class*="cookie" i], [id*="consent" i], [class*="consent" i], [id*="gdpr" i], [class*="gdpr" i]';
  // The texts of the page's cookie notices: short, and about cookies or privacy.
  var consentTexts = function () {
    var texts = [];
    var notices = document.querySelectorAll(CONSENT);
    for (var i = 0; i < notices.length; i++) {
      var text = bare(notices[i].textContent);
      if (text && text.length < 600 && /cookie|consent|隐私|同意/i.test(notices[i].textContent))
        texts.push(text);
    }
    return texts;
  };

  // The texts of the page's subscription boxes ("Enjoyed this? Get the next post in your inbox"):
  // the largest short block around an e-mail field. The extractor drops those named after a
  // newsletter itself; these often carry no such name.
  var EMAIL_FIELD = 'input[type="email"], input[name*="mail" i], input[placeholder*="mail" i], input[placeholder*="邮箱"]';
  var SHORT_BOX = 400;
  var subscriptionTexts = function () {
    var texts = [];
    var fields = document.querySelectorAll(EMAIL_FIELD);
    for (var i = 0; i < fields.length; i++) {
      var box = null;
      for (var up = fields[i].parentElement; up && up !== document.body; up = up.parentElement) {
        if (squash(up.textContent).length > SHORT_BOX)
          break;
        box = up;
      }
      var text = box ? bare(box.textContent) : '';
      if (text)
        texts.push(text);
    }
    return texts;
  };

  // Takes out of the extracted body what the extractor let through around the article: footers,
  // share and tag lines, link lists, cookie notices and subscription boxes, a heading that repeats
  // the title, headings left with nothing.
  var tidyBody = function (html, title) {
    var notices = consentTexts().concat(subscriptionTexts());
    var holder = document.createElement('template');
    holder.innerHTML = html;
    var root = holder.content;
    var blocks = root.querySelectorAll('p, div, section, aside, footer, nav, ul, ol, h2, h3, h4, h5, h6, span');
    for (var i = 0; i < blocks.length; i++) {
      var block = blocks[i];
      if (!block.isConnected && !root.contains(block))
        continue;
      if (block.querySelector('img, figure, pre, table, blockquote'))
        continue;
      var text = squash(block.textContent);
      if (block.tagName === 'UL' || block.tagName === 'OL') {
        if (isLinkList(block))
          block.remove();
        continue;
      }
      if (!text || text.length > 120)
        continue;
      var boiler = BOILERPLATE.some(function (pattern) {
        return pattern.test(text);
      }) || notices.some(function (notice) {
        return notice.indexOf(bare(text)) >= 0;
      });
      if (boiler || (text.length < 80 && linkShare(block) > 0.5 && /^(P|DIV|SECTION|ASIDE|NAV|FOOTER|SPAN)$/.test(block.tagName)))
        block.remove();
    }
    var first = root.querySelector('h1, h2, h3');
    if (first && bare(first.textContent) && bare(first.textContent) === bare(title))
      first.remove();
    var headings = root.querySelectorAll('h1, h2, h3, h4, h5, h6');
    for (var h = headings.length - 1; h >= 0; h--) {
      var next = headings[h].nextElementSibling;
      if (!next || /^H[1-6]$/.test(next.tagName))
        headings[h].remove();
    }
    var wrapper = document.createElement('div');
    wrapper.appendChild(root.cloneNode(true));
    return wrapper.innerHTML;
  };

  // The article's own heading when the page title is that heading with the site's name around it.
  var articleTitle = function (parsedTitle) {
    var pageTitle = squash(parsedTitle) || squash(document.title);
    var heading = document.querySelector('article h1, main h1, h1');
    var headingText = heading ? squash(heading.textContent) : '';
    if (headingText && (!pageTitle || bare(pageTitle).indexOf(bare(headingText)) >= 0))
      return headingText;
    return pageTitle;
  };

  var DATE = /(\d{4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})/;
  var pad = function (n) {
    return (n < 10 ? '0' : '') + n;
  };
  var dateIn = function (text) {
    var match = DATE.exec(asText(text));
    if (!match)
      return '';
    var month = parseInt(match[2], 10);
    var day = parseInt(match[3], 10);
    if (month < 1 || month > 12 || day < 1 || day > 31)
      return '';
    return match[1] + '-' + pad(month) + '-' + pad(day);
  };
  var BYLINE = '[class*="date" i], [class*="time" i], [class*="byline" i], [class*="meta" i], [class*="info" i], [id*="date" i], [id*="time" i], [class*="publish" i]';
  // A date the page shows near its title, for pages whose head names none.
  var visibleDate = function () {
    var stamp = document.querySelector('time[datetime], [itemprop="datePublished"]');
    if (stamp) {
      var found = dateIn(stamp.getAttribute('datetime') || stamp.getAttribute('content') || stamp.textContent);
      if (found)
        return found;
    }
    var candidates = document.querySelectorAll(BYLINE);
    for (var i = 0; i < candidates.length && i < 200; i++) {
      var text = squash(candidates[i].textContent);
      if (text.length <= 80 && dateIn(text))
        return dateIn(text);
    }
    return '';
  };
  var AUTHOR_LABEL = /(?:作者|文|撰文|记者|编者|by)\s*[:：]?\s*([^\s·|｜,，　/]{1,24})/i;
  var visibleAuthor = function () {
    var named = document.querySelector('[rel="author"], [itemprop="author"] [itemprop="name"], [itemprop="author"], .author, .byline');
    if (named) {
      var text = squash(named.textContent).replace(/^(作者|文|撰文|记者|by)\s*[:：]?\s*/i, '');
      if (text && text.length <= 24)
        return text;
    }
    var candidates = document.querySelectorAll(BYLINE);
    for (var i = 0; i < candidates.length && i < 200; i++) {
      var line = squash(candidates[i].textContent);
      var match = line.length <= 80 ? AUTHOR_LABEL.exec(line) : null;
      if (match)
        return match[1];
    }
    return '';
  };

  // What stands between the reader and the article on a page without one.
  var wallOf = function () {
    var text = squash(document.body ? document.body.innerText || document.body.textContent : '');
    if (document.querySelector('input[type="password"]') ||
        /登录后(阅读|查看|继续)|请先登录|登录后才能|sign in to (read|continue)|log in to (read|continue)|subscribe to (read|continue)/i.test(text))
      return 'login';
    if (consentTexts().length ||
        (/cookie/i.test(text) && /(同意|接受|accept|agree)/i.test(text)))
      return 'cookie';
    return '';
  };

  var converter = function () {
    var service = new TurndownService({
      headingStyle: 'atx',
      codeBlockStyle: 'fenced',
      bulletListMarker: '-',
      emDelimiter: '*'
    });
    // A caption stays under its picture, set apart from the text.
    service.addRule('figcaption', {
      filter: 'figcaption',
      replacement: function (content) {
        var caption = squash(content);
        return caption ? '\n\n*' + caption + '*\n\n' : '';
      }
    });
    return service;
  };

  // Whether the page is larger than `limit`: its HTML as it came when the engine knows that size,
  // else (while it still arrives, or when scripts built it) the text it holds, counted no further
  // than the limit.
  var pageExceeds = function (limit) {
    var entries = performance.getEntriesByType ? performance.getEntriesByType('navigation') : [];
    var entry = entries.length ? entries[0] : null;
    if (entry && Math.max(entry.decodedBodySize || 0, entry.encodedBodySize || 0) > limit)
      return true;
    if (!document.documentElement)
      return false;
    var walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_TEXT);
    var counted = 0;
    while (walker.nextNode()) {
      counted += walker.currentNode.length;
      if (counted > limit)
        return true;
    }
    return false;
  };

  return {
    asText: asText,
    // `limits`: {maxPageBytes, maxBodyCharacters}; a page or a body beyond them is refused as too
    // large, before the work of extracting it.
    extract: function (limits) {
      limits = limits || {};
      if (limits.maxPageBytes && pageExceeds(limits.maxPageBytes))
        return { ok: false, tooLarge: true };
      answerHasSelectors();
      var restoreSizes = resolveLazyImages();
      var parsed;
      try {
        parsed = new Defuddle(document, { url: location.href }).parse();
      } finally {
        restoreSizes();
      }
      var title = articleTitle(parsed.title);
      var content = asText(parsed.content);
      if (limits.maxPageBytes && content.length > limits.maxPageBytes)
        return { ok: false, tooLarge: true };
      var body = tidyBody(content, title);
      var markdown = converter().turndown(body).trim();
      if (limits.maxBodyCharacters && markdown.length > limits.maxBodyCharacters)
        return { ok: false, tooLarge: true };
      var visible = markdown.replace(/!\[[^\]]*\]\([^)]*\)/g, '').replace(/\[([^\]]*)\]\([^)]*\)/g, '').replace(/\s+/g, '');
      if (visible.length < 50)
        return { ok: false, wall: wallOf() };
      return {
        ok: true,
        title: title,
        author: squash(parsed.author) || visibleAuthor(),
        published: squash(parsed.published) || visibleDate(),
        markdown: markdown
      };
    }
  };
})();

function __captureExtract(limits) {
  try {
    return JSON.stringify(__capture.extract(limits));
  } catch (error) {
    return JSON.stringify({ ok: false, error: __capture.asText(error && error.message ? error.message : error) });
  }
}
