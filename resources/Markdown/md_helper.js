// Renders a chapter of the guide book and highlights the search text in it.
// The application calls md_helper.load_content_file(name) and
// highlight_md.search(text); the page reports through the message handlers.
(function () {
  'use strict';

  function post(name, body) {
    try {
      window.webkit.messageHandlers[name].postMessage(body);
    } catch (e) {
      // No application to tell (the page opened on its own).
    }
  }

  var md = window.markdownit({
    html: false,
    linkify: false,
    typographer: false,
    highlight: function (code, language) {
      if (language && window.hljs && hljs.getLanguage(language)) {
        try {
          return hljs.highlight(code, { language: language, ignoreIllegals: true }).value;
        } catch (e) {
          post('err', 'highlight ' + e);
        }
      }
      return '';
    }
  });

  var content = document.getElementById('content');
  var searchText = '';

  function render(name, text) {
    content.innerHTML = md.render(text);
    content.setAttribute('data-file', name);
    window.scrollTo(0, 0);
    highlight(searchText);
    // Told once the rendered chapter has been drawn (the frame after next).
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        post('log', 'rendered ' + name);
      });
    });
  }

  window.md_helper = {
    load_content_file: function (name) {
      var request = new XMLHttpRequest();
      request.open('GET', 'content/' + encodeURIComponent(name), true);
      request.overrideMimeType('text/plain; charset=utf-8');
      request.onload = function () {
        if (request.status === 0 || request.status === 200) {
          render(name, request.responseText);
        } else {
          post('err', 'could not read ' + name + ' (' + request.status + ')');
        }
      };
      request.onerror = function () {
        post('err', 'could not read ' + name);
      };
      request.send();
      return true;
    }
  };

  function clearMarks() {
    var marks = content.querySelectorAll('mark.corvel-search');
    for (var i = 0; i < marks.length; i++) {
      var mark = marks[i];
      var parent = mark.parentNode;
      parent.replaceChild(document.createTextNode(mark.textContent), mark);
      parent.normalize();
    }
  }

  // Where `needle` occurs in `text`, ignoring case where lower-casing keeps
  // the lengths (so offsets still line up), else exactly.
  function occurrences(text, needle) {
    var haystack = text, wanted = needle;
    var lowerText = text.toLowerCase(), lowerNeedle = needle.toLowerCase();
    if (lowerText.length === text.length && lowerNeedle.length === needle.length) {
      haystack = lowerText;
      wanted = lowerNeedle;
    }
    var found = [];
    for (var at = haystack.indexOf(wanted); at !== -1; at = haystack.indexOf(wanted, at + wanted.length)) {
      found.push(at);
    }
    return found;
  }

  // Marks every literal occurrence through text nodes: the text is never
  // read as HTML or as a pattern.
  function highlight(text) {
    clearMarks();
    if (!text) {
      return 0;
    }
    var walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT, null);
    var nodes = [];
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      nodes.push(node);
    }
    var count = 0;
    nodes.forEach(function (node) {
      var positions = occurrences(node.data, text);
      for (var i = positions.length - 1; i >= 0; i--) {
        var match = node.splitText(positions[i]);
        match.splitText(text.length);
        var mark = document.createElement('mark');
        mark.className = 'corvel-search';
        match.parentNode.replaceChild(mark, match);
        mark.appendChild(match);
        count++;
      }
    });
    var first = content.querySelector('mark.corvel-search');
    if (first) {
      first.scrollIntoView({ block: 'center' });
    }
    return count;
  }

  window.highlight_md = {
    search: function (text) {
      searchText = typeof text === 'string' ? text : '';
      return highlight(searchText);
    }
  };

  post('msg', { doc_ready: true });
})();
