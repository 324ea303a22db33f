'use strict';
// The toolchain's ruff: the command lines the application runs, served by
// ruff's WebAssembly build.
//
//   ruff format [PATH...]                 formats files in place ("-": stdin to stdout)
//   ruff check [--fix] [--select R,...] [--extend-select R] [--ignore R]
//              [--output-format concise|json] [--stdin-filename NAME] [PATH...]
//   ruff --version
//
// Paths default to "."; folders are searched for *.py and *.pyi files. The
// settings come from the nearest ruff.toml, .ruff.toml or pyproject.toml
// with a [tool.ruff] table above the first path, else above the working
// folder. Exit status: check 0 when nothing is left to report, 1 when
// something is; format 0; 2 for an error (bad arguments, unreadable file,
// invalid settings, a file that cannot be parsed for formatting).
//
// The WebAssembly build offers every fix without saying which ones ruff
// counts as unsafe, so --fix applies every fix it offers.

const fs = require('fs');
const path = require('path');
const { Workspace, PositionEncoding } = require('./ruff-wasm-nodejs');

class UsageError extends Error {}

const DEFAULT_EXCLUDES = new Set([
  '.bzr', '.direnv', '.eggs', '.git', '.git-rewrite', '.hg', '.mypy_cache', '.nox', '.pants.d', '.pytype',
  '.ruff_cache', '.svn', '.tox', '.venv', '__pypackages__', '_build', 'buck-out', 'dist', 'node_modules',
  'site-packages', 'venv',
]);

// ---- arguments -------------------------------------------------------------------

function parseArguments(argv) {
  const options = {
    command: null, fix: false, select: null, extendSelect: [], ignore: [],
    outputFormat: 'concise', stdinFilename: null, paths: [],
  };
  const list = (value) => value.split(',').map((s) => s.trim()).filter(Boolean);
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let inlineValue = null;
    if (arg.startsWith('--') && arg.includes('=')) {
      inlineValue = arg.slice(arg.indexOf('=') + 1);
      arg = arg.slice(0, arg.indexOf('='));
    }
    const value = () => {
      if (inlineValue !== null) return inlineValue;
      if (i + 1 >= argv.length) throw new UsageError(`a value is required for '${arg}'`);
      return argv[++i];
    };
    if (options.command === null && !arg.startsWith('-')) {
      if (arg !== 'check' && arg !== 'format') throw new UsageError(`unrecognized subcommand '${arg}'`);
      options.command = arg;
      continue;
    }
    switch (arg) {
      case '--version': case '-V': options.command = 'version'; break;
      case '--fix': options.fix = true; break;
      case '--no-fix': options.fix = false; break;
      case '--select': options.select = (options.select || []).concat(list(value())); break;
      case '--extend-select': options.extendSelect.push(...list(value())); break;
      case '--ignore': options.ignore.push(...list(value())); break;
      case '--output-format': options.outputFormat = value(); break;
      case '--stdin-filename': options.stdinFilename = value(); break;
      case '-': options.paths.push('-'); break;
      default:
        if (arg.startsWith('-')) throw new UsageError(`unexpected argument '${arg}'`);
        options.paths.push(arg);
    }
  }
  if (options.command === null) throw new UsageError('a subcommand is required: check or format');
  if (!['concise', 'json', 'full'].includes(options.outputFormat)) {
    throw new UsageError(`invalid value '${options.outputFormat}' for '--output-format'`);
  }
  if (options.stdinFilename !== null && options.paths.length === 0) options.paths.push('-');
  if (options.paths.length === 0) options.paths.push('.');
  return options;
}

// ---- settings --------------------------------------------------------------------

