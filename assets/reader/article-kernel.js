/*
 * The reader page's script. It draws one article that the app has filled into article.html,
 * speaks to the app through `appBridge.postMessage` (one JSON text per message) and answers the
 * app's `window.*` calls.
 *
 * Anchors (stored with every highlight; changing this definition moves stored highlights):
 *  - The blocks of a page are the elements p, h1-h6, li, blockquote, pre, td and th inside the
 *    article body (#article-body), numbered from 0 in the document order of their start tags.
 *    A block inside another block (a p inside an li) is a block of its own, and its text belongs
 *    to the outer block as well.
 *  - A block's text is the concatenation of all text nodes inside it in document order (what
 *    textContent gives, entities decoded), leaving out the elements this script adds.
 *  - A position {block, offset} is an index into its block's text in UTF-16 code units; a
 *    highlight's end position is exclusive. A selection's ends are reported in the innermost block
 *    that holds them; an end that lies in no block is not sent (the app reads block -1).
 *  - prefix and suffix are up to 48 characters of the body's text just before and just after the
 *    passage, white space runs written as one space.
 *  - A highlight is drawn at its positions when both exist and the text between them equals its
 *    quote (white space runs compared as one space). Otherwise the quote is looked for in the
 *    text of the whole body; among several places the one whose surroundings best match prefix
 *    and suffix wins (the first on a tie). Found nowhere, it is not drawn and stays stored.
 *
 * Messages to the app: ready, log, jsError, scrollDelta, progress, tap, selection, selectionRect,
 * highlightClicked, noteCardTapped, searchState, imageTap, openAiOutline, translateTap,
 * titleLongPress, openOriginal, recapture.
 * Calls from the app: loadArticle, applyOptions, addHighlight, removeHighlight, setHighlightNotes,
 * setArticleNotes, flashNoteMark, readerEcho.show, clearSelection, requestSelectionRect,
 * startHandleDrag, updateHandleDrag, endHandleDrag, scrollToPercent, scrollToImage,
 * highlightAndScrollToQuery, readerSearch.set/move/clear/refresh, swapArticle.
 */
