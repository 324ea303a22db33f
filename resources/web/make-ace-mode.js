// Writes the web editor's mode list ("ace_mode.json") from the pinned
// ace-builds' ext-modelist: one {name, caption, mode, extensions} per mode,
// in the list's order. Usage: node make-ace-mode.js <ext-modelist.js> <out.json>
'use strict';
const fs = require('fs');
const [source, target] = process.argv.slice(2);
let modelist = null;
const ace = {
  define(name, deps, factory) {
    const module = { exports: {} };
    factory(() => ({}), module.exports, module);
    if (name === 'ace/ext/modelist') modelist = module.exports;
  },
  require() { return {}; }
};
new Function('ace', 'window', fs.readFileSync(source, 'utf8'))(ace, {});
if (!modelist || !Array.isArray(modelist.modes)) throw new Error('ext-modelist has no modes');
const modes = modelist.modes.map((m) => ({ name: m.name, caption: m.caption, mode: m.mode, extensions: m.extensions }));
fs.writeFileSync(target, JSON.stringify(modes, null, 1) + '\n');