// The TOML that ruff settings use: tables, dotted keys, strings, numbers,
// booleans, arrays and inline tables.
function parseToml(text) {
  const root = {};
  let table = root;
  let pos = 0;
  const fail = (message) => { throw new Error(`TOML: ${message}`); };
  const skipSpace = (newlines) => {
    for (;;) {
      while (pos < text.length && (text[pos] === ' ' || text[pos] === '\t' || (newlines && (text[pos] === '\n' || text[pos] === '\r')))) pos++;
      if (text[pos] === '#') { while (pos < text.length && text[pos] !== '\n') pos++; continue; }
      return;
    }
  };
  const parseKeyPart = () => {
    skipSpace(false);
    if (text[pos] === '"' || text[pos] === "'") return parseString();
    const start = pos;
    while (pos < text.length && /[A-Za-z0-9_-]/.test(text[pos])) pos++;
    if (start === pos) fail(`a key was expected at ${pos}`);
    return text.slice(start, pos);
  };
  const parseKey = () => {
    const parts = [parseKeyPart()];
    skipSpace(false);
    while (text[pos] === '.') { pos++; parts.push(parseKeyPart()); skipSpace(false); }
    return parts;
  };
  const parseString = () => {
    const quote = text[pos];
    if (text.startsWith(quote.repeat(3), pos)) {
      pos += 3;
      if (text[pos] === '\n') pos++;
      const end = text.indexOf(quote.repeat(3), pos);
      if (end < 0) fail('an unterminated string');
      const raw = text.slice(pos, end);
      pos = end + 3;
      return quote === '"' ? unescape(raw) : raw;
    }
    pos++;
    let out = '';
    while (pos < text.length && text[pos] !== quote) {
      if (text[pos] === '\n') fail('an unterminated string');
      if (quote === '"' && text[pos] === '\\') { out += text.slice(pos, pos + 2); pos += 2; continue; }
      out += text[pos++];
    }
    if (pos >= text.length) fail('an unterminated string');
    pos++;
    return quote === '"' ? unescape(out) : out;
  };
  const unescape = (raw) => raw.replace(/\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)/g, (_, e) => {
    const simple = { n: '\n', t: '\t', r: '\r', '"': '"', '\\': '\\', b: '\b', f: '\f' };
    if (e[0] === 'u' || e[0] === 'U') return String.fromCodePoint(parseInt(e.slice(1), 16));
    if (e in simple) return simple[e];
    fail(`an invalid escape \\${e}`);
  });
  const parseValue = () => {
    skipSpace(false);
    const c = text[pos];
    if (c === '"' || c === "'") return parseString();
    if (c === '[') {
      pos++;
      const items = [];
      for (;;) {
        skipSpace(true);
        if (text[pos] === ']') { pos++; return items; }
        items.push(parseValue());
        skipSpace(true);
        if (text[pos] === ',') { pos++; continue; }
        if (text[pos] === ']') { pos++; return items; }
        fail(`',' or ']' was expected at ${pos}`);
      }
    }
    if (c === '{') {
      pos++;
      const object = {};
      skipSpace(false);
      if (text[pos] === '}') { pos++; return object; }
      for (;;) {
        const key = parseKey();
        if (text[pos] !== '=') fail(`'=' was expected at ${pos}`);
        pos++;
        assign(object, key, parseValue());
        skipSpace(false);
        if (text[pos] === ',') { pos++; continue; }
        if (text[pos] === '}') { pos++; return object; }
        fail(`',' or '}' was expected at ${pos}`);
      }
    }
    const match = /^(true|false|[+-]?[0-9][0-9_]*(\.[0-9_]+)?([eE][+-]?[0-9]+)?)/.exec(text.slice(pos));
    if (!match) fail(`a value was expected at ${pos}`);
    pos += match[0].length;
    if (match[0] === 'true') return true;
    if (match[0] === 'false') return false;
    return Number(match[0].replace(/_/g, ''));
  };
  const descend = (object, keys) => {
    let target = object;
    for (const key of keys) {
      if (target[key] === undefined) target[key] = {};
      target = target[key];
      if (typeof target !== 'object' || Array.isArray(target)) fail(`'${keys.join('.')}' is not a table`);
    }
    return target;
  };
  const assign = (object, keys, value) => {
    const target = descend(object, keys.slice(0, -1));
    target[keys[keys.length - 1]] = value;
  };
  for (;;) {
    skipSpace(true);
    if (pos >= text.length) return root;
    if (text[pos] === '[') {
      const arrayTable = text[pos + 1] === '[';
      pos += arrayTable ? 2 : 1;
      const keys = parseKey();
      if (text[pos] !== ']' || (arrayTable && text[pos + 1] !== ']')) fail(`']' was expected at ${pos}`);
      pos += arrayTable ? 2 : 1;
      if (arrayTable) {
        const parent = descend(root, keys.slice(0, -1));
        const last = keys[keys.length - 1];
        parent[last] = parent[last] || [];
        table = {};
        parent[last].push(table);
      } else {
        table = descend(root, keys);
      }
      continue;
    }
    const key = parseKey();
    if (text[pos] !== '=') fail(`'=' was expected at ${pos}`);
    pos++;
    assign(table, key, parseValue());
  }
}

function settingsAbove(folder) {
  for (let dir = path.resolve(folder); ; dir = path.dirname(dir)) {
    for (const name of ['.ruff.toml', 'ruff.toml', 'pyproject.toml']) {
      const file = path.join(dir, name);
      let text;
      try { text = fs.readFileSync(file, 'utf8'); } catch { continue; }
      const document = parseToml(text);
      if (name !== 'pyproject.toml') return { file, settings: document };
      if (document.tool && document.tool.ruff) return { file, settings: document.tool.ruff };
    }
    if (path.dirname(dir) === dir) return null;
  }
}

