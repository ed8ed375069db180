#!/usr/bin/env node
// The anchor of bench_studiocalls: a Node client with a keep-alive agent.
// Usage: node keepaliveclient.js URL UPLOAD_URL TOKEN. Each line read from
// stdin holds a count N, or "upload N BYTES"; it makes N sequential GET
// requests of URL (or PUT requests of UPLOAD_URL with a body of BYTES bytes),
// bearer TOKEN, on one kept-alive connection and writes one line: the N times
// in milliseconds as a JSON array, or {"error": text}.

'use strict';

const http = require('node:http');
const readline = require('node:readline');

const [url, uploadUrl, token] = process.argv.slice(2);
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

// The upload's body is not JSON: the back-end reads all of it, then refuses it (400).
function call(body) {
  return new Promise((resolve, reject) => {
    const headers = { Authorization: `Bearer ${token}` };
    if (body) headers['Content-Type'] = 'application/json';
    const req = http.request(body ? uploadUrl : url, { agent, method: body ? 'PUT' : 'GET', headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        if (res.statusCode !== (body ? 400 : 200)) reject(new Error(`status ${res.statusCode}`));
        else resolve(Buffer.concat(chunks));
      });
    });
    req.on('error', reject);
    req.end(body);
  });
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', async (line) => {
  const words = line.trim().split(/\s+/);
  const upload = words[0] === 'upload';
  const count = Number(upload ? words[1] : words[0]);
  const payload = upload ? Buffer.alloc(Number(words[2]), 'x') : undefined;
  const times = [];
  try {
    for (let i = 0; i < count; ++i) {
      const start = process.hrtime.bigint();
      const body = await call(payload);
      JSON.parse(body);
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    process.stdout.write(JSON.stringify(times) + '\n');
  } catch (e) {
    process.stdout.write(JSON.stringify({ error: String(e) }) + '\n');
  }
});
