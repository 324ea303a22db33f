'use strict';
// Language questions to pyright.
//
//   node --jitless lsp-request.js < request.json     one question, one answer
//   node lsp-request.js --serve [--python PATH]      one warm server, many questions
//
// The request (one JSON object): "projectPath", "filePath", "content" (the
// text the caller holds, unsaved edits included), "line" and "column"
// (zero-based, the column in UTF-16 code units), "feature" ("diagnostics",
// "completion", "definition", "hover", "references", "rename"), "newName"
// (rename only), "serverPath" (pyright's langserver.index.js) and
// "extraPaths" (import search folders); alone, also "pythonPath" (the
// interpreter whose packages the server resolves).
//
// Alone, the script starts the server as a child of its own process group
// (so that whoever ends this process's group ends the server too), opens the
// file with the given content, asks the one question, prints exactly one
// JSON object on standard output and ends the server without waiting for it.
//
// With --serve it reads one line per message on standard input:
// {"id": N, "request": {...}} asks a question, {"cancel": N} drops a question
// not yet asked. The first request starts the server (with the JIT) for its
// project, server script and extra paths, inside this process: the two hand
// their messages to each other as objects, so that a question crosses no
// other process on its way (each crossing waits for a wake-up, which costs
// more than the answer on a busy machine) and no message is written out as
// text and parsed again. The server then stays: it
// keeps the project analysed, the asked-about file open with the sent text
// (every other file is read from disk), and hears of the project's files
// changing on disk through watches of its folders. Questions are asked one
// at a time, in order; each answer is one line {"id": N, "answer": {...}}.
// --python names the interpreter whose packages the server resolves. When
// the server breaks, every open question gets a failure and the script exits
// with status 1 (a server that dies takes the process with it); at the end of
// standard input it exits, and the server with it.
//
// Lines and columns are one-based in the answer, columns counted in UTF-16
// code units as the server counts them.
//
// A rename is written here: the open file's edits apply to the sent
// content, every other file's to its text on disk, each file replaced
// atomically, and only when every edited file lies inside the project
// folder by its real path.

const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const url = require('url');

const FEATURES = ['diagnostics', 'completion', 'definition', 'hover', 'references', 'rename'];
const SERVER_ERROR_KEPT = 4000;
const SERVING = process.argv.includes('--serve');

// Nothing but the answers goes to standard output.
console.log = (...args) => console.error(...args);

let server = null;
let answered = false;
let askedFeature = '';
let warm = null;

function endServer() {
  if (server && server.exitCode === null && server.signalCode === null) {
    try {
      server.kill('SIGKILL');
    } catch (error) {
      // Already gone.
    }
    removeServerFolders(server.pid);
  }
}

// Pyright makes a folder of its own in the temporary folder, named for its
// process, and removes it as it exits; one killed cannot. The folders of the
// server this script killed go with it, if they are empty.
function removeServerFolders(pid) {
  const prefix = `pyright-${pid}-`;
  const folder = os.tmpdir();
  let names = [];
  try {
    names = fs.readdirSync(folder);
  } catch (error) {
    return;
  }
  for (const name of names) {
    if (name.startsWith(prefix)) {
      try {
        fs.rmdirSync(path.join(folder, name));
      } catch (error) {
        // Not empty, or gone already.
      }
    }
  }
}

process.on('exit', endServer);
// Ended by a signal, the served server (in this process) still removes its
// temporary folder: the exit handlers run.
process.on('SIGTERM', () => process.exit(0));

function answer(object) {
  if (answered) {
    return;
  }
  answered = true;
  endServer();
  process.stdout.write(JSON.stringify(object) + '\n', () => process.exit(0));
}

// Whatever broke, the open questions learn it; a served script does not go on
// in a state it did not foresee.
function broken(sentence) {
  if (SERVING) {
    if (warm) {
      warm.fail(sentence);
    } else {
      process.exit(1);
    }
  } else {
    answer(failure(askedFeature, sentence));
  }
}

process.on('uncaughtException', (error) => broken(error.message));
process.on('unhandledRejection', (error) => broken(String(error && error.message)));

// A request that could not be read gets an answer both answer shapes accept.
function failure(feature, sentence) {
  if (feature === 'diagnostics') {
    return { ok: false, diagnostics: [], stderr: sentence };
  }
  if (!feature) {
    return { ok: false, feature: '', diagnostics: [], stderr: sentence };
  }
  return { ok: false, feature, stderr: sentence };
}

// ---- the request ---------------------------------------------------------------

function readStandardInput() {
  return new Promise((resolve, reject) => {
    const chunks = [];
    process.stdin.on('data', (chunk) => chunks.push(chunk));
    process.stdin.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    process.stdin.on('error', reject);
  });
}

function parsedRequest(text) {
  let request;
  try {
    request = JSON.parse(text);
  } catch (error) {
    throw new Error('The language request is not valid JSON.');
  }
  return checkedRequest(request);
}