function workspaceFor(options) {
  const first = options.paths[0] === '-' ? (options.stdinFilename || '.') : options.paths[0];
  const firstFolder = fs.existsSync(first) && fs.statSync(first).isDirectory() ? first : path.dirname(path.resolve(first));
  let found;
  try {
    found = settingsAbove(firstFolder) || settingsAbove(process.cwd());
  } catch (error) {
    throw new UsageError(`the settings could not be read: ${error.message}`);
  }
  const settings = found ? JSON.parse(JSON.stringify(found.settings)) : {};
  const lint = (settings.lint = settings.lint || {});
  // The WebAssembly build's own default rules are not the command line's.
  if (!lint.select && !settings.select) lint.select = ['E4', 'E7', 'E9', 'F'];
  if (options.select) lint.select = options.select;
  if (options.extendSelect.length) lint['extend-select'] = (lint['extend-select'] || []).concat(options.extendSelect);
  if (options.ignore.length) lint.ignore = (lint.ignore || []).concat(options.ignore);
  const excludes = new Set(DEFAULT_EXCLUDES);
  for (const entry of [].concat(settings.exclude || [], settings['extend-exclude'] || [])) excludes.add(String(entry));
  try {
    return { workspace: new Workspace(settings, PositionEncoding.Utf16), excludes };
  } catch (error) {
    throw new UsageError(`invalid settings${found ? ` in ${found.file}` : ''}: ${String(error).replace(/^Error: (Error: )?/, '')}`);
  }
}

// ---- files -----------------------------------------------------------------------

function collectFiles(paths, excludes) {
  const files = [];
  const isExcluded = (name) => excludes.has(name);
  const walk = (folder) => {
    const entries = fs.readdirSync(folder, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1));
    for (const entry of entries) {
      if (isExcluded(entry.name)) continue;
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile() && /\.pyi?$/.test(entry.name)) files.push(full);
    }
  };
  for (const given of paths) {
    if (given === '-') { files.push('-'); continue; }
    const stat = fs.statSync(given, { throwIfNoEntry: false });
    if (!stat) throw new UsageError(`${given}: No such file or directory (os error 2)`);
    if (stat.isDirectory()) walk(given);
    else files.push(given);
  }
  return files;
}

function readSource(file) {
  return file === '-' ? fs.readFileSync(0, 'utf8') : fs.readFileSync(file, 'utf8');
}

function displayName(file, options) {
  if (file === '-') return options.stdinFilename || '-';
  return path.relative(process.cwd(), path.resolve(file)) || file;
}

function absoluteName(file, options) {
  return path.resolve(file === '-' ? (options.stdinFilename || '-') : file);
}

// ---- check -----------------------------------------------------------------------

function lineStarts(source) {
  const starts = [0];
  for (let i = 0; i < source.length; i++) {
    if (source[i] === '\r') {
      if (source[i + 1] === '\n') i++;
      starts.push(i + 1);
    } else if (source[i] === '\n') {
      starts.push(i + 1);
    }
  }
  return starts;
}

function offsetOf(starts, length, location) {
  if (location.row - 1 >= starts.length) return length;
  return Math.min(length, starts[location.row - 1] + location.column - 1);
}

// Applies the fixes that do not overlap an earlier one; the count applied.
function applyFixes(source, diagnostics) {
  const starts = lineStarts(source);
  const fixes = diagnostics
    .filter((d) => d.fix && d.fix.edits.length > 0)
    .map((d) => d.fix.edits
      .map((e) => ({ start: offsetOf(starts, source.length, e.location), end: offsetOf(starts, source.length, e.end_location), content: e.content || '' }))
      .sort((a, b) => a.start - b.start || a.end - b.end))
    .sort((a, b) => a[0].start - b[0].start);
  let out = '';
  let cursor = 0;
  let applied = 0;
  for (const edits of fixes) {
    if (edits[0].start < cursor) continue;
    for (const edit of edits) {
      out += source.slice(cursor, edit.start) + edit.content;
      cursor = edit.end;
    }
    applied++;
  }
  return { source: out + source.slice(cursor), applied };
}

function fixSource(workspace, source) {
  let fixed = 0;
  for (let round = 0; round < 100; round++) {
    const result = applyFixes(source, workspace.check(source));
    if (result.applied === 0 || result.source === source) break;
    source = result.source;
    fixed += result.applied;
  }
  return { source, fixed };
}

