// The editor page: one ACE editor whose documents, marks and appearance the
// host drives through the calls of `main`; it posts what happens back
// through window.webkit.messageHandlers (msg, log, err).
(function () {
  'use strict';

  function post(name, body) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers[name]) handlers[name].postMessage(body);
  }
  function decode(b64) {
    var binary = atob(b64);
    // ASCII bytes are their own text: a source file usually is, and copying
    // it byte by byte into an array costs more than the rest of a new session.
    if (!/[\x80-\xff]/.test(binary)) return binary;
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return new TextDecoder('utf-8').decode(bytes);
  }
  function encode(text) {
    var bytes = new TextEncoder().encode(text);
    var binary = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  // Every key press the page has handled: the host waits for the count to
  // reach the keys it let through before it takes the text (a save right
  // after typing must hold the last key). A key that types comes as a
  // keydown and then a keypress that carries its text, and a call from the
  // host can run between the two, so such a key counts once its keypress is
  // in, or at its keyup or the next keydown when the editor took the
  // keydown and no keypress follows.
  var keysSeen = 0;
  var keyTyping = false;
  function keyHandled() {
    if (keyTyping) {
      keyTyping = false;
      keysSeen++;
    }
  }
  function typesText(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    return event.key === 'Enter' || Array.from(event.key).length === 1;
  }
  window.addEventListener('keydown', function (event) {
    keyHandled();
    if (typesText(event)) keyTyping = true;
    else keysSeen++;
  }, true);
  window.addEventListener('keydown', function (event) {
    if (event.defaultPrevented) keyHandled();
  }, false);
  window.addEventListener('keypress', keyHandled, true);
  window.addEventListener('keyup', keyHandled, true);

  ace.config.set('basePath', 'src');
  // The editor is made at its size: a size set once it is made measures the
  // characters and lays the page out again, some 10 ms of every page load.
  ace.config.setDefaultValue('renderer', 'fontSize', 14);
  var Range = ace.require('ace/range').Range;
  var modelist = ace.require('ace/ext/modelist');
  // A file's mode is the first in the list that takes its name, and each
  // mode's pattern is compiled the first time it is tried: 141 come before
  // Python's, 1 to 2 ms of a new page's first file. Python's is tried first,
  // as no mode before it takes a name that Python's takes.
  var pythonMode = modelist.modesByName.python;
  function modeForPath(path) {
    if (pythonMode && pythonMode.supportsFile(path.split(/[\/\\]/).pop())) return pythonMode.mode;
    return modelist.getModeForPath(path).mode;
  }
  var editor = ace.edit('editor');
  editor.setOptions({
    enableBasicAutocompletion: true,
    enableLiveAutocompletion: false,
    showPrintMargin: false
  });
  editor.setReadOnly(true);

  var state = { debugMarker: null, debugRow: null, words: [], loading: false };

  // Language requests go to the host; completions come back by request id.
  var pendingCompletions = {};
  var nextRequest = 1;
  function languageEnabled() { return !!(state.intelligence && state.intelligence.enabled); }
  // The language path counts lines from zero and columns from zero in UTF-16
  // code units, as ACE's rows and columns do.
  function languageRequest(feature, extra) {
    var cursor = editor.getCursorPosition();
    var body = { feature: feature, line: cursor.row, column: cursor.column, content: encode(editor.getValue()) };
    Object.keys(extra || {}).forEach(function (k) { body[k] = extra[k]; });
    post('msg', { project_language_request: body });
  }
  var projectCompleter = {
    getCompletions: function (ed, session, pos, prefix, callback) {
      if (!languageEnabled()) { callback(null, []); return; }
      var id = 'completion-' + (nextRequest++);
      pendingCompletions[id] = callback;
      languageRequest('completion', { requestID: id });
    }
  };
  var hover = document.createElement('div');
  hover.id = 'corvel-hover';
  hover.style.cssText = 'position:absolute;z-index:20;display:none;max-width:520px;white-space:pre-wrap;' +
    'font:12px system-ui;padding:8px 10px;border-radius:6px;background:#1d2527;color:#e3e8e9;' +
    'border:1px solid rgba(255,255,255,.12);box-shadow:0 4px 14px rgba(0,0,0,.35)';
  document.body.appendChild(hover);
  function hideHover() { hover.style.display = 'none'; }
  editor.on('changeSelection', hideHover);
  editor.on('mousedown', hideHover);
  // Keys the project window binds to something else: the page lets them go,
  // so each does in the editor what the window's menus say (Ctrl-Q quits,
  // Ctrl-D duplicates, F2 goes to the next problem, Alt-Left goes back,
  // Ctrl-Alt-S shows or hides the sidebar…).
  // F1 was the command palette's, which keeps Ctrl-Shift-P. tst_webeditor
  // holds every page key against the window's.
  ['Ctrl-,', 'Ctrl-D', 'Ctrl-K', 'Ctrl-Shift-K', 'Ctrl-Shift-L', 'Ctrl-Alt-A', 'Ctrl-Alt-L', 'Ctrl-Alt-S', 'Alt-Left',
   'Alt-Right', 'F1', 'F2'].forEach(function (key) { editor.commands.bindKey(key, null); });
  // The window's menus run the page's commands by name (main.run_commandx),
  // with the editor command ids the native editor answers to as well.
  [
    { name: 'projectQuickDocumentation', key: 'F1', feature: 'hover' },
    { name: 'projectGoToDefinition', key: 'F12', feature: 'definition' },
    { name: 'projectFindReferences', key: 'Shift-F12', feature: 'references' }
  ].forEach(function (c) {
    // Questions only: a read-only page answers them too.
    editor.commands.addCommand({ name: c.name, bindKey: { win: c.key, mac: c.key }, readOnly: true,
      exec: function () { if (languageEnabled()) languageRequest(c.feature); } });
  });
  editor.commands.addCommand({ name: 'projectRenameSymbol', bindKey: { win: 'Shift-F6', mac: 'Shift-F6' },
    exec: function () {
      if (!languageEnabled()) return;
      var range = editor.session.getWordRange(editor.getCursorPosition().row, editor.getCursorPosition().column);
      var name = prompt('Rename symbol to:', editor.session.getTextRange(range));
      if (name) languageRequest('rename', { newName: name });
    } });
  // The menus' ids for what the editor has under names of its own.
  [
    ['selectNextOccurrence', function (ed) { ed.selectMore(1); }],
    ['selectAllOccurrences', function (ed) { ed.findAll(); }],
    ['toggleFold', function (ed) { ed.session.toggleFoldWidget(); }],
    ['unfoldAll', function (ed) { ed.session.unfold(); }]
  ].forEach(function (c) { editor.commands.addCommand({ name: c[0], exec: c[1], readOnly: true }); });

  // Extend Selection takes the smallest of the word, the line, the blocks
  // the mode folds and the whole text that holds the selection and is
  // larger; Shrink Selection walks the same steps back while the selection
  // is still the last one extended to (any other change ends the chain).
  var expansion = { history: [], current: null, applying: false };
  editor.on('changeSelection', function () {
    if (expansion.applying) return;
    expansion.history = [];
    expansion.current = null;
  });
  function rangeLength(doc, range) {
    return doc.positionToIndex(range.end) - doc.positionToIndex(range.start);
  }
  function lineThrough(session, row) {
    var last = session.getLength() - 1;
    return row < last ? new Range(row, 0, row + 1, 0) : new Range(row, 0, row, session.getLine(row).length);
  }
  function expansionCandidates(ed) {
    var session = ed.session;
    var doc = session.doc;
    var s = ed.getSelectionRange();
    var last = session.getLength() - 1;
    var found = [session.getWordRange(s.start.row, s.start.column), lineThrough(session, s.start.row)];
    // A mode that folds nothing (plain text, or a file's mode still
    // loading) gives the session no fold widgets to ask.
    for (var row = 0; session.foldWidgets && row <= s.start.row; row++) {
      if (session.getFoldWidget(row) !== 'start') continue;
      var block = session.getFoldWidgetRange(row);
      if (!block) continue;
      var end = lineThrough(session, block.end.row).end;
      // A block that ends before the selection does cannot hold it, nor can
      // any block inside it: the walk goes on past its end.
      if (end.row < s.end.row || (end.row === s.end.row && end.column < s.end.column)) {
        row = block.end.row;
        continue;
      }
      found.push(new Range(row, 0, end.row, end.column));
    }
    found.push(new Range(0, 0, last, session.getLine(last).length));
    return found.filter(function (r) {
      return !r.isEmpty() && !r.isEqual(s) && r.containsRange(s);
    }).sort(function (a, b) {
      return rangeLength(doc, a) - rangeLength(doc, b) || doc.positionToIndex(b.start) - doc.positionToIndex(a.start);
    });
  }
  function selectExpansion(ed, range) {
    expansion.applying = true;
    ed.selection.setSelectionRange(range);
    expansion.applying = false;
    expansion.current = ed.getSelectionRange();
    ed.renderer.scrollSelectionIntoView(range.start, range.end);
  }
  // Toggle Case: the selection, or the word at the caret, upper-cased when
  // it has a lower-case letter, else lower-cased, and left selected.
  function toggleCase(ed) {
    var range = ed.getSelectionRange();
    if (range.isEmpty()) range = ed.session.getWordRange(range.start.row, range.start.column);
    var text = ed.session.getTextRange(range);
    if (!text) return;
    var result = /\p{Ll}/u.test(text) ? text.toUpperCase() : text.toLowerCase();
    if (result === text) return;
    var end = ed.session.replace(range, result);
    ed.selection.setSelectionRange(new Range(range.start.row, range.start.column, end.row, end.column));
  }
  editor.commands.addCommands([
    { name: 'togglecase', exec: toggleCase },
    { name: 'extendSelection', readOnly: true, exec: function (ed) {
      var next = expansionCandidates(ed)[0];
      if (!next) return;
      expansion.history.push(ed.getSelectionRange());
      selectExpansion(ed, next);
    } },
    { name: 'shrinkSelection', readOnly: true, exec: function (ed) {
      var s = ed.getSelectionRange();
      if (!expansion.current || !expansion.current.isEqual(s) || expansion.history.length === 0) {
        expansion.history = [];
        expansion.current = null;
        return;
      }
      selectExpansion(ed, expansion.history.pop());
      if (expansion.history.length === 0) expansion.current = null;
    } },
    // Edit > Delete: the selected text, every range of it; a caret alone deletes nothing.
    { name: 'deleteSelection', exec: function (ed) {
      ed.selection.getAllRanges().filter(function (r) { return !r.isEmpty(); }).reverse()
        .forEach(function (r) { ed.session.remove(r); });
    } },
    // Toggle Column Selection: the selection as a block of one range a line, or the block back as one range.
    { name: 'toggleBlockSelection', readOnly: true, exec: function (ed) { ed.selection.toggleBlockSelection(); } }
  ]);

  var wordCompleter = {
    getCompletions: function (ed, session, pos, prefix, callback) {
      callback(null, state.words.map(function (w) { return { caption: w, value: w, meta: 'project' }; }));
    }
  };
  editor.completers = [projectCompleter, wordCompleter].concat(editor.completers || []);

  function status() {
    var cursor = editor.getCursorPosition();
    var session = editor.session;
    return {
      line: cursor.row + 1,
      column: cursor.column + 1,
      lineEnding: session.doc.getNewLineCharacter() === '\r\n' ? 'CRLF' : 'LF',
      usesSpaces: session.getUseSoftTabs(),
      tabSize: session.getTabSize()
    };
  }

  // The editor stays transparent until its first theme is in: ACE fetches a
  // theme after it has drawn the text, which showed a dark window's first
  // file on white for as long as the fetch took. Transparent, not hidden: a
  // hidden editor cannot take the focus. A theme that never arrives must not
  // hide the text for good.
  var shownCallbacks = [];
  function showEditor() {
    if (state.shown) return;
    state.shown = true;
    editor.container.style.opacity = '1';
    shownCallbacks.splice(0).forEach(function (callback) { callback(); });
  }
  function whenShown(callback) {
    if (state.shown) callback(); else shownCallbacks.push(callback);
  }
  var THEME_WAIT_MS = 2000;

  function applyPreferences(prefs) {
    if (!prefs) return;
    // Setting the same theme again still restyles and measures the editor.
    if (prefs.theme_css && prefs.theme_css !== state.theme) {
      state.theme = prefs.theme_css;
      editor.setTheme(prefs.theme_css, showEditor);
    }
    if (!state.shown) {
      if (state.theme) setTimeout(showEditor, THEME_WAIT_MS); else showEditor();
    }
    // So does the same font size: the renderer measures its characters again.
    if (prefs.fontSize) {
      var size = Math.max(8, prefs.fontSize);
      if (size !== editor.getFontSize()) editor.setFontSize(size);
    }
  }

  // A replaced session is destroyed: left alone it keeps its document and
  // its background tokenizer, which goes on colouring the whole old file in
  // slices on the page's only thread.
  function replaceSession(session) {
    var previous = editor.session;
    editor.setSession(session);
    if (previous && previous !== session) previous.destroy();
  }

  function attach(session) {
    session.on('change', function () {
      if (state.loading) return;
      post('msg', { changed_content: true, send_content_to_preview: true });
    });
    session.selection.on('changeCursor', function () {
      post('msg', { editor_status: status() });
    });
  }

  // The primary button toggles a line's breakpoint; the secondary one edits
  // its condition (the application adds the breakpoint first), shown beside
  // the line's gutter cell.
  editor.on('guttermousedown', function (e) {
    var target = e.domEvent.target;
    if (!target || target.className.indexOf('ace_gutter-cell') === -1) return;
    var row = e.getDocumentPosition().row;
    var button = e.getButton();
    if (button === 0) {
      post('msg', { breakpoint_toggled: { line: row + 1 } });
    } else if (button === 2) {
      var cell = target.getBoundingClientRect();
      post('msg', { breakpoint_condition: { line: row + 1, x: Math.round(cell.right),
                                            y: Math.round(cell.top + cell.height / 2) } });
    }
    e.stop();
  });

  window.main = {
    new_aces_editor_session: function (contentB64, prefsB64) {
      var content = JSON.parse(decode(contentB64));
      var prefs = JSON.parse(decode(prefsB64));
      var mode = modeForPath(content.path || '');
      state.path = content.path || '';
      state.loading = true;
      var session = ace.createEditSession(content.contents, mode);
      session.setUseSoftTabs(true);
      session.setTabSize(4);
      state.debugMarker = null;
      state.debugRow = null;
      replaceSession(session);
      editor.setReadOnly(false);
      attach(session);
      state.loading = false;
      applyPreferences(prefs);
      editor.focus();
      post('msg', { editor_status: status() });
      // Once the session's text is drawn in its theme: what a launch defers
      // waits for it.
      whenShown(function () {
        requestAnimationFrame(function () {
          requestAnimationFrame(function () { post('msg', { session_shown: true }); });
        });
      });
      return true;
    },
    close_session: function () {
      state.loading = true;
      replaceSession(ace.createEditSession('', 'ace/mode/text'));
      editor.setReadOnly(true);
      state.loading = false;
      return true;
    },
    set_project_language_intelligence: function (b64) {
      var payload = JSON.parse(decode(b64));
      state.words = Array.isArray(payload.completionWords) ? payload.completionWords : [];
      state.intelligence = payload;
      return true;
    },
    select_line: function (line, column) {
      editor.gotoLine(line, Math.max(0, column - 1), false);
      editor.scrollToLine(line - 1, true, false, function () {});
      return true;
    },
    set_breakpoints: function (lines) {
      var session = editor.session;
      session.clearBreakpoints();
      lines.forEach(function (line) { session.setBreakpoint(line - 1, 'corvel-breakpoint'); });
      return true;
    },
    set_debug_line: function (line) {
      var session = editor.session;
      if (state.debugMarker !== null) session.removeMarker(state.debugMarker);
      if (state.debugRow !== null) session.removeGutterDecoration(state.debugRow, 'corvel-debug-line');
      state.debugMarker = null;
      state.debugRow = null;
      if (line === null) return true;
      state.debugRow = line - 1;
      session.addGutterDecoration(state.debugRow, 'corvel-debug-line');
      state.debugMarker = session.addMarker(new Range(state.debugRow, 0, state.debugRow, 1), 'corvel-debug-line-marker', 'fullLine');
      return true;
    },
    get_content: function () {
      return { content: encode(editor.getValue()), keys: keysSeen };
    },
    keys_seen: function () {
      return keysSeen;
    },
    replace_content_undoable: function (b64) {
      var session = editor.session;
      var doc = session.doc;
      var last = doc.getLength() - 1;
      session.replace(new Range(0, 0, last, doc.getLine(last).length), decode(b64));
      return true;
    },
    get_selection_range: function () {
      var doc = editor.session.doc;
      var range = editor.getSelectionRange();
      var start = doc.positionToIndex(range.start);
      return { location: start, length: doc.positionToIndex(range.end) - start };
    },
    update_editorx: function (b64) {
      applyPreferences(JSON.parse(decode(b64)));
      return true;
    },
    set_font_size: function (size) {
      editor.setFontSize(parseInt(size, 10));
      return true;
    },
    receive_project_language_completions: function (b64) {
      var payload = JSON.parse(decode(b64));
      var callback = pendingCompletions[payload.requestID];
      if (!callback) return false;
      delete pendingCompletions[payload.requestID];
      callback(null, (payload.completions || []).map(function (c) {
        return { caption: c.label, value: c.insertText || c.label, meta: c.detail || 'python', score: 1000 };
      }));
      return true;
    },
    show_project_hover: function (b64) {
      var rect = window.main.cursor_client_rect();
      hover.textContent = decode(b64);
      hover.style.left = Math.max(4, rect.x) + 'px';
      hover.style.top = (rect.y + rect.height + 4) + 'px';
      hover.style.display = 'block';
      return true;
    },
    cursor_client_rect: function () {
      var cursor = editor.getCursorPosition();
      var point = editor.renderer.textToScreenCoordinates(cursor.row, cursor.column);
      return { x: point.pageX, y: point.pageY, height: editor.renderer.lineHeight };
    },
    toggle_comment: function () { editor.toggleCommentLines(); return true; },
    duplicate_line: function () { editor.duplicateSelection(); return true; },
    move_lines_up: function () { editor.moveLinesUp(); return true; },
    move_lines_down: function () { editor.moveLinesDown(); return true; },
    set_project_diagnostics: function (b64) {
      var payload = JSON.parse(decode(b64));
      var path = state.path || '';
      editor.session.setAnnotations((payload.diagnostics || []).filter(function (d) { return d.filePath === path; })
        .map(function (d) {
          return { row: Math.max(0, d.line - 1), column: Math.max(0, d.column - 1), text: d.message,
                   type: d.severity === 'error' ? 'error' : (d.severity === 'warning' ? 'warning' : 'info') };
        }));
      return true;
    },
    run_commandx: function (name) {
      editor.execCommand(name);
      return true;
    }
  };

  window.addEventListener('error', function (e) { post('err', String(e.message)); });
  post('msg', { doc_ready: true });
})();