function checkedRequest(request) {
  if (!request || typeof request !== 'object' || Array.isArray(request)) {
    throw new Error('The language request is not a JSON object.');
  }
  for (const key of ['projectPath', 'filePath', 'content', 'serverPath']) {
    if (typeof request[key] !== 'string') {
      throw new Error(`The language request has no text "${key}".`);
    }
  }
  if (!FEATURES.includes(request.feature)) {
    throw new Error(`The language request asks for an unknown feature "${request.feature}".`);
  }
  for (const key of ['line', 'column']) {
    if (!Number.isInteger(request[key]) || request[key] < 0) {
      throw new Error(`The language request has no position "${key}".`);
    }
  }
  if (request.feature === 'rename' && (typeof request.newName !== 'string' || request.newName === '')) {
    throw new Error('The rename request has no new name.');
  }
  // The request is the caller's own, just parsed: completed in place rather than copied.
  request.extraPaths = Array.isArray(request.extraPaths) ? request.extraPaths.filter((p) => typeof p === 'string') : [];
  request.pythonPath = typeof request.pythonPath === 'string' && request.pythonPath !== '' ? request.pythonPath : undefined;
  return request;
}

// ---- paths ---------------------------------------------------------------------

function fileURI(filePath) {
  return url.pathToFileURL(filePath).href;
}

// Answers of the two pure conversions below, kept: every answer and every
// published diagnostic converts the same few URIs and paths again. Bounded,
// and started afresh when full.
const MOST_REMEMBERED = 4096;

function remembered(table, key, find) {
  if (table.has(key)) {
    return table.get(key);
  }
  const found = find();
  if (table.size >= MOST_REMEMBERED) {
    table.clear();
  }
  table.set(key, found);
  return found;
}

const pathsOfURIs = new Map();

function pathOfURI(uri) {
  return remembered(pathsOfURIs, uri, () => {
    try {
      return url.fileURLToPath(uri);
    } catch (error) {
      return null;
    }
  });
}

const relativePaths = new Map();

function relativePathInside(folder, filePath) {
  return remembered(relativePaths, folder + '\0' + filePath, () => {
    const relative = path.relative(folder, filePath);
    if (relative === '' || relative.startsWith('..' + path.sep) || relative === '..' || path.isAbsolute(relative)) {
      return undefined;
    }
    return relative.split(path.sep).join('/');
  });
}

function realPath(filePath) {
  try {
    return fs.realpathSync(filePath);
  } catch (error) {
    return null;
  }
}

// The path inside the project folder, by name or else by real path; none outside.
function projectRelativePath(request, filePath) {
  const byName = relativePathInside(request.projectPath, filePath);
  if (byName !== undefined) {
    return byName;
  }
  const project = realPath(request.projectPath);
  const real = realPath(filePath);
  return project && real ? relativePathInside(project, real) : undefined;
}

// ---- the server connection --------------------------------------------------------

// LSP's own framing over a child's standard output and input: `write(message)`
// sends one message, `listen(handler)` hears each message of the server.
class StreamTransport {
  constructor(child) {
    this.child = child;
    this.handler = () => {};
    this.buffer = Buffer.alloc(0);
    child.stdout.on('data', (chunk) => this.receive(chunk));
  }

