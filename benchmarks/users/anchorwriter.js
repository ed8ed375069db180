// The other writer and the anchor of bench_userspanel: firebase-admin against
// the Firestore emulator (FIRESTORE_EMULATOR_HOST). It listens to one account
// document with onSnapshot and, for each line "set <text>" on its input,
// writes <text> as the account's displayName.
// Output lines, times in CLOCK_MONOTONIC nanoseconds (process.hrtime):
//   ready                  the listener's first snapshot arrived
//   wrote <ns> <text>      just before the write was sent
//   seen <ns> <text>       the listener's snapshot that shows <text>
// Run: NODE_PATH=devstack/node_modules node anchorwriter.js PROJECT DOCUMENT_PATH
'use strict';

const readline = require('readline');
const { initializeApp } = require('firebase-admin/app');
const { getFirestore } = require('firebase-admin/firestore');

const [projectId, documentPath] = process.argv.slice(2);
const db = getFirestore(initializeApp({ projectId }));
const doc = db.doc(documentPath);

let ready = false;
doc.onSnapshot(
  (snapshot) => {
    const at = process.hrtime.bigint();
    if (!ready) {
      ready = true;
      process.stdout.write('ready\n');
      return;
    }
    const name = snapshot.get('displayName');
    process.stdout.write(`seen ${at} ${typeof name === 'string' ? name : ''}\n`);
  },
  (error) => {
    process.stdout.write(`error ${error.message}\n`);
    process.exit(1);
  },
);

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (!line.startsWith('set ')) return;
  const text = line.slice(4);
  process.stdout.write(`wrote ${process.hrtime.bigint()} ${text}\n`);
  doc.update({ displayName: text }).catch((error) => process.stdout.write(`error ${error.message}\n`));
});
process.stdin.on('end', () => process.exit(0));
