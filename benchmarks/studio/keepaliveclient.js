#!/usr/bin/env node
// The anchor of bench_studiocalls: a Node client with a keep-alive agent.
// Usage: node keepaliveclient.js URL TOKEN. Each line read from stdin holds a
// count N; it makes N sequential GET requests of URL (bearer TOKEN) on one
// kept-alive connection and writes one line: the N times in milliseconds as a
// JSON array, or {"error": text}.

'use strict';

const http = require('node:http');
const readline = require('node:readline');

const [url, token] = process.argv.slice(2);
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function get() {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { agent, headers: { Authorization: `Bearer ${token}` } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        if (res.statusCode !== 200) reject(new Error(`status ${res.statusCode}`));
        else resolve(Buffer.concat(chunks));
      });
    });
    req.on('error', reject);
  });
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', async (line) => {
  const count = Number(line);
  const times = [];
  try {
    for (let i = 0; i < count; ++i) {
      const start = process.hrtime.bigint();
      const body = await get();
      JSON.parse(body);
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    process.stdout.write(JSON.stringify(times) + '\n');
  } catch (e) {
    process.stdout.write(JSON.stringify({ error: String(e) }) + '\n');
  }
});