  listen(handler) {
    this.handler = handler;
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      const headerEnd = this.buffer.indexOf('\r\n\r\n');
      if (headerEnd < 0) {
        return;
      }
      const header = this.buffer.subarray(0, headerEnd).toString('ascii');
      const match = /Content-Length:\s*(\d+)/i.exec(header);
      if (!match) {
        this.buffer = this.buffer.subarray(headerEnd + 4);
        continue;
      }
      const length = Number(match[1]);
      if (this.buffer.length < headerEnd + 4 + length) {
        return;
      }
      const body = this.buffer.subarray(headerEnd + 4, headerEnd + 4 + length).toString('utf8');
      this.buffer = this.buffer.subarray(headerEnd + 4 + length);
      let message;
      try {
        message = JSON.parse(body);
      } catch (error) {
        continue;
      }
      this.handler(message);
    }
  }

  // Header and body in one write: the server reads the whole message at
  // once rather than waking for the header and again for the body.
  write(message) {
    const body = Buffer.from(JSON.stringify(message), 'utf8');
    this.child.stdin.write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`, 'ascii'), body]));
  }
}

// The warm server inside this process hears and answers as a server started
// with --node-ipc does, through the process's "message" events and
// process.send, here with no channel behind them, so that no text is written
// out and parsed again on the way. Ours are handed over at once (the
// server's reader only queues a message for its next turn, as it does what
// a channel delivers); a request as it is, since nothing keeps or changes
// it after it is sent, anything else as a copy (what a channel would
// deliver), as it may share parts with what this script keeps. The server's
// are handed over later in the same turn, as its own objects (read at once,
// changed by neither side). Ours wait until the server listens.
class InProcessTransport {
  constructor() {
    this.handler = () => {};
    this.waiting = [];
    process.send = (message, handle, options, callback) => {
      queueMicrotask(() => {
        this.handler(message);
        if (typeof callback === 'function') {
          callback(null);
        }
      });
      return true;
    };
    process.on('newListener', (event) => {
      if (event === 'message') {
        queueMicrotask(() => this.deliver());
      }
    });
  }

  listen(handler) {
    this.handler = handler;
  }

  write(message) {
    const request = message.method !== undefined && message.id !== undefined;
    this.waiting.push(request ? message : JSON.parse(JSON.stringify(message)));
    this.deliver();
  }

  deliver() {
    while (this.waiting.length > 0 && process.listenerCount('message') > 0) {
      process.emit('message', this.waiting.shift());
    }
  }
}

class Connection {
  constructor(transport, settings, pythonPath) {
    this.transport = transport;
    this.settings = settings;
    this.pythonPath = pythonPath;
    this.nextID = 1;
    this.pending = new Map();
    this.notificationHandlers = new Map();
    transport.listen((message) => this.dispatch(message));
  }

  dispatch(message) {
    if (message.method !== undefined && message.id !== undefined) {
      this.send({ jsonrpc: '2.0', id: message.id, result: this.serverRequest(message.method, message.params) });
    } else if (message.method !== undefined) {
      const handler = this.notificationHandlers.get(message.method);
      if (handler) {
        handler(message.params);
      }
    } else if (this.pending.has(message.id)) {
      const { resolve, reject } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) {
        reject(new Error(message.error.message || 'Pyright refused the request.'));
      } else {
        resolve(message.result);
      }
    }
  }

  // What the server asks of us: its settings; everything else is acknowledged.
  serverRequest(method, params) {
    if (method === 'workspace/configuration') {
      return ((params && params.items) || []).map((item) => this.section(item.section));
    }
    return null;
  }

  section(name) {
    const analysis = this.settings;
    if (name === 'python.analysis') {
      return analysis;
    }
    if (name === 'python') {
      return this.pythonPath ? { analysis, pythonPath: this.pythonPath } : { analysis };
    }
    return {};
  }

  send(message) {
    this.transport.write(message);
  }

  request(method, params) {
    const id = this.nextID++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.send({ jsonrpc: '2.0', id, method, params });
    });
  }

  notify(method, params) {
    this.send({ jsonrpc: '2.0', method, params });
  }

  onNotification(method, handler) {
    this.notificationHandlers.set(method, handler);
  }
}

// One question alone: the server in a child process without the JIT (it
// would not pay back before the answer).
function startServer(request) {
  let serverError = '';
  const child = childProcess.spawn(process.execPath, ['--jitless', request.serverPath, '--stdio'], {
    cwd: request.projectPath,
    stdio: ['pipe', 'pipe', 'pipe'],
    env: process.env,
  });
  server = child;
  child.stderr.on('data', (chunk) => {
    serverError = (serverError + chunk.toString('utf8')).slice(-SERVER_ERROR_KEPT);
  });
  child.stdin.on('error', () => {});
  const ended = new Promise((resolve, reject) => {
    child.on('error', (error) => reject(new Error(`Pyright could not be started: ${error.message}`)));
    child.on('exit', (code, signal) => {
      const how = signal ? `was ended by ${signal}` : `exited with status ${code}`;
      const detail = serverError.trim();
      reject(new Error(`Pyright ${how} before it answered.` + (detail ? `\n${detail}` : '')));
    });
  });
  return { child, ended };
}

// The warm server, run in this process; the promise gives the transport to
// it. Nothing stands between the two that could close: a server that breaks
// breaks this script, so no question waits on its end.
function startServerHere(request) {
  return new Promise((resolve, reject) => {
    const transport = new InProcessTransport();
    // The server reads its transport from the command line.
    process.argv = [process.argv[0], request.serverPath, '--node-ipc'];
    try {
      require(request.serverPath);
    } catch (error) {
      reject(new Error(`Pyright could not be started: ${error.message}`));
      return;
    }
    resolve(transport);
  });
}

async function openConnection(request, transport, pythonPath) {
  const settings = {
    extraPaths: request.extraPaths,
    diagnosticMode: 'openFilesOnly',
    autoSearchPaths: true,
    useLibraryCodeForTypes: true,
  };
  const connection = new Connection(transport, settings, pythonPath);
  const root = fileURI(request.projectPath);
  await connection.request('initialize', {
    processId: process.pid,
    rootPath: request.projectPath,
    rootUri: root,
    workspaceFolders: [{ uri: root, name: path.basename(request.projectPath) || request.projectPath }],
    capabilities: {
      general: { positionEncodings: ['utf-16'] },
      workspace: { configuration: true, workspaceFolders: true, workspaceEdit: { documentChanges: false } },
      textDocument: {
        synchronization: { dynamicRegistration: false },
        publishDiagnostics: { versionSupport: true, relatedInformation: false },
        completion: { completionItem: { snippetSupport: false, documentationFormat: ['plaintext'] } },
        hover: { contentFormat: ['plaintext'] },
        definition: { linkSupport: false },
        references: {},
        rename: { prepareSupport: false },
      },
    },
    initializationOptions: {},
  });
  connection.notify('initialized', {});
  connection.notify('workspace/didChangeConfiguration', { settings: { python: { analysis: settings } } });
  return connection;
}

// ---- answers ---------------------------------------------------------------------

const SEVERITIES = { 1: 'error', 2: 'warning', 3: 'information' };

function diagnosticRecords(request, diagnostics) {
  const relativePath = projectRelativePath(request, request.filePath);
  const seen = new Map();
  const records = [];
  for (const diagnostic of diagnostics) {
    // Hints (unused names, unreachable code) only grey the text out; they are no problems.
    const severity = SEVERITIES[diagnostic.severity || 1];
    if (!severity) {
      continue;
    }
    const line = diagnostic.range.start.line + 1;
    const column = diagnostic.range.start.character + 1;
    const rule = diagnostic.code !== undefined && diagnostic.code !== null ? String(diagnostic.code) : undefined;
    const digest = crypto
      .createHash('sha256')
      .update(JSON.stringify([request.filePath, line, column, severity, rule || '', diagnostic.message]))
      .digest('hex')
      .slice(0, 16);
    // The same finding twice at one place keeps two ids.
    const repeat = (seen.get(digest) || 0) + 1;
    seen.set(digest, repeat);
    const record = {
      id: repeat === 1 ? digest : `${digest}-${repeat}`,
      filePath: request.filePath,
      line,
      column,
      severity,
      message: diagnostic.message,
    };
    if (relativePath !== undefined) {
      record.relativePath = relativePath;
    }
    if (rule !== undefined && rule !== '') {
      record.rule = rule;
    }
    records.push(record);
  }
  return records;
}

function locationRecords(request, result) {
  const locations = result ? (Array.isArray(result) ? result : [result]) : [];
  const records = [];
  for (const location of locations) {
    const uri = location.uri || location.targetUri;
    const range = location.range || location.targetSelectionRange || location.targetRange;
    const filePath = uri && pathOfURI(uri);
    if (!filePath || !range) {
      continue;
    }
    const record = { filePath, line: range.start.line + 1, column: range.start.character + 1 };
    const relativePath = projectRelativePath(request, filePath);
    if (relativePath !== undefined) {
      record.relativePath = relativePath;
    }
    records.push(record);
  }
  return records;
}

function completionRecords(result) {
  const items = result ? (Array.isArray(result) ? result : result.items || []) : [];
  return items.map((item) => {
    const record = { label: item.label };
    if (typeof item.detail === 'string') {
      record.detail = item.detail;
    }
    if (Number.isInteger(item.kind)) {
      record.kind = item.kind;
    }
    const insertText = typeof item.insertText === 'string' ? item.insertText : item.textEdit && item.textEdit.newText;
    if (typeof insertText === 'string') {
      record.insertText = insertText;
    }
    return record;
  });
}

function hoverText(result) {
  if (!result || !result.contents) {
    return undefined;
  }
  const part = (content) => (typeof content === 'string' ? content : content.value || '');
  const contents = Array.isArray(result.contents) ? result.contents : [result.contents];
  return contents.map(part).join('\n\n');
}

// ---- rename ----------------------------------------------------------------------

// The edits of a workspace edit, by file path.
function editsByFile(edit) {
  const byFile = new Map();
  const add = (uri, edits) => {
    const filePath = pathOfURI(uri);
    if (!filePath) {
      throw new Error(`Pyright proposed an edit of ${uri}, which is not a file.`);
    }
    byFile.set(filePath, (byFile.get(filePath) || []).concat(edits));
  };
  if (edit && edit.changes) {
    for (const uri of Object.keys(edit.changes)) {
      add(uri, edit.changes[uri]);
    }
  }
  if (edit && Array.isArray(edit.documentChanges)) {
    for (const change of edit.documentChanges) {
      if (!change.textDocument) {
        throw new Error('Pyright proposed to create, rename or delete a file; nothing was changed.');
      }
      add(change.textDocument.uri, change.edits);
    }
  }
  return byFile;
}

// Offsets (UTF-16 code units) of each line's start; a line ends at LF, CR LF or CR.
function lineStarts(text) {
  const starts = [0];
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        i++;
      }
      starts.push(i + 1);
    } else if (c === 10) {
      starts.push(i + 1);
    }
  }
  return starts;
}

function offsetOf(text, starts, position, filePath) {
  if (position.line >= starts.length) {
    throw new Error(`A rename edit of ${filePath} lies beyond its last line; nothing was changed.`);
  }
  const lineStart = starts[position.line];
  const next = position.line + 1 < starts.length ? starts[position.line + 1] : text.length;
  let lineEnd = next;
  while (lineEnd > lineStart && (text.charCodeAt(lineEnd - 1) === 10 || text.charCodeAt(lineEnd - 1) === 13)) {
    lineEnd--;
  }
  if (position.character > lineEnd - lineStart) {
    throw new Error(`A rename edit of ${filePath} lies beyond the end of its line; nothing was changed.`);
  }
  return lineStart + position.character;
}

function applyEdits(text, edits, filePath) {
  const starts = lineStarts(text);
  const placed = edits.map((edit, order) => ({
    start: offsetOf(text, starts, edit.range.start, filePath),
    end: offsetOf(text, starts, edit.range.end, filePath),
    newText: edit.newText,
    order,
  }));
  // From the end backwards, so earlier offsets stay valid; edits at one place keep their order.
  placed.sort((a, b) => b.start - a.start || b.order - a.order);
  let result = text;
  let limit = text.length;
  for (const edit of placed) {
    if (edit.end < edit.start || edit.end > limit) {
      throw new Error(`The rename edits of ${filePath} overlap; nothing was changed.`);
    }
    result = result.slice(0, edit.start) + edit.newText + result.slice(edit.end);
    limit = edit.start;
  }
  return result;
}

function regularFileMode(filePath) {
  const stat = fs.statSync(filePath);
  if (!stat.isFile()) {
    throw new Error(`${filePath} is not a regular file; nothing was changed.`);
  }
  return stat.mode & 0o7777;
}

// A byte-order mark stays in the text (the server counts it on the first
// line), so it is written back as it was.
function diskText(filePath) {
  const mode = regularFileMode(filePath);
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(fs.readFileSync(filePath));
  } catch (error) {
    throw new Error(`${filePath} is not UTF-8 text; nothing was changed.`);
  }
  return { text, mode };
}

// Every new text goes to a temporary file beside its target first; only when
// all of them are written does each replace its target (a rename, so a
// reader sees the old file or the new one, never a part).
function writeAll(plans) {
  const written = [];
  try {
    for (const plan of plans) {
      const name = `.${path.basename(plan.target)}.corvel-rename-${process.pid}`;
      const temporary = path.join(path.dirname(plan.target), name);
      const handle = fs.openSync(temporary, 'wx', plan.mode);
      written.push({ temporary, target: plan.target });
      try {
        fs.writeSync(handle, plan.bytes);
        fs.fsyncSync(handle);
      } finally {
        fs.closeSync(handle);
      }
    }
  } catch (error) {
    for (const { temporary } of written) {
      fs.rmSync(temporary, { force: true });
    }
    throw new Error(`The renamed files could not be written (${error.message}); nothing was changed.`);
  }
  for (const { temporary, target } of written) {
    fs.renameSync(temporary, target);
  }
}

// Computes every file's new text first; writes only when all of them lie
// inside the project and every edit applied. `written` hears of the new
// texts once they are on disk.
function applyRename(request, edit, written) {
  const byFile = editsByFile(edit);
  const projectReal = realPath(request.projectPath);
  if (!projectReal) {
    throw new Error(`The project folder ${request.projectPath} cannot be found; nothing was changed.`);
  }
  const openReal = realPath(request.filePath);
  const plans = [];
  const targets = new Set();
  for (const [filePath, edits] of byFile) {
    if (edits.length === 0) {
      continue;
    }
    const real = realPath(filePath);
    if (!real) {
      throw new Error(`The rename would change ${filePath}, which cannot be found; nothing was changed.`);
    }
    if (relativePathInside(projectReal, real) === undefined) {
      const named = real !== filePath ? `${real} (linked as ${filePath})` : filePath;
      throw new Error(`The rename would change ${named}, which lies outside the project folder; nothing was changed.`);
    }
    // Two names of one file would get two sets of edits of different texts.
    if (targets.has(real)) {
      throw new Error(`The rename would change ${filePath} under two names; nothing was changed.`);
    }
    targets.add(real);
    const isOpenFile = filePath === path.resolve(request.filePath) || (openReal !== null && real === openReal);
    const current = isOpenFile ? { text: request.content, mode: regularFileMode(real) } : diskText(real);
    const bytes = Buffer.from(applyEdits(current.text, edits, filePath), 'utf8');
    plans.push({ filePath: isOpenFile ? request.filePath : filePath, target: real, bytes, mode: current.mode, edits });
  }
  writeAll(plans);
  if (written) {
    written(plans);
  }
  return plans.map((plan) => {
    const record = { filePath: plan.filePath, editCount: plan.edits.length };
    const relativePath = projectRelativePath(request, plan.filePath);
    if (relativePath !== undefined) {
      record.relativePath = relativePath;
    }
    return record;
  });
}

// ---- the question ----------------------------------------------------------------

// The first diagnostics of the sent text (the server may spell the file's URI its own way).
function waitForDiagnostics(connection, filePath, version) {
  return new Promise((resolve) => {
    connection.onNotification('textDocument/publishDiagnostics', (params) => {
      const stale = params.version !== undefined && params.version !== version;
      if (stale || pathOfURI(params.uri) !== path.resolve(filePath)) {
        return;
      }
      resolve(params.diagnostics || []);
    });
  });
}

// The answer to the request's question about the document open at `uri`.
// `waits.diagnostics()` gives the diagnostics of the sent text once they are
// published; `waits.listed()` waits until the server has listed the
// project's files (it has, once it has checked a file), which references and
// rename search; `waits.renamed(plans)` hears of a rename's new texts.
async function answerAt(request, connection, uri, waits) {
  const at = { textDocument: { uri }, position: { line: request.line, character: request.column } };
  switch (request.feature) {
    case 'diagnostics':
      return { ok: true, diagnostics: diagnosticRecords(request, await waits.diagnostics()), stderr: '' };
    case 'completion':
      return {
        ok: true,
        feature: 'completion',
        completions: completionRecords(await connection.request('textDocument/completion', at)),
        stderr: '',
      };
    case 'definition':
      return {
        ok: true,
        feature: 'definition',
        definitions: locationRecords(request, await connection.request('textDocument/definition', at)),
        stderr: '',
      };
    case 'hover': {
      const result = { ok: true, feature: 'hover', stderr: '' };
      const text = hoverText(await connection.request('textDocument/hover', at));
      if (text !== undefined) {
        result.hover = text;
      }
      return result;
    }
    case 'references':
      await waits.listed();
      return {
        ok: true,
        feature: 'references',
        references: locationRecords(
          request,
          await connection.request('textDocument/references', { ...at, context: { includeDeclaration: true } }),
        ),
        stderr: '',
      };
    case 'rename': {
      await waits.listed();
      const edit = await connection.request('textDocument/rename', { ...at, newName: request.newName });
      return { ok: true, feature: 'rename', changedFiles: applyRename(request, edit, waits.renamed), stderr: '' };
    }
    default:
      throw new Error(`Unknown feature ${request.feature}.`);
  }
}

async function ask(request, connection) {
  const uri = fileURI(request.filePath);
  const version = 1;
  const published = ['diagnostics', 'references', 'rename'].includes(request.feature)
    ? waitForDiagnostics(connection, request.filePath, version)
    : null;
  connection.notify('textDocument/didOpen', {
    textDocument: { uri, languageId: 'python', version, text: request.content },
  });
  return answerAt(request, connection, uri, { diagnostics: () => published, listed: () => published });
}

// ---- the warm server --------------------------------------------------------------

// LSP's kinds of file change.
const CREATED = 1;
const CHANGED = 2;
const DELETED = 3;
// Folders the server does not analyse and nobody edits by hand; a folder
// holding a virtual environment ("pyvenv.cfg") is skipped too.
const UNWATCHED = new Set(['node_modules', '__pycache__']);
const MOST_WATCHED_FOLDERS = 8192;
const QUIET_MS = 30;

// The project's folders, each watched on its own (one inotify watch a
// folder), told to the server as file changes: a save in the editor, a
// checkout, a file made or removed outside.
class ProjectWatcher {
  constructor(root, report) {
    this.root = root;
    this.report = report;
    this.watchers = new Map();
    this.files = new Set();
    this.pending = new Map();
    this.timer = null;
    this.full = false;
  }

  static skipped(name) {
    return name.startsWith('.') || UNWATCHED.has(name);
  }

  start() {
    this.add(this.root, false);
  }

  // Watches `folder` and what lies below it; with `announce`, the files
  // found are reported as created (they came after the folder's watch did).
  add(folder, announce) {
    const found = [];
    const folders = [folder];
    while (folders.length > 0) {
      const next = folders.pop();
      if (this.watchers.has(next)) {
        continue;
      }
      if (this.watchers.size >= MOST_WATCHED_FOLDERS) {
        if (!this.full) {
          this.full = true;
          console.error(`lsp-request: more than ${MOST_WATCHED_FOLDERS} folders; the rest are not watched`);
        }
        break;
      }
      let entries;
      try {
        entries = fs.readdirSync(next, { withFileTypes: true });
      } catch (error) {
        continue;
      }
      if (next !== this.root && entries.some((entry) => entry.name === 'pyvenv.cfg')) {
        continue;
      }
      try {
        const watcher = fs.watch(next, { persistent: false }, (event, name) => {
          if (name) {
            this.noticed(path.join(next, name.toString()));
          }
        });
        watcher.on('error', () => this.forget(next));
        this.watchers.set(next, watcher);
      } catch (error) {
        continue;
      }
      for (const entry of entries) {
        if (ProjectWatcher.skipped(entry.name)) {
          continue;
        }
        const child = path.join(next, entry.name);
        if (entry.isDirectory()) {
          folders.push(child);
        } else if (!this.files.has(child)) {
          this.files.add(child);
          found.push(child);
        }
      }
    }
    if (announce) {
      for (const file of found) {
        this.pending.set(file, CREATED);
      }
    }
  }

  forget(folder) {
    for (const [watched, watcher] of this.watchers) {
      if (watched === folder || watched.startsWith(folder + path.sep)) {
        watcher.close();
        this.watchers.delete(watched);
      }
    }
    for (const file of this.files) {
      if (file.startsWith(folder + path.sep)) {
        this.files.delete(file);
      }
    }
  }

  noticed(filePath) {
    if (ProjectWatcher.skipped(path.basename(filePath))) {
      return;
    }
    this.pending.set(filePath, 0);
    if (!this.timer) {
      this.timer = setTimeout(() => this.flush(), QUIET_MS);
    }
  }

  // What happened to each noticed path, judged now; told to the server at once.
  // Files found in a new folder join the map while it is walked, and are
  // visited too.
  flush() {
    if (this.pending.size === 0 && !this.timer) {
      return;
    }
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const changes = [];
    for (const [filePath, hint] of this.pending) {
      const uri = fileURI(filePath);
      let stat = null;
      try {
        stat = fs.statSync(filePath);
      } catch (error) {
        stat = null;
      }
      if (!stat) {
        if (this.watchers.has(filePath)) {
          this.forget(filePath);
        }
        this.files.delete(filePath);
        changes.push({ uri, type: DELETED });
      } else if (stat.isDirectory()) {
        if (!this.watchers.has(filePath)) {
          this.add(filePath, true);
          changes.push({ uri, type: CREATED });
        }
      } else {
        changes.push({ uri, type: hint || (this.files.has(filePath) ? CHANGED : CREATED) });
        this.files.add(filePath);
      }
    }
    this.pending.clear();
    if (changes.length > 0) {
      this.report(changes);
    }
  }

  // Our own writes (a rename): told to the server before the next question.
  wrote(filePaths) {
    for (const filePath of filePaths) {
      this.pending.set(filePath, this.files.has(filePath) ? CHANGED : CREATED);
      this.files.add(filePath);
    }
    this.flush();
  }

  close() {
    for (const watcher of this.watchers.values()) {
      watcher.close();
    }
    this.watchers.clear();
  }
}

class WarmServer {
  constructor(pythonPath) {
    this.pythonPath = pythonPath;
    this.settings = null;
    this.asked = null;
    this.connection = null;
    this.opened = null;
    this.watcher = null;
    // The one open document: its path (as asked and resolved), URI, version and text.
    this.document = null;
    // The last diagnostics published, by file path: { version, diagnostics }.
    this.published = new Map();
    this.waiting = [];
    this.queue = [];
    this.running = false;
    this.cancelled = new Set();
    this.current = null;
    this.everChecked = false;
    this.failed = false;
  }

  receive(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch (error) {
      return;
    }
    if (!message || typeof message !== 'object') {
      return;
    }
    if (Number.isInteger(message.cancel)) {
      this.cancelled.add(message.cancel);
      return;
    }
    if (!Number.isInteger(message.id)) {
      return;
    }
    this.queue.push(message);
  }

  // One question at a time, each after the file changes noticed so far;
  // asked at once, without waiting for another turn of the event loop.
  next() {
    if (this.running || this.failed || this.queue.length === 0) {
      return;
    }
    const message = this.queue.shift();
    if (this.cancelled.delete(message.id)) {
      this.next();
      return;
    }
    this.running = true;
    this.current = message;
    this.run(message);
  }

  async run(message) {
    let reply;
    try {
      reply = await this.handle(message.request);
    } catch (error) {
      reply = failure(message.request && message.request.feature, error.message);
    }
    this.running = false;
    this.current = null;
    if (!this.failed) {
      process.stdout.write(JSON.stringify({ id: message.id, answer: reply }) + '\n');
      this.next();
    }
  }

  async handle(raw) {
    let request;
    try {
      request = checkedRequest(raw);
    } catch (error) {
      return failure('', error.message);
    }
    try {
      // Once the server is up, the question goes to it within this turn.
      const started = this.start(request);
      const connection = started instanceof Promise ? await started : started;
      if (this.watcher) {
        this.watcher.flush();
      }
      // Not raced against the server's end, which cannot come first: a race
      // with a promise that never settles keeps every answer it was given.
      return await this.ask(request, connection);
    } catch (error) {
      return failure(request.feature, error.message);
    }
  }

  // The server of the first request: its connection once it is open, a
  // promise of it before; later requests must name the same server.
  start(request) {
    // The same words as the last request that named the server name it again.
    const asked = [request.projectPath, request.serverPath, ...request.extraPaths].join('\0');
    if (this.settings !== null && asked === this.asked) {
      return this.opened || this.connection;
    }
    const settings = JSON.stringify([path.resolve(request.projectPath), request.serverPath, request.extraPaths]);
    if (this.settings !== null) {
      if (settings !== this.settings) {
        throw new Error('The language server was started for another project or configuration.');
      }
      this.asked = asked;
      return this.opened || this.connection;
    }
    if (!fs.existsSync(request.serverPath)) {
      throw new Error(`The language server ${request.serverPath} is missing.`);
    }
    const connected = startServerHere(request);
    this.settings = settings;
    this.asked = asked;
    // A server that cannot start: this script ends too, so that its owner starts another.
    connected.catch((error) => this.fail(error.message));
    const opened = connected.then((transport) => openConnection(request, transport, this.pythonPath));
    this.connection = opened.then((connection) => {
      connection.onNotification('textDocument/publishDiagnostics', (params) => this.heard(params));
      this.watcher = new ProjectWatcher(path.resolve(request.projectPath), (changes) =>
        connection.notify('workspace/didChangeWatchedFiles', { changes }),
      );
      this.watcher.start();
      this.opened = connection;
      return connection;
    });
    return this.connection;
  }

  heard(params) {
    const filePath = pathOfURI(params.uri);
    if (!filePath) {
      return;
    }
    // What the server says of a file it no longer has open (it clears its
    // diagnostics) says nothing of the same file opened again since.
    if (params.version === undefined && this.document && this.document.filePath === filePath) {
      return;
    }
    const entry = { version: params.version, diagnostics: params.diagnostics || [] };
    this.published.set(filePath, entry);
    this.waiting = this.waiting.filter((waiter) => {
      if (waiter.filePath !== filePath || (entry.version !== undefined && entry.version < waiter.version)) {
        return true;
      }
      waiter.resolve(entry.diagnostics);
      return false;
    });
  }

  // The diagnostics of `version` of the file, once published.
  diagnosticsOf(filePath, version) {
    const entry = this.published.get(filePath);
    if (entry && (entry.version === undefined || entry.version >= version)) {
      return Promise.resolve(entry.diagnostics);
    }
    return new Promise((resolve) => this.waiting.push({ filePath, version, resolve }));
  }

  // The asked-about file open with the sent text, a new version when the text
  // changed (or when fresh diagnostics are wanted); the file open before is
  // closed, so the server reads it from disk again.
  open(connection, request, newVersion) {
    // The file asked about before keeps its path and URI.
    const same = this.document !== null && this.document.requested === request.filePath;
    const filePath = same ? this.document.filePath : path.resolve(request.filePath);
    const uri = same ? this.document.uri : fileURI(request.filePath);
    if (this.document && this.document.filePath !== filePath) {
      connection.notify('textDocument/didClose', { textDocument: { uri: this.document.uri } });
      this.published.delete(this.document.filePath);
      this.document = null;
    }
    if (!this.document) {
      this.document = { requested: request.filePath, filePath, uri, version: 1, text: request.content };
      this.published.delete(filePath);
      connection.notify('textDocument/didOpen', {
        textDocument: { uri, languageId: 'python', version: 1, text: request.content },
      });
    } else if (newVersion || this.document.text !== request.content) {
      this.change(connection, request.content);
    }
    return this.document;
  }

  change(connection, text) {
    const document = this.document;
    document.version += 1;
    document.text = text;
    connection.notify('textDocument/didChange', {
      textDocument: { uri: document.uri, version: document.version },
      contentChanges: [{ text }],
    });
  }

  async ask(request, connection) {
    const document = this.open(connection, request, request.feature === 'diagnostics');
    return answerAt(request, connection, document.uri, {
      diagnostics: () => this.diagnosticsOf(document.filePath, document.version),
      listed: () => this.listed(document),
      renamed: (plans) => this.renamed(connection, plans),
    });
  }

  // Once the server has checked a file it has listed the project's files.
  async listed(document) {
    if (!this.everChecked) {
      await this.diagnosticsOf(document.filePath, document.version);
      this.everChecked = true;
    }
  }

  // The open document takes its renamed text; the server hears of the others.
  renamed(connection, plans) {
    const others = [];
    for (const plan of plans) {
      if (this.document && plan.target === realPath(this.document.filePath)) {
        this.change(connection, plan.bytes.toString('utf8'));
      } else {
        others.push(plan.target);
      }
    }
    if (this.watcher) {
      this.watcher.wrote(others);
    }
  }

  // The server is gone (or this script broke): every open question is told,
  // and the script ends so that its owner starts another.
  fail(sentence) {
    if (this.failed) {
      return;
    }
    this.failed = true;
    const lines = [];
    const open = (this.current ? [this.current] : []).concat(this.queue.splice(0));
    for (const message of open) {
      if (!this.cancelled.has(message.id)) {
        const feature = message.request && message.request.feature;
        lines.push(JSON.stringify({ id: message.id, answer: failure(FEATURES.includes(feature) ? feature : '', sentence) }));
      }
    }
    if (this.watcher) {
      this.watcher.close();
    }
    endServer();
    console.error(`lsp-request: ${sentence}`);
    process.stdout.write(lines.map((line) => line + '\n').join(''), () => process.exit(1));
  }
}

function serve() {
  const at = process.argv.indexOf('--python');
  const pythonPath = at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : undefined;
  warm = new WarmServer(pythonPath);
  let buffered = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', (chunk) => {
    buffered += chunk;
    let end = buffered.indexOf('\n');
    while (end >= 0) {
      const line = buffered.slice(0, end);
      buffered = buffered.slice(end + 1);
      if (line.trim() !== '') {
        warm.receive(line);
      }
      end = buffered.indexOf('\n');
    }
    // Every line of the chunk read first: a cancel that came with its question drops it.
    warm.next();
  });
  process.stdin.on('end', () => {
    endServer();
    process.exit(0);
  });
}

// ---- one question -----------------------------------------------------------------

async function main() {
  let request;
  try {
    request = parsedRequest(await readStandardInput());
    askedFeature = request.feature;
  } catch (error) {
    answer(failure('', error.message));
    return;
  }
  try {
    if (!fs.existsSync(request.serverPath)) {
      throw new Error(`The language server ${request.serverPath} is missing.`);
    }
    const { child, ended } = startServer(request);
    const connection = await Promise.race([openConnection(request, new StreamTransport(child), request.pythonPath), ended]);
    answer(await Promise.race([ask(request, connection), ended]));
  } catch (error) {
    answer(failure(request.feature, error.message));
  }
}

if (SERVING) {
  serve();
} else {
  main();
}