(function () {
  'use strict';

  var BLOCK_SELECTOR = 'p, h1, h2, h3, h4, h5, h6, li, blockquote, pre, td, th';
  var CONTEXT_LENGTH = 48;
  var SEARCH_CAP = 500;
  var UI_ATTRIBUTE = 'data-orlo-ui';
  var HIGHLIGHT_TYPES = ['straight', 'wavy', 'marker'];
  var HIGHLIGHT_COLORS = ['red', 'yellow', 'green', 'blue', 'purple'];
  var FONT_STACKS = {
    system: '-apple-system, "Noto Sans CJK SC", "Source Han Sans SC", "PingFang SC", system-ui, sans-serif',
    serif: '"LumoraSerif", "Noto Serif CJK SC", "Source Han Serif SC", "Songti SC", serif',
    kai: '"LumoraKai", "LXGW WenKai", "Kaiti SC", "KaiTi", serif'
  };
  var FONT_FILES = { serif: 'source_han_serif.woff2', kai: 'lxgw_wenkai.woff2' };

  var state = {
    loaded: false,
    options: {},
    highlights: new Map(),
    articleNotes: [],
    blocks: null,
    fonts: {},
    // The title of an article taken in place, told to the app once the article shows.
    pendingTitle: null
  };

  // ---------------------------------------------------------------- messages

  function post(type, fields) {
    var message = Object.assign({ type: type }, fields || {});
    var text = JSON.stringify(message);
    if (window.appBridge && typeof window.appBridge.postMessage === 'function') {
      window.appBridge.postMessage(text);
    } else {
      console.log(text);
    }
  }

  function log(message) {
    post('log', { tag: 'ArticleJS', message: String(message) });
  }

  window.addEventListener('error', function (event) {
    post('jsError', { message: String(event.message || 'error'), line: event.lineno || 0, col: event.colno || 0 });
  });
  window.addEventListener('unhandledrejection', function (event) {
    var reason = event.reason;
    post('jsError', { reason: String((reason && reason.stack) || reason), line: 0, col: 0 });
  });

  // ---------------------------------------------------------------- text model

  function articleBody() {
    return document.getElementById('article-body');
  }

  function isUi(node) {
    var element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
    return !!(element && element.closest('[' + UI_ATTRIBUTE + ']'));
  }

  // The text nodes under `root` in document order, without those of the elements this script adds.
  function textNodesOf(root) {
    var nodes = [];
    if (!root) return nodes;
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
      acceptNode: function (node) {
        if (node.nodeType === Node.TEXT_NODE) return NodeFilter.FILTER_ACCEPT;
        return node.hasAttribute(UI_ATTRIBUTE) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_SKIP;
      }
    });
    for (var node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
    return nodes;
  }

  function blocks() {
    if (!state.blocks) {
      var body = articleBody();
      state.blocks = body
        ? Array.prototype.filter.call(body.querySelectorAll(BLOCK_SELECTOR), function (el) { return !isUi(el); })
        : [];
    }
    return state.blocks;
  }

  function forgetBlocks() {
    state.blocks = null;
  }

  // The text node and offset at `offset` of a block's text, or null past its end.
  function pointInBlock(block, offset) {
    if (!block || typeof offset !== 'number' || offset < 0) return null;
    var nodes = textNodesOf(block);
    var passed = 0;
    for (var i = 0; i < nodes.length; i++) {
      var length = nodes[i].data.length;
      if (offset <= passed + length) return { node: nodes[i], offset: offset - passed };
      passed += length;
    }
    return offset === 0 ? { node: block, offset: 0 } : null;
  }

  // The text of a range, without the elements this script adds.
  function rangeText(range) {
    var root = range.commonAncestorContainer;
    if (root.nodeType === Node.TEXT_NODE) return root.data.slice(range.startOffset, range.endOffset);
    var text = '';
    textNodesOf(root).forEach(function (node) {
      if (!range.intersectsNode(node)) return;
      var start = node === range.startContainer ? range.startOffset : 0;
      var end = node === range.endContainer ? range.endOffset : node.data.length;
      if (end > start) text += node.data.slice(start, end);
    });
    return text;
  }

  // {block, offset} of a boundary point, in the innermost block that holds it; null outside blocks.
  function positionOf(container, offset) {
    var element = container.nodeType === Node.ELEMENT_NODE ? container : container.parentElement;
    var block = element && element.closest(BLOCK_SELECTOR);
    var body = articleBody();
    if (!block || !body || !body.contains(block) || isUi(block)) return null;
    var index = blocks().indexOf(block);
    if (index < 0) return null;
    var before = document.createRange();
    before.selectNodeContents(block);
    before.setEnd(container, offset);
    return { block: index, offset: rangeText(before).length };
  }

  function collapseSpaces(text) {
    return String(text || '').replace(/\s+/g, ' ');
  }

  function sameText(a, b) {
    return collapseSpaces(a).trim() === collapseSpaces(b).trim();
  }

  // The whole body as one text, with the way back from an index to its text node.
  function bodyText() {
    var nodes = textNodesOf(articleBody());
    var starts = [];
    var text = '';
    nodes.forEach(function (node) {
      starts.push(text.length);
      text += node.data;
    });
    return { text: text, nodes: nodes, starts: starts };
  }

  function pointAtIndex(model, index, preferNext) {
    var lo = 0;
    var hi = model.nodes.length - 1;
    if (hi < 0) return null;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (model.starts[mid] <= index) lo = mid;
      else hi = mid - 1;
    }
    var node = model.nodes[lo];
    var offset = index - model.starts[lo];
    if (preferNext && offset === node.data.length && lo + 1 < model.nodes.length) {
      return { node: model.nodes[lo + 1], offset: 0 };
    }
    return { node: node, offset: Math.min(offset, node.data.length) };
  }

  function rangeOfIndexes(model, start, end) {
    var from = pointAtIndex(model, start, true);
    var to = pointAtIndex(model, end, false);
    if (!from || !to) return null;
    var range = document.createRange();
    range.setStart(from.node, from.offset);
    range.setEnd(to.node, to.offset);
    return range.collapsed ? null : range;
  }

  // The text with white space runs as one space, and for each of its characters the index it came from.
  function collapsedWithMap(text) {
    var out = '';
    var map = [];
    var inSpace = false;
    for (var i = 0; i < text.length; i++) {
      var space = /\s/.test(text[i]);
      if (space && inSpace) continue;
      inSpace = space;
      out += space ? ' ' : text[i];
      map.push(i);
    }
    return { text: out, map: map };
  }

  function commonSuffixLength(a, b) {
    var n = 0;
    while (n < a.length && n < b.length && a[a.length - 1 - n] === b[b.length - 1 - n]) n++;
    return n;
  }

  function commonPrefixLength(a, b) {
    var n = 0;
    while (n < a.length && n < b.length && a[n] === b[n]) n++;
    return n;
  }

  // The body range that holds `quote`, the place whose surroundings match prefix and suffix best.
  function findQuote(quote, prefix, suffix) {
    var needle = collapseSpaces(quote).trim();
    if (!needle) return null;
    var model = bodyText();
    var collapsed = collapsedWithMap(model.text);
    var wantBefore = collapseSpaces(prefix).replace(/ $/, '');
    var wantAfter = collapseSpaces(suffix).replace(/^ /, '');
    var best = -1;
    var bestScore = -1;
    for (var at = collapsed.text.indexOf(needle); at >= 0; at = collapsed.text.indexOf(needle, at + 1)) {
      var before = collapsed.text.slice(Math.max(0, at - wantBefore.length - 1), at).replace(/ $/, '');
      var after = collapsed.text.slice(at + needle.length, at + needle.length + wantAfter.length + 1).replace(/^ /, '');
      var score = commonSuffixLength(before, wantBefore) + commonPrefixLength(after, wantAfter);
      if (score > bestScore) {
        best = at;
        bestScore = score;
      }
    }
    if (best < 0) return null;
    var start = collapsed.map[best];
    var end = collapsed.map[best + needle.length - 1] + 1;
    return rangeOfIndexes(model, start, end);
  }

  function rangeOfPositions(startPos, endPos) {
    if (!startPos || !endPos) return null;
    var list = blocks();
    var from = pointInBlock(list[startPos.block], startPos.offset);
    var to = pointInBlock(list[endPos.block], endPos.offset);
    if (!from || !to) return null;
    var range = document.createRange();
    range.setStart(from.node, from.offset);
    range.setEnd(to.node, to.offset);
    return range.collapsed ? null : range;
  }

  function textBefore(container, offset) {
    var range = document.createRange();
    range.selectNodeContents(articleBody());
    range.setEnd(container, offset);
    return collapseSpaces(tailOf(range, CONTEXT_LENGTH * 2)).slice(-CONTEXT_LENGTH);
  }

  function textAfter(container, offset) {
    var range = document.createRange();
    range.selectNodeContents(articleBody());
    range.setStart(container, offset);
    return collapseSpaces(headOf(range, CONTEXT_LENGTH * 2)).slice(0, CONTEXT_LENGTH);
  }

  // At most `count` characters from the end of a range's text, reading only the nodes it needs.
  function tailOf(range, count) {
    var nodes = textNodesOf(range.commonAncestorContainer).filter(function (n) { return range.intersectsNode(n); });
    var text = '';
    for (var i = nodes.length - 1; i >= 0 && text.length < count; i--) {
      var node = nodes[i];
      var start = node === range.startContainer ? range.startOffset : 0;
      var end = node === range.endContainer ? range.endOffset : node.data.length;
      text = node.data.slice(start, end) + text;
    }
    return text.slice(-count);
  }

  function headOf(range, count) {
    var nodes = textNodesOf(range.commonAncestorContainer).filter(function (n) { return range.intersectsNode(n); });
    var text = '';
    for (var i = 0; i < nodes.length && text.length < count; i++) {
      var node = nodes[i];
      var start = node === range.startContainer ? range.startOffset : 0;
      var end = node === range.endContainer ? range.endOffset : node.data.length;
      text += node.data.slice(start, end);
    }
    return text.slice(0, count);
  }

  // ---------------------------------------------------------------- marks

  // White space between blocks stays unwrapped where a span would not belong (lists, tables).
  var CONTAINERS = /^(ARTICLE|SECTION|DIV|UL|OL|TABLE|THEAD|TBODY|TFOOT|TR)$/;

  // Wraps every text piece of the range in an element made by `make`; returns them in order.
  function wrapRange(range, make) {
    var root = range.commonAncestorContainer;
    var nodes = root.nodeType === Node.TEXT_NODE ? [root] : textNodesOf(root);
    var pieces = [];
    nodes.forEach(function (node) {
      if (!range.intersectsNode(node)) return;
      var start = node === range.startContainer ? range.startOffset : 0;
      var end = node === range.endContainer ? range.endOffset : node.data.length;
      if (end <= start) return;
      var piece = node.data.slice(start, end);
      if (!/\S/.test(piece) && CONTAINERS.test(node.parentNode.nodeName)) return;
      pieces.push({ node: node, start: start, end: end });
    });
    return pieces.map(function (piece) {
      var node = piece.node;
      if (piece.end < node.data.length) node.splitText(piece.end);
      if (piece.start > 0) node = node.splitText(piece.start);
      var wrapper = make();
      node.parentNode.insertBefore(wrapper, node);
      wrapper.appendChild(node);
      return wrapper;
    });
  }

  function unwrap(element) {
    var parent = element.parentNode;
    if (!parent) return;
    while (element.firstChild) parent.insertBefore(element.firstChild, element);
    parent.removeChild(element);
    parent.normalize();
  }

  function attributeSelector(name, value) {
    return '[' + name + '="' + CSS.escape(String(value)) + '"]';
  }

  // ---------------------------------------------------------------- options

  function hexToRgb(hex, fallback) {
    var match = /^#?([0-9a-f]{6})$/i.exec(String(hex || ''));
    if (!match) return fallback;
    var value = parseInt(match[1], 16);
    return [(value >> 16) & 255, (value >> 8) & 255, value & 255].join(', ');
  }

  function loadFace(family, url) {
    if (!url || state.fonts[family] === url || typeof FontFace !== 'function') return;
    state.fonts[family] = url;
    var face = new FontFace(family, 'url("' + String(url).replace(/["\\]/g, encodeURIComponent) + '")');
    document.fonts.add(face);
    face.load().then(keepRestoredPlace, function () { log('font not loaded: ' + family); });
  }

  function fontStackFor(options) {
    var family = options.fontFamily;
    var base = options.fontsBaseUri ? String(options.fontsBaseUri) : '';
    if ((family === 'serif' || family === 'kai') && base) {
      loadFace(family === 'serif' ? 'LumoraSerif' : 'LumoraKai', base + FONT_FILES[family]);
    }
    if (family === 'custom' && options.customFontUrl) {
      loadFace('LumoraCustom', options.customFontUrl);
      return '"LumoraCustom", ' + FONT_STACKS.system;
    }
    return FONT_STACKS[family] || FONT_STACKS.system;
  }

  function number(value, fallback) {
    return typeof value === 'number' && isFinite(value) ? value : fallback;
  }

  function applyOptions(options) {
    options = options || {};
    var wasVisible = !!state.options.notesVisible;
    state.options = options;
    var root = document.documentElement;
    var dark = options.isDark === true;
    var background = /^#[0-9a-f]{6}$/i.test(options.background || '') ? options.background : '#FFFFFF';
    var color = /^#[0-9a-f]{6}$/i.test(options.color || '') ? options.color : '#171717';
    var accent = dark ? '#E06C5A' : '#C33E2B';
    var style = root.style;
    style.setProperty('--orlo-bg', background);
    style.setProperty('--orlo-fg', color);
    style.setProperty('--orlo-fg-rgb', hexToRgb(color, '23, 23, 23'));
    style.setProperty('--orlo-accent', accent);
    style.setProperty('--orlo-accent-rgb', hexToRgb(accent, '195, 62, 43'));
    style.setProperty('--orlo-font-size', number(options.fontSize, 18) + 'px');
    style.setProperty('--orlo-line-height', String(number(options.lineHeight, 1.8)));
    style.setProperty('--orlo-padding', number(options.pagePadding, 24) + 'px');
    style.setProperty('--orlo-top', Math.max(0, number(options.topInset, 0)) + 'px');
    style.setProperty('--orlo-bottom', Math.max(0, number(options.bottomInset, 0)) + 'px');
    style.setProperty('--orlo-font', fontStackFor(options));
    style.background = background;
    if (document.body) document.body.style.background = background;
    root.classList.toggle('orlo-dark', dark);
    if (wasVisible !== !!options.notesVisible) renderHighlightCards();
    keepRestoredPlace();
  }

  // ---------------------------------------------------------------- highlights

  function highlightFrom(args, previous) {
    var notes = previous ? previous.notes : [];
    return {
      id: String(args.id),
      type: HIGHLIGHT_TYPES.indexOf(args.type) >= 0 ? args.type : 'straight',
      color: HIGHLIGHT_COLORS.indexOf(args.color) >= 0 ? args.color : 'red',
      origin: args.origin === 'query' ? 'query' : 'manual',
      text: String(args.text || ''),
      note: typeof args.note === 'string' ? args.note : null,
      notes: Array.isArray(args.notes) ? args.notes : notes,
      prefix: String(args.prefix || ''),
      suffix: String(args.suffix || ''),
      startPos: args.startPos || null,
      endPos: args.endPos || null
    };
  }

  function marksOf(id) {
    return Array.prototype.slice.call(document.querySelectorAll('span.orlo-hl' + attributeSelector('data-hl-id', id)));
  }

  function eraseMarks(id) {
    marksOf(id).forEach(unwrap);
  }

  function locate(highlight) {
    var range = rangeOfPositions(highlight.startPos, highlight.endPos);
    if (range && sameText(rangeText(range), highlight.text)) return range;
    return findQuote(highlight.text, highlight.prefix, highlight.suffix);
  }

  function drawHighlight(highlight) {
    var range = locate(highlight);
    highlight.drawn = false;
    if (!range) return false;
    var marks = wrapRange(range, function () {
      var span = document.createElement('span');
      span.className = 'orlo-hl orlo-hl-' + highlight.type + ' orlo-c-' + highlight.color +
        (highlight.origin === 'query' ? ' orlo-query' : '');
      span.setAttribute('data-hl-id', highlight.id);
      return span;
    });
    if (!marks.length) return false;
    marks[marks.length - 1].classList.add('orlo-hl-end');
    highlight.drawn = true;
    refreshNoteMark(highlight);
    return true;
  }

  function hasNotes(highlight) {
    return (highlight.notes && highlight.notes.length > 0) || !!highlight.note;
  }

  function refreshNoteMark(highlight) {
    var marks = marksOf(highlight.id);
    var end = marks[marks.length - 1];
    if (end) end.classList.toggle('orlo-has-note', hasNotes(highlight));
  }

  function addHighlight(id, type, color, startPos, endPos, note, text, prefix, suffix, origin) {
    if (id === undefined || id === null || id === '') return;
    var previous = state.highlights.get(String(id));
    var highlight = highlightFrom({
      id: id, type: type, color: color, startPos: startPos, endPos: endPos, note: note,
      text: text, prefix: prefix, suffix: suffix, origin: origin
    }, previous);
    eraseMarks(highlight.id);
    state.highlights.set(highlight.id, highlight);
    drawHighlight(highlight);
    renderHighlightCards();
  }

  function removeHighlight(id) {
    eraseMarks(String(id));
    state.highlights.delete(String(id));
    renderHighlightCards();
  }

  function setHighlightNotes(id, notes) {
    var highlight = state.highlights.get(String(id));
    if (!highlight) return;
    highlight.notes = Array.isArray(notes) ? notes : [];
    var last = highlight.notes[highlight.notes.length - 1];
    highlight.note = last && typeof last.content === 'string' ? last.content : null;
    refreshNoteMark(highlight);
    renderHighlightCards();
  }

  function flashNoteMark(id) {
    var marks = marksOf(String(id));
    var end = marks[marks.length - 1];
    if (!end) return;
    end.classList.remove('orlo-flash');
    void end.offsetWidth; // restarts the animation
    end.classList.add('orlo-flash');
    setTimeout(function () { end.classList.remove('orlo-flash'); }, 1700);
  }

  // ---------------------------------------------------------------- notes

  var ALLOWED_TAGS = /^(P|BR|EM|STRONG|B|I|DEL|S|CODE|PRE|BLOCKQUOTE|UL|OL|LI|A|H1|H2|H3|H4|H5|H6|HR|SPAN|TABLE|THEAD|TBODY|TR|TH|TD)$/;

  // A note's HTML as inert nodes: only plain text elements, links only to http(s).
  function sanitizedNoteHtml(html) {
    var template = document.createElement('template');
    template.innerHTML = String(html || '');
    var walker = document.createTreeWalker(template.content, NodeFilter.SHOW_ELEMENT);
    var doomed = [];
    for (var el = walker.nextNode(); el; el = walker.nextNode()) {
      if (!ALLOWED_TAGS.test(el.nodeName)) {
        doomed.push(el);
        continue;
      }
      Array.prototype.slice.call(el.attributes).forEach(function (attribute) {
        var keep = el.nodeName === 'A' && attribute.name === 'href' && /^https?:\/\//i.test(attribute.value);
        if (!keep) el.removeAttribute(attribute.name);
      });
    }
    doomed.forEach(function (el) {
      if (/^(SCRIPT|STYLE|IFRAME|OBJECT|EMBED|TEMPLATE|IMG|SVG|MATH)$/i.test(el.nodeName)) el.remove();
      else if (el.parentNode) unwrap(el);
    });
    return template.content;
  }

  function element(tag, className, text) {
    var el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  function actionButton(zone, label) {
    var button = element('span', 'orlo-note-action', label);
    button.setAttribute('data-orlo-zone', zone);
    button.setAttribute('role', 'button');
    return button;
  }

  function noteItem(note) {
    var item = element('div', 'orlo-note-item');
    item.setAttribute('data-note-id', String(note.id || ''));
    var content = element('div', 'orlo-note-content');
    content.appendChild(sanitizedNoteHtml(note.contentHtml));
    var meta = element('div', 'orlo-note-meta');
    meta.appendChild(element('span', 'orlo-note-time', String(note.timeText || '')));
    var actions = element('span', 'orlo-note-actions');
    actions.appendChild(actionButton('copy', '复制'));
    actions.appendChild(actionButton('edit', '编辑'));
    actions.appendChild(actionButton('delete', '删除'));
    meta.appendChild(actions);
    item.appendChild(content);
    item.appendChild(meta);
    return item;
  }

  // The body's direct child that holds a node: cards go after it, outside every block.
  function topLevelOf(node) {
    var body = articleBody();
    var current = node;
    while (current && current.parentNode !== body) current = current.parentNode;
    return current;
  }

  function renderHighlightCards() {
    var body = articleBody();
    if (!body) return;
    Array.prototype.forEach.call(body.querySelectorAll('.orlo-note-card[data-kind="highlight"]'), function (card) {
      card.remove();
    });
    if (!state.options.notesVisible) return;
    var afterTop = new Map();
    state.highlights.forEach(function (highlight) {
      if (!highlight.drawn || !highlight.notes || !highlight.notes.length) return;
      var marks = marksOf(highlight.id);
      var top = marks.length ? topLevelOf(marks[marks.length - 1]) : null;
      if (!top) return;
      var card = element('div', 'orlo-note-card orlo-c-' + highlight.color);
      card.setAttribute(UI_ATTRIBUTE, '');
      card.setAttribute('data-kind', 'highlight');
      card.setAttribute('data-hl-id', highlight.id);
      card.setAttribute('data-orlo-zone', 'body');
      card.appendChild(element('div', 'orlo-note-quote', highlight.text));
      highlight.notes.forEach(function (note) { card.appendChild(noteItem(note)); });
      var anchor = afterTop.get(top) || top;
      anchor.parentNode.insertBefore(card, anchor.nextSibling);
      afterTop.set(top, card);
    });
  }

  function setArticleNotes(notes) {
    state.articleNotes = Array.isArray(notes) ? notes : [];
    var section = document.getElementById('orlo-article-notes');
    if (!section) return;
    section.textContent = '';
    if (state.articleNotes.length) {
      var head = element('div', 'orlo-notes-head');
      head.setAttribute('data-orlo-zone', 'body');
      head.appendChild(element('span', 'orlo-notes-title', '读后记'));
      head.appendChild(element('span', 'orlo-notes-count', String(state.articleNotes.length)));
      section.appendChild(head);
      state.articleNotes.forEach(function (note) {
        var card = element('div', 'orlo-note-card orlo-article-note');
        card.setAttribute('data-orlo-zone', 'body');
        card.appendChild(noteItem(note));
        section.appendChild(card);
      });
    }
    var add = element('div', 'orlo-notes-add', state.articleNotes.length ? '再写一条读后记' : '写读后记');
    add.setAttribute('data-orlo-zone', 'add');
    add.setAttribute('role', 'button');
    section.appendChild(add);
  }

  // ---------------------------------------------------------------- echo

  var echo = { element: null, timer: 0 };

  function showEcho(id, startPos, endPos, prefix, text, suffix, note) {
    hideEcho(true);
    var marks = marksOf(String(id));
    var anchor = marks.length ? marks[marks.length - 1] : null;
    if (!anchor) {
      var range = rangeOfPositions(startPos, endPos) || findQuote(text, prefix, suffix);
      anchor = range;
    }
    var card = element('div', 'orlo-echo');
    card.setAttribute(UI_ATTRIBUTE, '');
    card.setAttribute('data-kind', 'highlight');
    card.setAttribute('data-hl-id', String(id));
    card.setAttribute('data-orlo-zone', 'body');
    card.appendChild(element('div', 'orlo-echo-quote', String(text || '')));
    card.appendChild(element('div', 'orlo-echo-note', String(note || '')));
    document.body.appendChild(card);
    placeEcho(card, anchor);
    echo.element = card;
    requestAnimationFrame(function () { card.classList.add('orlo-echo-shown'); });
    echo.timer = setTimeout(function () { hideEcho(false); }, 3200);
  }

  function placeEcho(card, anchor) {
    var rect = anchor ? anchor.getBoundingClientRect() : null;
    var height = card.offsetHeight;
    var bottomLimit = window.innerHeight - number(state.options.bottomInset, 0) - 16;
    var top;
    if (rect && rect.bottom > 0 && rect.top < window.innerHeight) {
      top = rect.bottom + 12;
      if (top + height > bottomLimit) top = Math.max(16, rect.top - height - 12);
    } else {
      top = bottomLimit - height - 64;
    }
    card.style.top = Math.max(16, top) + 'px';
  }

  function hideEcho(immediately) {
    clearTimeout(echo.timer);
    var card = echo.element;
    echo.element = null;
    if (!card) return;
    if (immediately) {
      card.remove();
      return;
    }
    card.classList.remove('orlo-echo-shown');
    setTimeout(function () { card.remove(); }, 260);
  }

  // ---------------------------------------------------------------- selection

  var selection = { range: null, posted: '', dragging: null, pointerDown: false, timer: 0 };

  function bodyRange() {
    var range = document.createRange();
    range.selectNodeContents(articleBody());
    return range;
  }

  // The page's selection limited to the body and trimmed of white space; null when there is none.
  function liveSelectionRange() {
    var native = window.getSelection();
    if (!native || native.rangeCount === 0 || native.isCollapsed || !articleBody()) return null;
    var range = native.getRangeAt(0).cloneRange();
    var body = bodyRange();
    if (range.compareBoundaryPoints(Range.END_TO_START, body) >= 0) return null;
    if (range.compareBoundaryPoints(Range.START_TO_END, body) <= 0) return null;
    if (range.compareBoundaryPoints(Range.START_TO_START, body) < 0) range.setStart(body.startContainer, body.startOffset);
    if (range.compareBoundaryPoints(Range.END_TO_END, body) > 0) range.setEnd(body.endContainer, body.endOffset);
    if (isUi(range.startContainer) || isUi(range.endContainer)) return null;
    return trimRange(range);
  }

  function trimRange(range) {
    var text = rangeText(range);
    var lead = text.length - text.replace(/^\s+/, '').length;
    var trail = text.length - text.replace(/\s+$/, '').length;
    if (lead + trail >= text.length) return null;
    var pieces = [];
    var root = range.commonAncestorContainer;
    (root.nodeType === Node.TEXT_NODE ? [root] : textNodesOf(root)).forEach(function (node) {
      if (!range.intersectsNode(node)) return;
      var start = node === range.startContainer ? range.startOffset : 0;
      var end = node === range.endContainer ? range.endOffset : node.data.length;
      if (end > start) pieces.push({ node: node, start: start, end: end });
    });
    var from = pointOfPieces(pieces, lead, true);
    var to = pointOfPieces(pieces, text.length - trail, false);
    var trimmed = document.createRange();
    trimmed.setStart(from.node, from.offset);
    trimmed.setEnd(to.node, to.offset);
    return trimmed;
  }

  function pointOfPieces(pieces, index, preferNext) {
    var passed = 0;
    for (var i = 0; i < pieces.length; i++) {
      var length = pieces[i].end - pieces[i].start;
      if (index < passed + length || (index === passed + length && !preferNext)) {
        return { node: pieces[i].node, offset: pieces[i].start + index - passed };
      }
      passed += length;
    }
    var last = pieces[pieces.length - 1];
    return { node: last.node, offset: last.end };
  }

  function lineRects(range) {
    return Array.prototype.filter.call(range.getClientRects(), function (r) { return r.width > 0 && r.height > 0; });
  }

  function rectJson(rect) {
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
  }

  function handlePoints(range) {
    var rects = lineRects(range);
    if (!rects.length) return {};
    var first = rects[0];
    var last = rects[rects.length - 1];
    return {
      startPoint: { x: first.left, y: first.bottom, lineHeight: first.height },
      endPoint: { x: last.right, y: last.bottom, lineHeight: last.height }
    };
  }

  function postSelection(range, force) {
    var text = rangeText(range);
    var startPos = positionOf(range.startContainer, range.startOffset);
    var endPos = positionOf(range.endContainer, range.endOffset);
    var key = JSON.stringify([text, startPos, endPos]);
    if (!force && key === selection.posted) return;
    selection.posted = key;
    selection.range = range.cloneRange();
    var message = Object.assign({
      text: text,
      rect: rectJson(range.getBoundingClientRect()),
      prefix: textBefore(range.startContainer, range.startOffset),
      suffix: textAfter(range.endContainer, range.endOffset)
    }, handlePoints(range));
    if (startPos) message.startPos = startPos;
    if (endPos) message.endPos = endPos;
    post('selection', message);
  }

  function reportSelectionSoon(delay) {
    clearTimeout(selection.timer);
    selection.timer = setTimeout(function () {
      if (selection.pointerDown || selection.dragging) return;
      var range = liveSelectionRange();
      if (range) postSelection(range, false);
    }, delay);
  }

  // The selection the app knows about: the page's own, or the last one reported while its text is there.
  function knownSelectionRange() {
    var live = liveSelectionRange();
    if (live) return live;
    var last = selection.range;
    if (!last || last.collapsed || !last.startContainer.isConnected || !last.endContainer.isConnected) return null;
    return last;
  }

  function clearSelection() {
    var native = window.getSelection();
    if (native) native.removeAllRanges();
    selection.posted = '';
    clearTimeout(selection.timer);
  }

  function requestSelectionRect() {
    var range = knownSelectionRange();
    if (!range) {
      post('selectionRect', { exists: false, visible: false });
      return;
    }
    var rect = range.getBoundingClientRect();
    var visible = rect.bottom > 0 && rect.top < window.innerHeight && (rect.width > 0 || rect.height > 0);
    post('selectionRect', Object.assign({ exists: true, visible: visible, rect: rectJson(rect) }, handlePoints(range)));
  }

  function caretAt(x, y) {
    var caret = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
    if (!caret || !articleBody().contains(caret.startContainer) || isUi(caret.startContainer)) return null;
    return caret;
  }

  function startHandleDrag(handle) {
    var range = knownSelectionRange();
    if (!range) return;
    var keepEnd = handle !== 'end';
    selection.dragging = {
      fixedNode: keepEnd ? range.endContainer : range.startContainer,
      fixedOffset: keepEnd ? range.endOffset : range.startOffset,
      range: range.cloneRange()
    };
  }

  function updateHandleDrag(x, y) {
    var drag = selection.dragging;
    var caret = drag && caretAt(Number(x), Number(y));
    if (!caret) return;
    var range = document.createRange();
    var order = caret.comparePoint(drag.fixedNode, drag.fixedOffset);
    if (order >= 0) {
      range.setStart(caret.startContainer, caret.startOffset);
      range.setEnd(drag.fixedNode, drag.fixedOffset);
    } else {
      range.setStart(drag.fixedNode, drag.fixedOffset);
      range.setEnd(caret.startContainer, caret.startOffset);
    }
    if (range.collapsed) return;
    drag.range = range;
    var native = window.getSelection();
    native.removeAllRanges();
    native.addRange(range.cloneRange());
  }

  function endHandleDrag(x, y) {
    var drag = selection.dragging;
    if (!drag) return;
    updateHandleDrag(x, y);
    selection.dragging = null;
    var range = trimRange(drag.range);
    if (range) postSelection(range, true);
  }

  // ---------------------------------------------------------------- search

  var search = { query: '', groups: [], current: -1, truncated: false };

  // Lower case that keeps every index where it was.
  function foldCase(text) {
    var out = '';
    for (var i = 0; i < text.length; i++) {
      var lower = text[i].toLowerCase();
      out += lower.length === 1 ? lower : text[i];
    }
    return out;
  }

  function clearSearchMarks() {
    Array.prototype.forEach.call(document.querySelectorAll('span.orlo-search'), unwrap);
    search.groups = [];
    search.current = -1;
    search.truncated = false;
  }

  function markMatches(query) {
    clearSearchMarks();
    var needle = foldCase(String(query || '').trim());
    if (!needle) return;
    var model = bodyText();
    var haystack = foldCase(model.text);
    var found = [];
    for (var at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
      if (found.length >= SEARCH_CAP) {
        search.truncated = true;
        break;
      }
      found.push(at);
    }
    // From the last match backwards, so splitting text nodes never moves a match still to come.
    var groups = [];
    for (var i = found.length - 1; i >= 0; i--) {
      var range = rangeOfIndexes(model, found[i], found[i] + needle.length);
      groups[i] = range ? wrapRange(range, function () { return element('span', 'orlo-search'); }) : [];
    }
    search.groups = groups.filter(function (group) { return group.length > 0; });
  }

  function firstGroupInView() {
    for (var i = 0; i < search.groups.length; i++) {
      if (search.groups[i][0].getBoundingClientRect().bottom > 0) return i;
    }
    return 0;
  }

  function focusSearchGroup(index, scroll) {
    document.querySelectorAll('span.orlo-search-current').forEach(function (el) {
      el.classList.remove('orlo-search-current');
    });
    search.current = index;
    var group = search.groups[index];
    if (!group) return;
    group.forEach(function (el) { el.classList.add('orlo-search-current'); });
    if (scroll) {
      var rect = group[0].getBoundingClientRect();
      var top = number(state.options.topInset, 0) + 64;
      var bottom = window.innerHeight - number(state.options.bottomInset, 0) - 80;
      if (rect.top < top || rect.bottom > bottom) group[0].scrollIntoView({ block: 'center' });
    }
  }

  function reportSearch() {
    var total = search.groups.length;
    post('searchState', { total: total, current: total ? search.current + 1 : 0, truncated: search.truncated });
  }

  var readerSearch = {
    set: function (query) {
      search.query = String(query === undefined || query === null ? '' : query);
      markMatches(search.query);
      if (search.groups.length) focusSearchGroup(firstGroupInView(), true);
      reportSearch();
    },
    move: function (step) {
      var total = search.groups.length;
      if (total) focusSearchGroup((search.current + (step < 0 ? -1 : 1) + total) % total, true);
      reportSearch();
    },
    clear: function () {
      clearSearchMarks();
      search.query = '';
    },
    refresh: function () {
      if (!search.query) return;
      var current = search.current;
      markMatches(search.query);
      if (search.groups.length) focusSearchGroup(Math.min(Math.max(current, 0), search.groups.length - 1), true);
      reportSearch();
    }
  };

  function highlightAndScrollToQuery(query) {
    search.query = '';
    markMatches(query);
    if (search.groups.length) focusSearchGroup(0, true);
  }

  // ---------------------------------------------------------------- scrolling and progress

  var scroll = { lastY: 0, timer: 0, progressTimer: 0, lastPercent: -1, restoring: false, target: 0, restoreTimer: 0 };

  function maxScroll() {
    var root = document.scrollingElement || document.documentElement;
    return Math.max(0, root.scrollHeight - window.innerHeight);
  }

  function currentPercent() {
    var max = maxScroll();
    if (max <= 0) return 1;
    return Math.min(1, Math.max(0, window.scrollY / max));
  }

  function onScroll() {
    if (!state.loaded) return;
    if (scroll.restoring) {
      scroll.lastY = window.scrollY;
      return;
    }
    if (!scroll.timer) scroll.timer = setTimeout(reportScroll, 48);
  }

  function reportScroll() {
    scroll.timer = 0;
    var y = window.scrollY;
    var delta = y - scroll.lastY;
    scroll.lastY = y;
    if (delta !== 0) post('scrollDelta', { delta: delta, scrollY: y });
    clearTimeout(scroll.progressTimer);
    scroll.progressTimer = setTimeout(reportProgress, 120);
  }

  function reportProgress() {
    var percent = Math.round(currentPercent() * 10000) / 10000;
    if (percent === scroll.lastPercent) return;
    scroll.lastPercent = percent;
    post('progress', { percent: percent });
  }

  function scrollToPercent(percent) {
    var p = Math.min(1, Math.max(0, number(Number(percent), 0)));
    window.scrollTo(0, p * maxScroll());
  }

  // Opens at the stored place and keeps it there while late images and fonts change the height,
  // until the reader moves the page.
  function restoreTo(percent) {
    scroll.target = Math.min(1, Math.max(0, number(percent, 0)));
    if (scroll.target <= 0) {
      scroll.lastY = window.scrollY;
      return;
    }
    scroll.restoring = true;
    keepRestoredPlace();
    scheduleRestoreEnd(1200);
  }

  function keepRestoredPlace() {
    if (!scroll.restoring) return;
    window.scrollTo(0, scroll.target * maxScroll());
    scroll.lastY = window.scrollY;
  }

  function scheduleRestoreEnd(delay) {
    clearTimeout(scroll.restoreTimer);
    scroll.restoreTimer = setTimeout(endRestore, delay);
  }

  function endRestore() {
    if (!scroll.restoring) return;
    scroll.restoring = false;
    clearTimeout(scroll.restoreTimer);
    scroll.lastY = window.scrollY;
  }

  ['wheel', 'touchstart', 'keydown', 'mousedown'].forEach(function (name) {
    window.addEventListener(name, endRestore, { passive: true, capture: true });
  });
  window.addEventListener('scroll', onScroll, { passive: true });

  // ---------------------------------------------------------------- images

  function pageImages() {
    var page = document.getElementById('orlo-page') || document.body;
    return Array.prototype.filter.call(page.querySelectorAll('img'), function (img) { return !isUi(img); });
  }

  // The address as the article wrote it (before an in-place swap made it absolute).
  function sourceOf(img) {
    return img.getAttribute('data-orlo-src') || img.getAttribute('src') || '';
  }

  function sameSource(a, b) {
    if (a === b) return true;
    try {
      return decodeURI(a) === decodeURI(b);
    } catch (e) {
      return false;
    }
  }

  function scrollToImage(src) {
    var wanted = String(src || '');
    var target = pageImages().filter(function (img) { return sameSource(sourceOf(img), wanted); })[0];
    if (!target) return;
    var slide = target.closest('.gallery-slide');
    if (slide) {
      var track = slide.parentNode;
      track.scrollTo({ left: slide.offsetLeft - track.offsetLeft, behavior: 'auto' });
      document.getElementById('gallery').scrollIntoView({ block: 'start' });
      return;
    }
    target.scrollIntoView({ block: 'center' });
  }

  function tapImage(img) {
    var images = pageImages();
    post('imageTap', {
      src: sourceOf(img),
      images: images.map(sourceOf),
      index: images.indexOf(img)
    });
  }

  function watchImages() {
    document.addEventListener('error', function (event) {
      var target = event.target;
      if (target && target.tagName === 'IMG') target.classList.add('orlo-img-missing');
    }, true);
    // Those refused before this script ran have already reported their error.
    pageImages().forEach(function (img) {
      if (img.complete && img.naturalWidth === 0 && img.getAttribute('src')) img.classList.add('orlo-img-missing');
    });
    document.addEventListener('load', function (event) {
      if (event.target && event.target.tagName === 'IMG') keepRestoredPlace();
    }, true);
  }

  function setUpGallery() {
    var gallery = document.getElementById('gallery');
    if (!gallery) return;
    var track = gallery.querySelector('.gallery-track');
    var badge = gallery.querySelector('.gallery-badge');
    if (!track || !badge) return;
    var count = track.querySelectorAll('.gallery-slide').length;
    track.addEventListener('scroll', function () {
      var index = Math.round(track.scrollLeft / Math.max(1, track.clientWidth));
      badge.textContent = Math.min(count, index + 1) + '/' + count;
    }, { passive: true });
  }

  // ---------------------------------------------------------------- taps

  var press = { timer: 0, x: 0, y: 0, fired: false };

  function setUpTitlePress() {
    document.addEventListener('pointerdown', function (event) {
      press.fired = false;
      if (!event.target.closest || !event.target.closest('.byline-title')) return;
      press.x = event.clientX;
      press.y = event.clientY;
      press.timer = setTimeout(function () {
        press.fired = true;
        post('titleLongPress');
      }, 550);
    });
    document.addEventListener('pointermove', function (event) {
      if (Math.abs(event.clientX - press.x) > 8 || Math.abs(event.clientY - press.y) > 8) clearTimeout(press.timer);
    });
    ['pointerup', 'pointercancel'].forEach(function (name) {
      document.addEventListener(name, function () { clearTimeout(press.timer); });
    });
  }

  // The note is the one tapped, or the card's only one.
  function noteCardTap(zoneElement, target) {
    var holder = zoneElement.closest('[data-kind]');
    var items = zoneElement.querySelectorAll('[data-note-id]');
    var item = target.closest('[data-note-id]') || (items.length === 1 ? items[0] : null);
    var card = zoneElement.closest('[data-hl-id]');
    var message = {
      kind: holder ? holder.getAttribute('data-kind') : 'highlight',
      zone: zoneElement.getAttribute('data-orlo-zone') || 'body'
    };
    if (card) message.highlightId = card.getAttribute('data-hl-id');
    if (item) message.noteId = item.getAttribute('data-note-id');
    hideEcho(false);
    post('noteCardTapped', message);
  }

  function followLink(link, event) {
    var href = link.getAttribute('href') || '';
    if (href.charAt(0) === '#') {
      event.preventDefault();
      var name = href.slice(1);
      try {
        name = decodeURIComponent(name);
      } catch (e) {}
      var target = document.getElementById(name) || document.getElementsByName(name)[0];
      if (target) target.scrollIntoView({ block: 'start' });
      return;
    }
    // http(s) links are handed to the system browser by the app; nothing else leaves the page.
    if (!/^https?:\/\//i.test(href)) event.preventDefault();
  }

  function onClick(event) {
    if (press.fired) {
      press.fired = false;
      event.preventDefault();
      return;
    }
    var target = event.target;
    if (!target || !target.closest) return;
    var zone = target.closest('[data-orlo-zone]');
    var link = target.closest('a[href]');
    if (zone && zone.getAttribute('data-orlo-zone') !== 'body') return noteCardTap(zone, target);
    if (link) return followLink(link, event);
    if (zone) return noteCardTap(zone, target);
    if (target.closest('#orlo-byline-ai-btn')) return post('openAiOutline');
    if (target.closest('#orlo-byline-translate-btn')) return post('translateTap');
    if (target.closest('#footer-original-link')) return post('openOriginal');
    if (target.closest('#footer-recapture')) return post('recapture');
    var native = window.getSelection();
    if (native && !native.isCollapsed) return; // the end of a selection, not a tap
    var img = target.closest('img');
    if (img && !isUi(img)) return tapImage(img);
    var mark = target.closest('span.orlo-hl');
    if (mark) return post('highlightClicked', { id: mark.getAttribute('data-hl-id') || '' });
    post('tap', { action: 'toggleChrome' });
  }

  function setUpPointer() {
    document.addEventListener('click', onClick);
    document.addEventListener('mousedown', function () { selection.pointerDown = true; });
    document.addEventListener('mouseup', function () {
      selection.pointerDown = false;
      reportSelectionSoon(10);
    });
    document.addEventListener('keyup', function () { reportSelectionSoon(300); });
    document.addEventListener('selectionchange', function () { reportSelectionSoon(400); });
  }

  // ---------------------------------------------------------------- load

  // The open position the app wrote into the page, kept in an inert template so that no inline
  // script has to run.
  function readRestorePercent() {
    var holder = document.getElementById('orlo-restore');
    var text = holder && holder.content ? holder.content.textContent : '';
    var match = /__restorePercent\s*=\s*([-+0-9.eE]+)/.exec(text || '');
    var value = match ? Number(match[1]) : 0;
    return isFinite(value) ? value : 0;
  }

  function prepareBody() {
    var body = articleBody();
    if (!body) return;
    Array.prototype.forEach.call(body.querySelectorAll('a[target]'), function (a) { a.removeAttribute('target'); });
    Array.prototype.forEach.call(document.querySelectorAll('#orlo-page img'), function (img) {
      img.setAttribute('draggable', 'false');
      img.decoding = 'async';
    });
  }

  function resetHighlights() {
    state.highlights.forEach(function (highlight) { eraseMarks(highlight.id); });
    state.highlights.clear();
  }

  function loadArticle(unused, options, highlights, percent, notes) {
    var started = performance.now();
    applyOptions(options);
    clearSearchMarks();
    resetHighlights();
    forgetBlocks();
    var list = Array.isArray(highlights) ? highlights : [];
    var drawn = 0;
    list.forEach(function (data) {
      if (!data || data.id === undefined || data.id === null) return;
      var highlight = highlightFrom(data, null);
      state.highlights.set(highlight.id, highlight);
      if (drawHighlight(highlight)) drawn++;
    });
    renderHighlightCards();
    setArticleNotes(notes);
    state.loaded = true;
    document.documentElement.classList.add('orlo-ready');
    restoreTo(typeof percent === 'number' ? percent : window.__restorePercent);
    var summary = 'loadArticle: ' + blocks().length + ' blocks, ' + drawn + '/' + list.length +
      ' highlights drawn in ' + Math.round(performance.now() - started) + ' ms';
    // Behind the call's answer: the app shows the article on that answer, and each message ahead
    // of it in the app's queue (a log line, a new title) would hold it up.
    var title = state.pendingTitle;
    state.pendingTitle = null;
    setTimeout(function () {
      if (title !== null) document.title = title;
      log(summary);
    }, 50);
  }

  function installStyles() {
    var css = [
      '.orlo-hl { cursor: pointer; border-radius: 2px; text-decoration-skip-ink: none; }',
      '.orlo-c-red { --hl: #E05344; --hl-rgb: 224, 83, 68; }',
      '.orlo-c-purple { --hl: #9C77DC; --hl-rgb: 156, 119, 220; }',
      '.orlo-c-blue { --hl: #4A90E2; --hl-rgb: 74, 144, 226; }',
      '.orlo-c-green { --hl: #4EBA75; --hl-rgb: 78, 186, 117; }',
      '.orlo-c-yellow { --hl: #ECA542; --hl-rgb: 236, 165, 66; }',
      '.orlo-hl-straight { text-decoration: underline solid var(--hl) 2px; text-underline-offset: 0.26em; }',
      '.orlo-hl-wavy { text-decoration: underline wavy var(--hl) 1.5px; text-underline-offset: 0.24em; }',
      '.orlo-hl-marker { background: rgba(var(--hl-rgb), 0.26); box-decoration-break: clone; -webkit-box-decoration-break: clone; }',
      'html.orlo-dark .orlo-hl-marker { background: rgba(var(--hl-rgb), 0.34); }',
      '.orlo-hl.orlo-query { text-decoration: underline dotted #B388FF 2px; text-underline-offset: 0.26em; background: none; }',
      '.orlo-hl-end.orlo-has-note::after { content: ""; display: inline-block; width: 0.52em; height: 0.52em;',
      '  margin: 0 0.12em 0 0.18em; vertical-align: 0.42em; border-radius: 50% 50% 50% 2px; background: var(--hl); }',
      '.orlo-hl-end.orlo-query.orlo-has-note::after { background: #B388FF; }',
      '.orlo-hl-end.orlo-flash::after { animation: orlo-flash 0.8s ease-in-out 2; }',
      '@keyframes orlo-flash { 0%, 100% { transform: scale(1); } 50% { transform: scale(1.9); } }',
      '.orlo-search { background: rgba(236, 165, 66, 0.32); border-radius: 2px; }',
      '.orlo-search-current { background: rgba(236, 165, 66, 0.78); box-shadow: 0 0 0 1px rgba(236, 165, 66, 0.9); }',
      '.orlo-note-card { margin: -0.35em 0 1.3em; padding: 0.75em 0.95em; border-radius: 10px; cursor: pointer;',
      '  background: rgba(var(--orlo-fg-rgb), 0.04); font-size: 0.84em; line-height: 1.7; text-align: left; }',
      '.orlo-note-card[data-kind="highlight"] { border-left: 3px solid var(--hl); }',
      '.orlo-note-quote { color: rgba(var(--orlo-fg-rgb), 0.5); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; margin-bottom: 0.35em; }',
      '.orlo-note-item + .orlo-note-item { margin-top: 0.7em; padding-top: 0.7em; border-top: 1px solid rgba(var(--orlo-fg-rgb), 0.07); }',
      '.orlo-note-content > :first-child { margin-top: 0; }',
      '.orlo-note-content > :last-child { margin-bottom: 0; }',
      '.orlo-note-content p { margin: 0 0 0.5em; }',
      '.orlo-note-meta { display: flex; justify-content: space-between; align-items: center; margin-top: 0.4em;',
      '  font-size: 0.86em; color: rgba(var(--orlo-fg-rgb), 0.45); }',
      '.orlo-note-actions { display: flex; gap: 1.1em; }',
      '.orlo-note-action { cursor: pointer; user-select: none; }',
      '.orlo-note-action:hover { color: var(--orlo-accent); }',
      '.orlo-article-notes { margin-top: 3em; }',
      '.orlo-notes-head { display: flex; align-items: baseline; gap: 0.5em; margin-bottom: 0.8em; cursor: pointer;',
      '  font-size: 0.8em; letter-spacing: 0.12em; color: rgba(var(--orlo-fg-rgb), 0.55); }',
      '.orlo-notes-head::before { content: ""; width: 1.4em; height: 1px; background: rgba(var(--orlo-fg-rgb), 0.25); align-self: center; }',
      '.orlo-notes-count { letter-spacing: 0; color: var(--orlo-accent); }',
      '.orlo-article-note { margin: 0 0 0.8em; }',
      '.orlo-notes-add { margin-top: 1em; padding: 0.7em; border: 1px dashed rgba(var(--orlo-fg-rgb), 0.18); border-radius: 10px;',
      '  text-align: center; font-size: 0.8em; color: rgba(var(--orlo-fg-rgb), 0.5); cursor: pointer; user-select: none; }',
      '.orlo-notes-add:hover { color: var(--orlo-accent); border-color: rgba(var(--orlo-accent-rgb), 0.45); }',
      '.orlo-echo { position: fixed; left: 50%; z-index: 10; box-sizing: border-box; width: min(520px, calc(100vw - 32px));',
      '  padding: 12px 16px; border-radius: 14px; background: rgba(24, 24, 24, 0.94); color: #FFFFFF; cursor: pointer;',
      '  font-size: 14px; line-height: 1.6; text-align: left; box-shadow: 0 10px 30px rgba(0, 0, 0, 0.22);',
      '  opacity: 0; transform: translate(-50%, 6px); transition: opacity 0.22s ease, transform 0.22s ease; }',
      'html.orlo-dark .orlo-echo { background: rgba(52, 52, 52, 0.96); }',
      '.orlo-echo.orlo-echo-shown { opacity: 1; transform: translate(-50%, 0); }',
      '.orlo-echo-quote { color: rgba(255, 255, 255, 0.6); font-size: 12px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }',
      '.orlo-echo-note { margin-top: 4px; display: -webkit-box; -webkit-line-clamp: 3; -webkit-box-orient: vertical; overflow: hidden; }'
    ].join('\n');
    var style = document.createElement('style');
    style.textContent = css;
    document.head.appendChild(style);
  }

  // ---------------------------------------------------------------- the next article in place

  // Relative addresses of the next article's page point into its own folder: this document stays
  // where the first article was loaded from.
  function absoluteIn(folderUrl, value) {
    try {
      return new URL(value, folderUrl).href;
    } catch (e) {
      return value;
    }
  }

  function rebaseSources(page, folderUrl) {
    Array.prototype.forEach.call(page.querySelectorAll('img[src]'), function (img) {
      var src = img.getAttribute('src');
      img.setAttribute('data-orlo-src', src);
      img.setAttribute('src', absoluteIn(folderUrl, src));
    });
    Array.prototype.forEach.call(page.querySelectorAll('[srcset]'), function (el) {
      var rebased = el.getAttribute('srcset').split(',').map(function (candidate) {
        var parts = candidate.trim().split(/\s+/);
        if (parts[0]) parts[0] = absoluteIn(folderUrl, parts[0]);
        return parts.join(' ');
      });
      el.setAttribute('srcset', rebased.join(', '));
    });
  }

  // Forgets everything of the article shown so far; nothing it scheduled may reach the next one.
  function forgetArticle() {
    hideEcho(true);
    clearSelection();
    selection.range = null;
    selection.dragging = null;
    selection.pointerDown = false;
    clearSearchMarks();
    search.query = '';
    state.highlights.clear();
    state.articleNotes = [];
    forgetBlocks();
    state.loaded = false;
    clearTimeout(scroll.timer);
    clearTimeout(scroll.progressTimer);
    clearTimeout(scroll.restoreTimer);
    scroll.timer = 0;
    scroll.restoring = false;
    scroll.lastPercent = -1;
    clearTimeout(press.timer);
    press.fired = false;
  }

  // Takes the next article's filled page (the text of its render.html) in place of the one shown:
  // the document, its script and its fonts stay. The article waits hidden for loadArticle.
  function swapArticle(html, folderUrl) {
    var next = new DOMParser().parseFromString(String(html), 'text/html');
    var page = next.getElementById('orlo-page');
    if (!page) throw new Error('swapArticle: the page has no #orlo-page');
    var restore = next.getElementById('orlo-restore');
    rebaseSources(page, String(folderUrl));
    forgetArticle();
    document.documentElement.classList.remove('orlo-ready');
    document.getElementById('orlo-page').replaceWith(document.adoptNode(page));
    var oldRestore = document.getElementById('orlo-restore');
    if (oldRestore) oldRestore.replaceWith(restore ? document.adoptNode(restore) : document.createElement('template'));
    state.pendingTitle = next.title;
    window.scrollTo(0, 0);
    scroll.lastY = 0;
    window.__restorePercent = readRestorePercent();
    setUpGallery();
    prepareBody();
  }

  // ---------------------------------------------------------------- the app's calls

  window.loadArticle = loadArticle;
  window.applyOptions = function (options) {
    applyOptions(options);
  };
  window.addHighlight = addHighlight;
  window.removeHighlight = removeHighlight;
  window.setHighlightNotes = setHighlightNotes;
  window.setArticleNotes = setArticleNotes;
  window.flashNoteMark = flashNoteMark;
  window.readerEcho = { show: showEcho, hide: function () { hideEcho(false); } };
  window.clearSelection = clearSelection;
  window.requestSelectionRect = requestSelectionRect;
  window.startHandleDrag = startHandleDrag;
  window.updateHandleDrag = updateHandleDrag;
  window.endHandleDrag = endHandleDrag;
  window.scrollToPercent = scrollToPercent;
  window.scrollToImage = scrollToImage;
  window.highlightAndScrollToQuery = highlightAndScrollToQuery;
  window.readerSearch = readerSearch;
  window.swapArticle = swapArticle;

  window.__restorePercent = readRestorePercent();
  installStyles();
  watchImages();
  setUpGallery();
  setUpTitlePress();
  setUpPointer();
  prepareBody();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(keepRestoredPlace);
  post('ready');
})();