function jsonDiagnostic(diagnostic, filename) {
  const fix = diagnostic.fix ? {
    message: diagnostic.fix.message,
    edits: diagnostic.fix.edits.map((e) => ({ content: e.content || '', location: e.location, end_location: e.end_location })),
  } : null;
  return {
    cell: null,
    code: diagnostic.code === 'invalid-syntax' ? null : diagnostic.code,
    end_location: diagnostic.end_location,
    filename,
    fix,
    location: diagnostic.start_location,
    message: diagnostic.message,
    noqa_row: diagnostic.start_location.row,
    url: null,
  };
}

function check(options) {
  const { workspace, excludes } = workspaceFor(options);
  const files = collectFiles(options.paths, excludes);
  const reported = [];
  let fixedCount = 0;
  for (const file of files) {
    const original = readSource(file);
    let source = original;
    if (options.fix) {
      const result = fixSource(workspace, source);
      source = result.source;
      fixedCount += result.fixed;
      if (file === '-') process.stdout.write(source);
      else if (source !== original) fs.writeFileSync(file, source);
    }
    const diagnostics = workspace.check(source).sort((a, b) =>
      a.start_location.row - b.start_location.row || a.start_location.column - b.start_location.column);
    for (const diagnostic of diagnostics) reported.push({ file, diagnostic });
  }
  // With fixed code on standard output, the report goes to standard error.
  const write = (text) => (options.fix && files.includes('-') ? process.stderr : process.stdout).write(text);
  if (options.outputFormat === 'json') {
    write(JSON.stringify(reported.map(({ file, diagnostic }) => jsonDiagnostic(diagnostic, absoluteName(file, options))), null, 2) + '\n');
  } else {
    const fixable = reported.filter(({ diagnostic }) => diagnostic.fix).length;
    for (const { file, diagnostic } of reported) {
      const { row, column } = diagnostic.start_location;
      const code = diagnostic.code === 'invalid-syntax' || !diagnostic.code ? 'SyntaxError:' : diagnostic.code;
      write(`${displayName(file, options)}:${row}:${column}: ${code} ${diagnostic.fix ? '[*] ' : ''}${diagnostic.message}\n`);
    }
    const plural = (n) => (n === 1 ? 'error' : 'errors');
    if (options.fix && fixedCount > 0) {
      write(`Found ${fixedCount + reported.length} ${plural(fixedCount + reported.length)} (${fixedCount} fixed, ${reported.length} remaining).\n`);
    } else if (reported.length > 0) {
      write(`Found ${reported.length} ${plural(reported.length)}.\n`);
      if (fixable > 0 && !options.fix) write(`[*] ${fixable} fixable with the \`--fix\` option.\n`);
    } else {
      write('All checks passed!\n');
    }
  }
  return reported.length > 0 ? 1 : 0;
}

// ---- format ----------------------------------------------------------------------

function format(options) {
  const { workspace, excludes } = workspaceFor(options);
  const files = collectFiles(options.paths, excludes);
  let changed = 0;
  let unchanged = 0;
  let failed = 0;
  for (const file of files) {
    const source = readSource(file);
    let formatted;
    try {
      formatted = workspace.format(source);
    } catch (error) {
      process.stderr.write(`error: Failed to parse ${displayName(file, options)}: ${String(error).replace(/^Error: /, '')}\n`);
      failed++;
      if (file === '-') process.stdout.write(source);
      continue;
    }
    if (file === '-') {
      process.stdout.write(formatted);
      continue;
    }
    if (formatted !== source) {
      fs.writeFileSync(file, formatted);
      changed++;
    } else {
      unchanged++;
    }
  }
  if (!files.includes('-')) {
    const parts = [];
    if (changed) parts.push(`${changed} file${changed === 1 ? '' : 's'} reformatted`);
    if (unchanged) parts.push(`${unchanged} file${unchanged === 1 ? '' : 's'} left unchanged`);
    if (parts.length) process.stdout.write(parts.join(', ') + '\n');
  }
  return failed > 0 ? 2 : 0;
}

// ---- main ------------------------------------------------------------------------

function main(argv) {
  try {
    const options = parseArguments(argv);
    if (options.command === 'version') {
      process.stdout.write(`ruff ${Workspace.version()}\n`);
      return 0;
    }
    return options.command === 'format' ? format(options) : check(options);
  } catch (error) {
    const message = error instanceof UsageError ? error.message : (error && error.message) || String(error);
    process.stderr.write(`ruff failed\n  Cause: ${message}\n`);
    return 2;
  }
}

process.exitCode = main(process.argv.slice(2));
