// contrib/vscode/extension.js: VS Code's client of molk-lsp, the language
// server over a MOLK database. It starts the server for the languages
// that molkdb reads, passing the molk.* settings as its
// initializationOptions; definitions, references, the call hierarchy,
// symbols, completion and hover then come from the database of the
// workspace folder (or the folder above it that holds one). The server
// asks VS Code itself to watch the sources, so that changes made outside
// the editor bring the database up to date too.
'use strict';

const vscode = require('vscode');
const {LanguageClient} = require('vscode-languageclient/node');

// VS Code's identifiers of the languages that molkdb reads.
const LANGUAGES = [
  'c', 'cpp', 'csharp', 'java', 'javascript', 'go', 'rust', 'python', 'ruby',
  'perl', 'shellscript', 'makefile', 'lua', 'sql',
];

let client = null;

// The settings as molk-lsp's initializationOptions; empty ones are left
// out, so that the server looks as molk does.
function serverOptions(settings) {
  const options = {};
  for (const key of ['database', 'drives']) {
    const value = settings.get(key);
    if (value) {
      options[key] = value;
    }
  }
  if (settings.get('build')) {
    options.build = true;
  }
  return options;
}

function activate(context) {
  const settings = vscode.workspace.getConfiguration('molk');
  const server = {command: settings.get('server') || 'molk-lsp'};
  client = new LanguageClient('molk', 'MOLK', server, {
    documentSelector: LANGUAGES.map((language) => ({scheme: 'file', language})),
    initializationOptions: serverOptions(settings),
  });
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration((e) => {
    if (e.affectsConfiguration('molk')) {
      vscode.window.showInformationMessage(
          'MOLK: reload the window for the new settings to apply');
    }
  }));
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = {activate, deactivate};
